#pragma once

#include <QFrame>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The strip above the pages while a program runs from its folder: it offers
// to reload the program when its files changed, and lists the errors that
// keep it from starting. It never blocks the window: the author goes on
// with the program until choosing to reload.
class DevelopmentBar : public QFrame
{
    Q_OBJECT

public:
    explicit DevelopmentBar(QWidget *parent = nullptr);

    // Files of the program changed.
    void offerReload();
    // The check's list, errors first among them.
    void showProblems(const QString &problems);

    QLabel *message() const { return m_message; }
    QPushButton *reloadButton() const { return m_reload; }
    QPlainTextEdit *problems() const { return m_problems; }

signals:
    void reloadRequested();

private:
    QLabel *m_message;
    QPushButton *m_reload;
    QPlainTextEdit *m_problems;
};

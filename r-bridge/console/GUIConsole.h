#pragma once

#include "ROutputView.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class IRSession;

// The R console: everything R prints, the statements ORVO sends (by their
// labels), an input line with history, and R's status.
class GUIConsole : public QWidget
{
    Q_OBJECT

public:
    static GUIConsole *getInstance(QWidget *parent = nullptr);
    explicit GUIConsole(QWidget *parent = nullptr, IRSession *r = nullptr);

    // The console's text, with everything received so far.
    QPlainTextEdit *output()
    {
        m_output->flush();
        return m_output;
    }
    QLineEdit *input() const { return m_input; }
    QLabel *statusLabel() const { return m_status; }
    QToolButton *startStopButton() const { return m_startStop; }
    const QStringList &history() const { return m_history; }

public slots:
    void addLine(const QString &t, bool error, bool command);
    void startStopR();
    void cleanOutput();
    void stopCommand();
    void textEntered();
    void statusChanged();
    void displayConsole();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    IRSession *m_r;
    ROutputView *m_output;
    QLineEdit *m_input;
    QToolButton *m_startStop;
    QLabel *m_status;
    QStringList m_history;
    int m_position = 0;
};

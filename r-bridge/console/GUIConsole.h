#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class IRSession;

// The R console: everything R prints, the statements ORVO sends (by their
// labels), an input line with history, and R's status.
class GUIConsole : public QWidget
{
    Q_OBJECT

public:
    // Old lines go once the console holds this many, so that endless output
    // keeps the console quick.
    static constexpr int maximumLines = 20000;

    static GUIConsole *getInstance(QWidget *parent = nullptr);
    explicit GUIConsole(QWidget *parent = nullptr, IRSession *r = nullptr);

    QPlainTextEdit *output() const { return m_output; }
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
    QPlainTextEdit *m_output;
    QLineEdit *m_input;
    QToolButton *m_startStop;
    QLabel *m_status;
    enum Kind { Output, Error, Command };
    Kind m_lastKind = Output;
    QStringList m_history;
    int m_position = 0;
    bool m_scrollPending = false;
};

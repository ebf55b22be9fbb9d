#pragma once

#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class IRSession;

// The R console: everything R prints, the statements ORVO sends (by their
// labels), an input line with history, and R's status.
class GUIConsole : public QWidget
{
    Q_OBJECT

public:
    // Old lines go once the console holds this many, so that endless output
    // keeps the console quick. They go in batches of `trimmedLines`: one
    // removal of a thousand lines costs about what one of a single line does.
    static constexpr int maximumLines = 20000;
    static constexpr int trimmedLines = 1000;

    static GUIConsole *getInstance(QWidget *parent = nullptr);
    explicit GUIConsole(QWidget *parent = nullptr, IRSession *r = nullptr);

    // The console's text, with everything received so far.
    QPlainTextEdit *output()
    {
        flush();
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
    void showEvent(QShowEvent *event) override;

private:
    // Shows the text received since the last time.
    void flush();
    // Forgets the oldest `lines` lines received and not shown yet.
    void dropOldestPending(int lines);

    IRSession *m_r;
    QPlainTextEdit *m_output;
    QLineEdit *m_input;
    QToolButton *m_startStop;
    QLabel *m_status;
    enum Kind { Output, Error, Command };
    Kind m_lastKind = Output;
    // R may print far more often than a screen shows: what arrives within a
    // frame goes into the console at once.
    struct Piece
    {
        QString text;
        Kind kind;
    };
    QVector<Piece> m_pending;
    int m_pendingLines = 0;
    QTimer *m_frame;
    QStringList m_history;
    int m_position = 0;
};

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
    // keeps the console quick. What arrives within a frame goes in, and the
    // lines it pushes out go, in one edit.
    static constexpr int maximumLines = 20000;
    static constexpr int frameMilliseconds = 16;
    static constexpr int floodMilliseconds = 500;
    static constexpr int floodLines = 200;
    // Hidden, the console keeps the last lines it received, dropping the
    // oldest this many at a time.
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
    bool m_flooded = false;
    QTimer *m_frame;
    QStringList m_history;
    int m_position = 0;
};

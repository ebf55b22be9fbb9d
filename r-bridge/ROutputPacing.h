#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QProcess;
class QSocketNotifier;

// R writes every piece of its output on its own, so a script printing in a
// loop makes a write, and a wake-up of ORVO, per piece: over a hundred
// thousand a second, each costing R more than the write itself. While a
// statement streams output, reading it pauses for a moment after each read;
// the pieces then gather in the pipe and come in one read. A statement's
// first read is never held back, nor is the one that ends it, so statements
// that print little lose no time.
//
// The pause holds the read notifiers of the QProcess (its output pipes, and
// the one that tells it R has ended, which can wait as long). Where QProcess
// reads otherwise (Windows), there is nothing to pause and R's output is
// read as it comes.
class ROutputPacing : public QObject
{
    Q_OBJECT

public:
    static constexpr int pauseMilliseconds = 2;

    explicit ROutputPacing(QProcess *process);

    // After each read of R's output: `running` when a statement goes on
    // after it. Pauses reading when the statement streams.
    void read(bool running);

private:
    // Reads nothing more for the pause; the pipes keep what R writes.
    void pause();

    QProcess *m_process;
    QVector<QPointer<QSocketNotifier>> m_paused;
    QTimer m_resume;
    // Since the statement's last read; invalid before its first.
    QElapsedTimer m_sinceRead;
};

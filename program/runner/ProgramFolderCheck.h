#pragma once

#include "ProgramCheck.h"
#include "ProgramContents.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

// Reads a program from its folder and checks it as `orvo-pack --check` does,
// R's parse of its R code included. That R is a process of its own: the
// session's R keeps the workspace of the program being written, which the
// parse must not touch. It is waited for through signals, so the window
// stays responsive while R starts.
class ProgramFolderCheck : public QObject
{
    Q_OBJECT

public:
    explicit ProgramFolderCheck(QObject *parent = nullptr);
    ~ProgramFolderCheck() override;

    // Reads and checks `folder`, its R code parsed by the R at `rPath`.
    // finished() follows, always from the event loop.
    void start(const QString &folder, const QString &rPath);
    // Stops a check under way; no finished() comes for it.
    void cancel();
    bool isRunning() const { return m_running; }

    // What the last check read, and why the folder could not be read (then
    // there are no problems: nothing was checked).
    const ProgramContents &contents() const { return m_contents; }
    QString readError() const { return m_readError; }
    const QVector<CheckProblem> &problems() const { return m_problems; }

signals:
    void finished();

private:
    void parsed(int exitCode, QProcess::ExitStatus status);
    void finishLater();

    QProcess m_r;
    QTimer m_timeout;
    bool m_timedOut = false;
    bool m_running = false;
    // A finish queued for a check that was cancelled since is not this one's.
    int m_generation = 0;
    ProgramContents m_contents;
    QString m_readError;
    QVector<CheckRCode> m_code;
    QVector<CheckProblem> m_problems;
};

#pragma once

#include <QProcess>

#include <csignal>

// One run of LaTeX, bounded: it is ended when it takes longer than its time
// limit, when it writes more than its output limit into its folder, or when
// texify is asked to stop; what it started ends with it. A report with a
// macro that calls itself would otherwise run for ever, and one that writes
// in a loop would fill the disk.
class LatexPass : public QProcess
{
public:
    enum End { Finished, Failed, TimedOut, WroteTooMuch, Stopped };

    // Limits of 0 are none. With `ownGroup`, LaTeX and what it starts (font
    // makers) form a process group of their own, ended as a whole; without,
    // LaTeX stays in texify's group, the only one that may read from the
    // user's terminal.
    LatexPass(const QString &folder, int seconds, int megabytes, bool ownGroup);
    ~LatexPass() override;
    LatexPass(const LatexPass &) = delete;
    LatexPass &operator=(const LatexPass &) = delete;

    // Runs LaTeX to its end, or until a limit is passed or `stop` is set (by
    // a signal handler).
    End run(const QString &program, const QStringList &arguments,
            const volatile std::sig_atomic_t &stop);

protected:
    void setupChildProcess() override;

private:
    // Ends LaTeX and its group: politely first, then for sure.
    void end();
    qint64 outputLimit() const;

    QString m_folder;
    int m_seconds;
    int m_megabytes;
    bool m_ownGroup;
    qint64 m_parent;
    qint64 m_group = 0;
};

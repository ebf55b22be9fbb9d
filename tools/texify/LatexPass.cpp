#include "LatexPass.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {
constexpr int checkEveryMs = 100;
// A LaTeX that was asked to end and goes on is killed after this.
constexpr int graceMs = 2000;

// What the files below `folder` hold, together.
qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        bytes += files.fileInfo().size();
    }
    return bytes;
}
} // namespace

LatexPass::LatexPass(const QString &folder, int seconds, int megabytes, bool ownGroup)
    : m_folder(folder)
    , m_seconds(seconds)
    , m_megabytes(megabytes)
    , m_ownGroup(ownGroup)
    , m_parent(QCoreApplication::applicationPid())
{}

LatexPass::~LatexPass()
{
    end();
}

qint64 LatexPass::outputLimit() const
{
    return qint64(m_megabytes) * 1024 * 1024;
}

LatexPass::End LatexPass::run(const QString &program, const QStringList &arguments,
                              const volatile std::sig_atomic_t &stop)
{
    const qint64 before = folderBytes(m_folder);
    QElapsedTimer clock;
    clock.start();
    start(program, arguments);
    if (!waitForStarted())
        return Failed;
    if (m_ownGroup)
        m_group = processId();
    while (state() != NotRunning && !waitForFinished(checkEveryMs)) {
        End passed = Finished;
        if (stop)
            passed = Stopped;
        else if (m_seconds > 0 && clock.hasExpired(m_seconds * qint64(1000)))
            passed = TimedOut;
        else if (m_megabytes > 0 && folderBytes(m_folder) - before > outputLimit())
            passed = WroteTooMuch;
        if (passed != Finished) {
            end();
            return passed;
        }
    }
    end();
#ifdef Q_OS_UNIX
    if (exitStatus() == CrashExit && exitCode() == SIGXFSZ)
        return WroteTooMuch;
#endif
    return exitStatus() == NormalExit && exitCode() == 0 ? Finished : Failed;
}

void LatexPass::end()
{
#ifdef Q_OS_UNIX
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGTERM);
#endif
    if (state() != NotRunning) {
        terminate();
        if (!waitForFinished(graceMs)) {
            kill();
            waitForFinished();
        }
    }
#ifdef Q_OS_UNIX
    // What LaTeX started may outlive it.
    if (m_group > 0)
        ::kill(pid_t(-std::exchange(m_group, 0)), SIGKILL);
#endif
}

// Runs in the child, between fork and exec: only async-signal-safe calls.
void LatexPass::setupChildProcess()
{
#ifdef Q_OS_UNIX
    if (m_ownGroup)
        setpgid(0, 0);
    if (m_megabytes > 0) {
        // A write past the limit ends LaTeX at once with SIGXFSZ; the watch
        // on the folder catches many files that are each below it.
        rlimit size{};
        getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = std::min(size.rlim_max, rlim_t(outputLimit()));
        setrlimit(RLIMIT_FSIZE, &size);
        // No core file from that signal.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }
#endif
#ifdef Q_OS_LINUX
    // Even a texify that is killed takes LaTeX with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pid_t(m_parent))
        _exit(127);
#endif
}

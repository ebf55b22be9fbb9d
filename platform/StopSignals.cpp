#include "StopSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
std::atomic<int> firstSignal{0};

#ifdef Q_OS_WIN
QPointer<StopSignals> listener;

BOOL WINAPI consoleHandler(DWORD event)
{
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    // On a thread of the system's: the object is told in its own.
    QMetaObject::invokeMethod(
        listener.data(), [signal] { emit listener->received(signal); }, Qt::QueuedConnection);
    return TRUE;
}
#else
// The write end of a socket pair, written from the handler (which may do
// little else) and read in the event loop.
int wakeUp[2] = {-1, -1};

void handler(int signal)
{
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    const char byte = char(signal);
    const ssize_t written = ::write(wakeUp[1], &byte, 1);
    (void)written; // a full socket already holds a wake-up
}
#endif
} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_WIN
    listener = this;
    SetConsoleCtrlHandler(consoleHandler, TRUE);
#else
    if (wakeUp[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
            return;
        ::fcntl(wakeUp[1], F_SETFL, O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(wakeUp[0], &byte, 1) == 1)
            emit received(int(byte));
    });
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
#endif
}

int StopSignals::pending()
{
    return firstSignal.load();
}

#pragma once

#include "Resources.h"

#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace TestSupport {

// Settings and data locations of a test go to QStandardPaths' test folders
// below the test's own home folder (set by CTest).
inline void prepareApplication()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelgard"));
    QCoreApplication::setApplicationName(QStringLiteral("ORVO"));
    Resources::init();
}

// Hands the next modal window to `handle` as soon as it is shown. The handler
// must close it; a test that opens a modal box always arms this first, so no
// box can block the test run.
inline void whenModalShown(std::function<void(QWidget *)> handle)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, handle] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        const QPointer<QWidget> shown(modal);
        handle(modal);
        // A handler that failed a check returned early: the window must not
        // block the rest of the run.
        if (shown && shown->isVisible())
            shown->close();
    });
    timer->start();
}

// While alive, file permissions bind the calling thread even when it runs as
// root (CI does): the thread's effective rights to override them are dropped
// and given back at the end.
class FilePermissionsBind
{
public:
    FilePermissionsBind()
    {
#ifdef Q_OS_LINUX
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_dropped = syscall(SYS_capset, &m_header, dropped) == 0;
#endif
    }
    ~FilePermissionsBind()
    {
#ifdef Q_OS_LINUX
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
#endif
    }
    FilePermissionsBind(const FilePermissionsBind &) = delete;
    FilePermissionsBind &operator=(const FilePermissionsBind &) = delete;

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
#endif
};

} // namespace TestSupport

#define ORVO_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        TestSupport::prepareApplication();                                                         \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

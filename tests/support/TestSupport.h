#pragma once

#include "Resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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

// While alive, hands every modal window shown to `handle`, in turn. A window
// the handler leaves open (it failed a check and returned early) is closed,
// a message box with `answer`, so no box can block the test run; polling
// ends with the object, so a box that never comes fails the test's own
// checks instead of keeping it waiting. Keeps "title|text" of every message
// box shown.
class ModalBoxes
{
public:
    using Handler = std::function<void(QWidget *)>;

    explicit ModalBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : ModalBoxes(Handler(), answer)
    {}
    explicit ModalBoxes(Handler handle, QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, handle, answer] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (box)
                shown << box->windowTitle() + QLatin1Char('|') + box->text();
            const QPointer<QWidget> open(modal);
            if (handle)
                handle(modal);
            if (!open || !open->isVisible())
                return;
            if (box && box->button(answer))
                box->button(answer)->click();
            else
                open->close();
        });
        m_timer.start(5);
    }
    ModalBoxes(const ModalBoxes &) = delete;
    ModalBoxes &operator=(const ModalBoxes &) = delete;

    QStringList shown;

private:
    QTimer m_timer;
};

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

#pragma once

#include "Resources.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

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
        handle(modal);
    });
    timer->start();
}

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

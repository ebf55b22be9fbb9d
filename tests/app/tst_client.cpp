/*
 * Tests the main window against the settings store: what it shows with an empty or a configured
 * store, how its frame and pages are built, and which geometry it stores on quitting and restores
 * at the next start. Where a test needs stored values, it writes them before it constructs the
 * Client, which takes them up as it starts. Inner blocks end one QSettings or Client before the
 * next step begins.
 */
#include "Client.h"
#include "GUIOptions.h"
#include "TestSupport.h"

#include <QDir>

#include <QBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>

class TestClient : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so none of them sees paths or geometry that an
    // earlier one stored.
    void init() { QSettings().clear(); }
    // The style sheet belongs to the application and outlives the window, so it is cleared to keep
    // it out of the next test.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void firstStart()
    {
        Client client;
        // show() is not called here, so the window has to open by itself for this to pass.
        QVERIFY(QTest::qWaitForWindowExposed(&client));
        QCOMPARE(Client::instance(), &client);
        QCOMPARE(client.size(), QSize(900, 520));
        QVERIFY(!client.isMaximized());
        QCOMPARE(client.windowTitle(), QStringLiteral("ORVO"));
        QCOMPARE(client.minimumSize(), QSize(450, 350));
        QVERIFY(!client.windowIcon().isNull());
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#topbar")));
        QCOMPARE(client.pages()->currentIndex(), int(Client::ChooserPage));
        // A first start asks for the options over the main window.
        QVERIFY(client.options()->isFirstTime());
        QVERIFY(client.options()->isVisible());
        QCOMPARE(client.options()->parentWidget(), &client);
    }

    void configuredStartShowsNoOptions()
    {
        {
            QSettings settings;
            // With these three paths set, the options are expected to stay closed. The R
            // executable serves for `latexpath` too, so the test does not need texify installed.
            settings.setValue("rpath", QStringLiteral(R_EXECUTABLE));
            settings.setValue("outputfolder", QDir::tempPath());
            settings.setValue("latexpath", QStringLiteral(R_EXECUTABLE));
            // Values of the wrong type fall back to the defaults.
            settings.setValue("clientWindowSize", "large");
            settings.setValue("clientWindowPos", QStringList{"1", "2"});
            settings.setValue("clientWindowMax", "often");
        }
        Client client;
        QVERIFY(!client.options()->isFirstTime());
        QVERIFY(!client.options()->isVisible());
        QCOMPARE(client.size(), QSize(900, 520));
        QVERIFY(!client.isMaximized());
    }

    void pageFrame()
    {
        Client client;
        QCOMPARE(client.objectName(), QStringLiteral("Client"));
        QCOMPARE(client.centralWidget()->objectName(), QStringLiteral("centralwidget"));
        // The name matters beyond this lookup: the style sheet selects the bar by it, as
        // "#topbar".
        auto *topbar = client.findChild<QWidget *>(QStringLiteral("topbar"));
        QVERIFY(topbar);
        // Equal minimum and maximum fix the bar at 75 pixels, whatever the window's height.
        QCOMPARE(topbar->minimumHeight(), 75);
        QCOMPARE(topbar->maximumHeight(), 75);

        QStackedWidget *pages = client.pages();
        QCOMPARE(pages->objectName(), QStringLiteral("pages"));
        // Listed by page index, so moving a page in the stack fails here: "chooser" must be at 2.
        const QStringList names = {"empty", "message", "chooser", "viewer"};
        QCOMPARE(pages->count(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(pages->widget(i)->objectName(), names.at(i));
        QVERIFY(pages->widget(Client::ChooserPage)->findChild<QWidget *>("chooserwidget"));
        QVERIFY(pages->widget(Client::ViewerPage)->findChild<QWidget *>("widget"));
        QList<QLayout *> frame{client.centralWidget()->layout()};
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->layout())
                frame << pages->widget(i)->layout();
        }
        for (QLayout *layout : frame) {
            QCOMPARE(layout->contentsMargins(), QMargins());
            QCOMPARE(layout->spacing(), 0);
        }
    }

    void pagesAndTitles()
    {
        Client client;
        client.showMessagePage(QStringLiteral("Waiting for R..."));
        QCOMPARE(client.pages()->currentIndex(), int(Client::MessagePage));
        auto *message = client.findChild<QLabel *>(QStringLiteral("message_text"));
        QCOMPARE(message->text(), QStringLiteral("Waiting for R..."));
        QCOMPARE(message->alignment(), Qt::AlignCenter);
        client.showViewerPage();
        QCOMPARE(client.pages()->currentIndex(), int(Client::ViewerPage));
        client.showChooserPage();
        QCOMPARE(client.pages()->currentIndex(), int(Client::ChooserPage));

        // The dash and the umlaut show that text outside ASCII reaches the title unchanged.
        client.setProgramTitle(QStringLiteral("Regression – ü"));
        QCOMPARE(client.windowTitle(), QStringLiteral("Regression – ü - ORVO"));
        // An empty title must drop the separator as well, not leave " - ORVO".
        client.setProgramTitle(QString());
        QCOMPARE(client.windowTitle(), QStringLiteral("ORVO"));
    }

    void geometryNeedsBothKeys_data()
    {
        QTest::addColumn<bool>("withSize");
        QTest::addColumn<bool>("withPos");
        QTest::addColumn<QSize>("expected");
        // A saved size counts only together with a saved position. The case with neither key is
        // covered by firstStart(), which expects the same 900 by 520.
        QTest::newRow("both") << true << true << QSize(640, 400);
        QTest::newRow("size only") << true << false << QSize(900, 520);
        QTest::newRow("position only") << false << true << QSize(900, 520);
    }
    void geometryNeedsBothKeys()
    {
        QFETCH(bool, withSize);
        QFETCH(bool, withPos);
        QFETCH(QSize, expected);
        {
            QSettings settings;
            if (withSize)
                settings.setValue("clientWindowSize", QSize(640, 400));
            if (withPos)
                settings.setValue("clientWindowPos", QPoint(30, 40));
        }
        Client client;
        QCOMPARE(client.size(), expected);
        if (withSize && withPos)
            QCOMPARE(client.pos(), QPoint(30, 40));
    }

    void quitStoresAndNextStartRestores()
    {
        {
            Client client;
            // The size differs from the 900 by 520 default and lies above the 450 by 350 minimum,
            // so a match after the restart shows that the stored value was used.
            client.resize(700, 450);
            client.move(50, 60);
            client.onQuit();
        }
        QSettings settings;
        QCOMPARE(settings.value("clientWindowSize").toSize(), QSize(700, 450));
        QCOMPARE(settings.value("clientWindowPos").toPoint(), QPoint(50, 60));
        QCOMPARE(settings.value("clientWindowMax").toBool(), false);

        Client client;
        QCOMPARE(client.size(), QSize(700, 450));
        QCOMPARE(client.pos(), QPoint(50, 60));
        QVERIFY(!client.isMaximized());
    }

    void quitMaximizedKeepsNormalGeometry()
    {
        {
            QSettings settings;
            settings.setValue("clientWindowSize", QSize(610, 390));
            settings.setValue("clientWindowPos", QPoint(20, 25));
        }
        {
            Client client;
            client.showMaximized();
            // The window system may maximize after the call has returned, so the test waits before
            // quitting; otherwise the flag could be stored as false.
            QTRY_VERIFY(client.isMaximized());
            client.onQuit();
        }
        {
            QSettings settings;
            QCOMPARE(settings.value("clientWindowMax").toBool(), true);
            // The size from before maximizing must survive, so that the next start still has a
            // normal size to return to.
            QCOMPARE(settings.value("clientWindowSize").toSize(), QSize(610, 390));
            QCOMPARE(settings.value("clientWindowPos").toPoint(), QPoint(20, 25));
        }
        Client client;
        QTRY_VERIFY(client.isMaximized());
        // size() would give the maximized size here; normalGeometry() is what the window returns
        // to.
        QCOMPARE(client.normalGeometry().size(), QSize(610, 390));
    }
};

ORVO_TEST_MAIN(TestClient)
#include "tst_client.moc"

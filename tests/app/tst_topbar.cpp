/*
 * Drives the top bar widget against a live RManager and reads its state back from labels, buttons,
 * menu actions and signals. For each test function or data row, init() builds a fresh manager and
 * a bar that points to it, and cleanup() takes both down again. R is not running until a test
 * calls startR(), so the logo, display and confirmation tests work without it, while the message
 * and saving tests need it. Dialogs are answered by a handler that is in place before the click or
 * action that opens them.
 */
#include "RManager.h"
#include "TestSupport.h"
#include "Topbar.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

class TestTopbar : public QObject
{
    Q_OBJECT

    std::unique_ptr<RManager> m_r;
    // Declared after the manager, so that it is also destroyed before it: the bar is given only a
    // raw pointer to m_r.
    std::unique_ptr<Topbar> m_bar;

    // A failed wait returns from this helper only, not from the test that called it, so a caller
    // that depends on R has to check isReady() itself.
    void startR()
    {
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }

private slots:
    void init()
    {
        m_r = std::make_unique<RManager>();
        m_bar = std::make_unique<Topbar>(nullptr, m_r.get());
        // Qt reports the children of a hidden window as not visible, so without this the
        // isVisible() checks on labels and buttons would fail whatever the bar did.
        m_bar->show();
    }
    void cleanup()
    {
        // Same order as the members' own destruction: the bar goes while the manager it points to
        // still exists.
        m_bar.reset();
        m_r.reset();
    }

    // Height decides the scaling and the width follows in proportion. 200 x 100 is brought down to
    // 55 high, so 200 * 55 / 100 = 110 wide. A height of 60 is still shown as it is, while 61 is
    // scaled: 7 * 55 / 61 = 6.3, shown as 6.
    void logoSizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide") << QSize(200, 100) << QSize(110, 55);
        QTest::newRow("low enough") << QSize(200, 60) << QSize(200, 60);
        QTest::newRow("narrow") << QSize(7, 61) << QSize(6, 55);
    }
    void logoSizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        QImage picture(image, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath("logo.png")));
        m_bar->showLogo(dir.filePath("logo.png"));
        QVERIFY(m_bar->logo()->isVisible());
        QCOMPARE(m_bar->logo()->pixmap(Qt::ReturnByValue).size(), shown);
    }

    // A small file claiming a huge picture is measured, not decoded.
    void hugeLogoIsRefused()
    {
        QTemporaryDir dir;
        // At one bit a pixel the picture takes 8 MB in memory, and being one flat colour it packs
        // into a PNG far smaller than that. The size check below makes sure the file really is
        // small.
        QImage picture(8000, 8000, QImage::Format_Mono);
        picture.fill(0);
        QVERIFY(picture.save(dir.filePath("logo.png")));
        QVERIFY(QFileInfo(dir.filePath("logo.png")).size() < 1024 * 1024);
        QSignalSpy refused(m_bar.get(), &Topbar::pictureRefused);
        m_bar->showLogo(dir.filePath("logo.png"));
        QVERIFY(m_bar->logo()->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(refused.count(), 1);
        // The first argument of the first emission, which is the text meant for the user.
        QVERIFY(
            refused.first().first().toString().contains("at 8000 x 8000 pixels it is too large"));
    }

    void displayStates()
    {
        QCOMPARE(m_bar->title()->text(), QStringLiteral("Select a program"));
        QVERIFY(!m_bar->backButton()->isVisible() && !m_bar->reloadButton()->isVisible());
        // A logo that cannot be read still leaves the label visible. Only showSelect() hides it
        // again.
        m_bar->showLogo(QStringLiteral("/nonexistent.png"));
        QVERIFY(m_bar->logo()->isVisible());
        m_bar->showProgram(QStringLiteral("Survey"));
        QCOMPARE(m_bar->title()->text(), QStringLiteral("Survey"));
        QVERIFY(m_bar->backButton()->isVisible() && m_bar->reloadButton()->isVisible());
        m_bar->showSelect();
        QVERIFY(!m_bar->logo()->isVisible());
        QVERIFY(!m_bar->backButton()->isVisible());
        QCOMPARE(m_bar->menuButton()->toolTip(), QStringLiteral("Menu"));
        QStringList entries;
        // Separators are written as "-", so one comparison covers the entries, their grouping,
        // their order and their shortcut letters.
        for (QAction *action : m_bar->menuButton()->menu()->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(entries, (QStringList{"&Open output folder", "-", "&Options...", "&R Console",
                                       "&Save R data...", "-", "&Help", "&Check for update...",
                                       "&About", "-", "&Quit"}));
    }

    void messageFollowsR()
    {
        QLabel *message = m_bar->message();
        QVERIFY(message->isVisible());
        QCOMPARE(message->text(), QStringLiteral("R not working! See console."));
        QVERIFY(!m_bar->saveDataAction()->isEnabled());
        startR();
        QVERIFY(!message->isVisible());
        QVERIFY(m_bar->saveDataAction()->isEnabled());
        // The sleep keeps R busy long enough for the disabled action to be seen right after
        // execute() returns.
        m_r->execute(QStringLiteral("Sys.sleep(0.5)"), QStringLiteral("[test]"));
        QVERIFY(!m_bar->saveDataAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 10000);
        QVERIFY(m_bar->saveDataAction()->isEnabled());

        // An R error stays through status changes until the label is clicked.
        m_r->execute(QStringLiteral("stop('failure')"), QStringLiteral("[test]"));
        QTRY_VERIFY_WITH_TIMEOUT(m_bar->hasError(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 10000);
        QCOMPARE(message->text(), QStringLiteral("Error in R!"));
        QVERIFY(message->isVisible());
        // Stopping R changes the status, which would normally bring back the "not working" text.
        // The error has to win until it is clicked away.
        m_r->stop();
        QTRY_VERIFY(m_r->status() != RManager::Started);
        QCOMPARE(message->text(), QStringLiteral("Error in R!"));
        QSignalSpy console(m_bar.get(), &Topbar::consoleRequested);
        // The click does two things: it asks for the console and clears the error, after which the
        // label falls back to what R's status calls for.
        QTest::mouseClick(message, Qt::LeftButton);
        QCOMPARE(console.count(), 1);
        QVERIFY(!m_bar->hasError());
        QCOMPARE(message->text(), QStringLiteral("R not working! See console."));
    }

    // The menu is the top bar's own and goes with it, not after the event
    // loop has ended.
    void menuGoesWithTheBar()
    {
        // A bar of its own, so that it can be destroyed in mid-test while m_bar is left to
        // cleanup().
        auto bar = std::make_unique<Topbar>(nullptr, m_r.get());
        // A QPointer turns null when its object is deleted, which is how the last check sees that
        // the menu is gone.
        const QPointer<QMenu> menu = bar->menuButton()->menu();
        QVERIFY(menu);
        QCOMPARE(menu->parent(), bar.get());
        // Having a parent must not turn the menu into a child widget drawn inside the bar.
        QVERIFY(menu->isWindow());
        bar.reset();
        QVERIFY(!menu);
    }

    void confirmations_data()
    {
        QTest::addColumn<bool>("back");
        QTest::addColumn<int>("answer");
        QTest::newRow("back yes") << true << int(QMessageBox::Yes);
        QTest::newRow("back no") << true << int(QMessageBox::No);
        QTest::newRow("reload yes") << false << int(QMessageBox::Yes);
        QTest::newRow("reload no") << false << int(QMessageBox::No);
    }
    void confirmations()
    {
        QFETCH(bool, back);
        QFETCH(int, answer);
        m_bar->showProgram(QStringLiteral("P"));
        QSignalSpy menu(m_bar.get(), &Topbar::returnToMainMenuRequested);
        QSignalSpy restart(m_bar.get(), &Topbar::restartRequested);
        QString asked;
        // Installed before the click, because the box is already answered by the time the checks
        // after the click run.
        TestSupport::ModalBoxes boxes([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            asked = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        });
        QTest::mouseClick(back ? m_bar->backButton() : m_bar->reloadButton(), Qt::LeftButton);
        QCOMPARE(asked, back ? QStringLiteral("Return to main menu|Do you want to return to the "
                                              "main menu? The current program will be canceled.")
                             : QStringLiteral("Restart the program|Do you want to restart the "
                                              "program from the beginning?"));
        // Yes gives exactly one signal from the button that was pressed, No gives none.
        QCOMPARE((back ? menu : restart).count(), answer == int(QMessageBox::Yes) ? 1 : 0);
    }

    void saveData_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << "my data.RData";
        QTest::newRow("quotes") << "say \"hi\" 'there'.RData";
        QTest::newRow("backslash") << "back\\slash.RData";
        QTest::newRow("non-ASCII") << "Ergebnisse \u00E4\u00F6\u00FC \u20AC.RData";
    }
    void saveData()
    {
        QFETCH(QString, name);
        startR();
        // Stops the test here if startR() gave up waiting.
        QVERIFY(m_r->isReady());
        m_r->execute(QStringLiteral("kept.value <- 4711"), QStringLiteral("[test]"));
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 10000);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        if (name.contains('"') || name.contains('\\')) {
            // (The file dialog reads quotes as a list of names.)
            m_bar->saveDataTo(file);
        } else {
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Save R data..."));
                dialog->selectFile(file);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            m_bar->saveDataAction()->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady() && QFileInfo(file).isFile(), 10000);
        // With the value removed, only loading the saved file can bring 4711 back.
        m_r->execute(QStringLiteral("rm(kept.value)"), QStringLiteral("[test]"));
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 10000);
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // put before a quote would be doubled too and the quote would end the R string. The name
        // back\slash.RData reaches R as back\\slash.RData.
        m_r->execute(
            RManager::variableCommand(
                "loaded", QStringLiteral("{load(\"%1\"); kept.value}")
                              .arg(QString(file).replace("\\", "\\\\").replace("\"", "\\\""))),
            QStringLiteral("[test]"));
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 10000);
        QCOMPARE(m_r->variable("loaded"), QStringLiteral("4711"));
        m_r->stop();
    }
};

ORVO_TEST_MAIN(TestTopbar)
#include "tst_topbar.moc"

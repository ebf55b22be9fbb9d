#include "PackageWriter.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "SequenceScript.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

class TestScript : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;
    std::unique_ptr<RManager> m_r;
    std::unique_ptr<ProgramViewer> m_viewer;
    std::unique_ptr<ProgramManager> m_runner;
    std::unique_ptr<QSignalSpy> m_errors;

    // A program: start, one script step, then the end page.
    void runScript(const QString &file, const QByteArray &code)
    {
        const QByteArray sequence =
            QStringLiteral("{\"start\": \"s\", \"steps\": [{\"id\": \"s\", \"type\": \"start\", "
                           "\"nextStep\": \"r\"}, {\"id\": \"r\", \"name\": \"Script\", \"type\": "
                           "\"rscript\", \"nextStep\": \"e\", \"data\": {\"file\": %1}}, "
                           "{\"id\": \"e\", \"type\": \"end\"}]}")
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{file}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1))
                .toUtf8();
        // Quotes, a backslash and non-ASCII letters in the program folder too.
        const QString path =
            m_dir.filePath(QStringLiteral("p%1 \"q\" \\ \u00FC.kel").arg(++m_count));
        PackageWriter::write(path, {{"manifest.json", R"({"start": "main.pseq"})"},
                                    {"main.pseq", sequence},
                                    {file, code}});
        m_runner->open(path);
        QVERIFY(m_runner->isOpen());
    }
    SequenceScript *script() const { return m_viewer->findChild<SequenceScript *>(); }
    QString page() const
    {
        return m_viewer->currentPage() ? m_viewer->currentPage()->objectName() : QString();
    }

private slots:
    void init()
    {
        m_r = std::make_unique<RManager>();
        m_r->setOutputFolder(m_dir.path());
        m_viewer = std::make_unique<ProgramViewer>();
        m_viewer->show();
        m_runner = std::make_unique<ProgramManager>(m_r.get(), m_viewer.get());
        m_runner->setViewFactory(StepScript,
                                 [](ProgramManager &runner, const StepDefinition &step,
                                    const StepReference &) -> ISequence * {
                                     return new SequenceScript(&runner, runner.r(),
                                                               step.dataText("file"));
                                 });
        m_errors = std::make_unique<QSignalSpy>(m_runner.get(), &ProgramManager::errorReported);
        m_r->setRPath(R_EXECUTABLE);
    }
    void cleanup()
    {
        m_runner->close();
        m_r->stop();
        m_runner.reset();
        m_viewer.reset();
        m_r.reset();
        QVERIFY(!QApplication::overrideCursor());
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00:00";
        QTest::newRow("h m s") << qint64(3723000) << "01:02:03";
        QTest::newRow("25 hours") << qint64(25) * 3600000 << "1 day(s) - 01:00:00";
        QTest::newRow("49 hours 5 s") << qint64(49) * 3600000 + 5000 << "2 day(s) - 01:00:05";
    }
    void elapsedText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(SequenceScript::elapsedText(ms), text);
    }

    void progressAndStopwatchWithoutR()
    {
        SequenceScript view(m_runner.get(), m_r.get(), "x.R");
        view.show();
        view.start();
        QCOMPARE(view.status()->text(), QStringLiteral("Waiting for R..."));
        QCOMPARE(view.timer()->text(), QStringLiteral("00:00:00"));
        QVERIFY(!view.timer()->isVisible() && !view.progressBar()->isVisible());

        qint64 now = 500;
        view.setClock([&] { return now; });
        view.timerTick();
        QVERIFY(!view.timer()->isVisible());
        now = 25 * 3600000LL;
        view.timerTick();
        QVERIFY(view.timer()->isVisible());
        QCOMPARE(view.timer()->text(), QStringLiteral("1 day(s) - 01:00:00"));

        const struct
        {
            QVariantList arguments;
            bool shown;
            int bar;
            QString message;
        } cases[] = {{{"TRUE", "50", "Half"}, true, 50, "Half"},
                     {{"True", "abc", "Text"}, true, 0, "Text"},
                     {{"true", "150", "Over"}, true, 0, "Over"},
                     {{"FALSE", "0", ""}, false, 0, "Over"},
                     {{"TRUE", "70"}, false, 0, "Over"}};
        for (const auto &c : cases) {
            view.runCommand("script.setProgress", c.arguments);
            QCOMPARE(view.progressBar()->isVisible(), c.shown);
            QCOMPARE(view.progressText()->isVisible(), c.shown);
            QCOMPARE(view.progressBar()->value(), c.bar);
            QCOMPARE(view.progressText()->text(), c.message);
        }
        QCOMPARE(m_errors->count(), 1);
        QCOMPARE(m_errors->first().first().toString(),
                 QStringLiteral("script.setProgress: Wrong parameters."));
    }

    void scriptNamesReachR_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "scripts/run.R";
        QTest::newRow("spaces and quotes") << "my scripts/say \"hi\" 'there'.R";
        QTest::newRow("non-ASCII") << "Auswertung/Gr\u00F6\u00DFe \u20AC.R";
    }
    void scriptNamesReachR()
    {
        QFETCH(QString, file);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        runScript(file, "script.setProgress(TRUE, 30, 'working'); writeLines('done', 'ran.txt')");
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        QVERIFY(!script()->progressBar()->isVisible());
        QVERIFY(
            QFileInfo(m_dir.filePath(QStringLiteral("p%1 \"q\" \\ \u00FC/ran.txt").arg(m_count)))
                .isFile());
        QVERIFY(m_errors->isEmpty());
    }

    void scriptWaitsForRThenRunsAgainOnRevisit()
    {
        runScript("scripts/run.R", "Sys.sleep(2.5); x <- 1");
        QVERIFY(m_runner->isWaitingForR());
        m_r->start();
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral(""), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(script() && script()->state() == SequenceScript::Running, 30000);
        QVERIFY(QApplication::overrideCursor());
        QTRY_VERIFY_WITH_TIMEOUT(script()->timer()->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QVERIFY(!QApplication::overrideCursor());
        // Shown again, the script runs again from zero.
        script()->start();
        QCOMPARE(script()->timer()->text(), QStringLiteral("00:00:00"));
        QCOMPARE(script()->state(), SequenceScript::Running);
        QTRY_COMPARE_WITH_TIMEOUT(script()->state(), SequenceScript::Idle, 30000);
    }

    void failingScriptGoesOn()
    {
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QSignalSpy rErrors(m_r.get(), &RManager::newError);
        runScript("scripts/fail.R", "stop('script failure')");
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        QVERIFY(rErrors.count() > 0);
        QVERIFY(!QApplication::overrideCursor());
    }

    void stopButtonInterrupts()
    {
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QString output;
        QObject listening;
        connect(m_r.get(), &RManager::consoleNewLine, &listening,
                [&output](const QString &text, bool, bool) { output += text; });
        runScript("scripts/long.R", "cat('sleep', 'ing\\n', sep = ''); Sys.sleep(120)");
        QTRY_VERIFY_WITH_TIMEOUT(script() && script()->stopButton()->isVisible(), 10000);
        // Stopped once R is inside the script.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral("sleeping\n")), 10000);
        QTest::mouseClick(script()->stopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 10000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script interrupted."));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Killed R: no wait cursor, no success, and a new R does not move on.
    void rKilledMidScript()
    {
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        runScript("scripts/long.R", "Sys.sleep(120)");
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::overrideCursor(), 10000);
        QProcess::execute(QStringLiteral("pkill"),
                          {QStringLiteral("-KILL"), QStringLiteral("-P"),
                           QString::number(QCoreApplication::applicationPid())});
        QTRY_COMPARE_WITH_TIMEOUT(m_r->status(), RManager::Error, 10000);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(script()->state(), SequenceScript::Idle);
        QCOMPARE(script()->status()->text(),
                 QStringLiteral("R stopped before the script finished."));
        QVERIFY(!script()->stopButton()->isVisible());

        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QCOMPARE(m_viewer->currentPage(), static_cast<QWidget *>(script()));
        QCOMPARE(script()->status()->text(),
                 QStringLiteral("R stopped before the script finished."));
    }
};

ORVO_TEST_MAIN(TestScript)
#include "tst_script.moc"

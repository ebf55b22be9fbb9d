/*
 * Runs a script step of a sequence program through its whole life, some tests against a fake
 * session and the end-to-end ones against a real R process. init() wires the fixture's runner to a
 * FakeRSession; a test that needs real R calls realR(), which tears that wiring down and builds it
 * again around an RManager. runScript() then opens a small program, and the tests look at the
 * step's page, the current page's name and what was sent to R. With the fake, the test decides
 * when R moves on by calling finishNext(), finishAll() or setStatus(), so the order of these calls
 * matters; with real R the tests poll with timeouts.
 */
#include "FakeRSession.h"
#include "RManager.h"
#include "ROutputView.h"
#include "RunnerFixture.h"
#include "SequenceEnd.h"
#include "SequenceScript.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>

#include <memory>

class TestScript : public QObject
{
    Q_OBJECT

    RunnerFixture f;
    // The runner gets these sessions as plain pointers, so the fixture has to be torn down before
    // either is destroyed. The fake stays alive, unused by the runner, after realR() has switched
    // over.
    std::unique_ptr<FakeRSession> m_fake;
    // Null unless the test called realR(), hence the check in cleanup().
    std::unique_ptr<RManager> m_real;

    void setUp(IRSession *r)
    {
        // The script step is installed on the runner, so this comes after the fixture's own setup
        // and is repeated for each session the fixture is set up with.
        f.setUp(r);
        SequenceScript::install(*f.runner);
    }
    // The R of the test from here on: the real one.
    RManager *realR()
    {
        // The runner that init() built on the fake has to go before another is built. R itself is
        // not started here: callers do that when it suits them, which lets twoOpensOfOneProgram()
        // open its programs before R runs.
        f.tearDown();
        m_real = std::make_unique<RManager>();
        m_real->setRPath(R_EXECUTABLE);
        setUp(m_real.get());
        return m_real.get();
    }
    // A program: start, one script step, then the end page. Quotes, a
    // backslash and non-ASCII letters in the program folder too.
    void runScript(const QString &file, const QByteArray &code)
    {
        // The file name gets its JSON escaping from Qt: it is written as a one-element array and
        // the brackets are cut off. So scripts/run.R becomes ["scripts/run.R"] and then
        // "scripts/run.R" with its quotes, and a quote inside the name comes out escaped.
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
        // The %1 is left open here. Tests that look for files in the output folder fill the same
        // pattern with f.packages().
        f.runner->open(f.package({{"main.pseq", sequence}, {file, code}},
                                 R"({"start": "main.pseq"})",
                                 QStringLiteral("p%1 \"q\" \\ \u00FC")));
        QVERIFY(f.runner->isOpen());
    }
    // Null when the viewer has no script page, so the helpers below need a program opened by
    // runScript() first.
    SequenceScript *script() const { return f.viewer->findChild<SequenceScript *>(); }
    // Empty while the script page is the current one, "SequenceEnd" once the program has gone on.
    QString page() const { return f.current(); }
    // What the script step's page shows of its output.
    QString output() const { return script()->output()->toPlainText(); }
    // The user clicks the script step in the sidebar.
    void clickScriptStep()
    {
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates. Row 0 is the script step, as the start step has no row in the list.
        QListView *list = f.viewer->list();
        const QRect item = list->visualRect(f.viewer->items()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        QCOMPARE(f.viewer->currentPage(), static_cast<QWidget *>(script()));
    }

private slots:
    void init()
    {
        // A new fake for each test, so its list of written statements and its interrupt count
        // start empty.
        m_fake = std::make_unique<FakeRSession>();
        setUp(m_fake.get());
    }
    void cleanup()
    {
        // The runner goes before the sessions it points to, and a real R is stopped before its
        // manager is destroyed. The last check catches a step that ended without giving back the
        // busy cursor it had set.
        f.tearDown();
        if (m_real)
            m_real->stop();
        m_real.reset();
        m_fake.reset();
        QVERIFY(!QApplication::overrideCursor());
    }

    void elapsedText_data()
    {
        // Milliseconds are cut off, not rounded, so 999 still gives zero seconds. 3723000 ms is
        // 3600 + 120 + 3 seconds, and 25 hours become one day and one hour. The qint64 casts are
        // needed because a row's value must have exactly the column's type.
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

    void progressAndStopwatch()
    {
        // A session that is still starting holds start() at its waiting text, so the clock and the
        // progress commands can be tried without a script running.
        m_fake->setStatus(IRSession::Starting);
        SequenceScript view(f.runner.get(), m_fake.get(), "x.R");
        view.show();
        view.start();
        QCOMPARE(view.status()->text(), QStringLiteral("Waiting for R..."));
        QCOMPARE(view.timer()->text(), QStringLiteral("00:00:00"));
        QVERIFY(!view.timer()->isVisible() && !view.progressBar()->isVisible());

        // The clock gives the time elapsed, not the time of day: 25 hours' worth of milliseconds
        // shows directly as one day and one hour. The lambda captures by reference, so changing
        // the variable moves the time without waiting.
        qint64 now = 500;
        view.setClock([&] { return now; });
        view.timerTick();
        QVERIFY(!view.timer()->isVisible());
        now = 25 * 3600000LL;
        view.timerTick();
        QVERIFY(view.timer()->isVisible());
        QCOMPARE(view.timer()->text(), QStringLiteral("1 day(s) - 01:00:00"));

        // The rows run in order on one page, so each starts from what the one before left. A value
        // that is no number or above 100 gives 0, it is not cut down to 100. FALSE hides the bar
        // but keeps the last message, and the row with two arguments is refused and changes
        // nothing.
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
        // Updates within a frame wait for its end; the last one shows.
        for (const auto &c : cases) {
            view.runCommand("script.setProgress", c.arguments);
            QTRY_COMPARE(view.progressBar()->isVisible(), c.shown);
            QTRY_COMPARE(view.progressText()->isVisible(), c.shown);
            QTRY_COMPARE(view.progressBar()->value(), c.bar);
            QTRY_COMPARE(view.progressText()->text(), c.message);
        }
        // The first update shows at once. The 80 that follow come without a return to the event
        // loop, so the bar still reads 10 after the loop and then jumps to 90 without showing the
        // values between.
        view.runCommand("script.setProgress", {"TRUE", "10", "Again"});
        QCOMPARE(view.progressBar()->value(), 10);
        for (int i = 11; i <= 90; ++i)
            view.runCommand("script.setProgress", {"TRUE", QString::number(i), "Many"});
        QCOMPARE(view.progressBar()->value(), 10);
        QTRY_COMPARE(view.progressBar()->value(), 90);
        QCOMPARE(view.progressText()->text(), QStringLiteral("Many"));
        // The one error comes from the row with two arguments; "abc" and "150" were taken without
        // complaint.
        QCOMPARE(f.errorTexts(), QStringList{"script.setProgress: Wrong parameters."});
    }

    // The step ends with its own statement, however that ended; only a
    // finished or interrupted script lets the program go on.
    void endings_data()
    {
        // An empty "shown" means that the program stays on the script step.
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("failed");
        QTest::newRow("finished") << int(IRSession::Finished) << "Script finished!"
                                  << "SequenceEnd" << false;
        // R reports the same end for a script that raised an error as for one that ran through.
        // The two rows differ in whether the completion variable was set.
        QTest::newRow("failed") << int(IRSession::Finished) << "Script finished!"
                                << "SequenceEnd" << true;
        QTest::newRow("interrupted") << int(IRSession::Interrupted) << "Script interrupted."
                                     << "" << false;
        QTest::newRow("lost") << int(IRSession::Lost) << "R stopped before the script finished."
                              << "" << false;
    }
    void endings()
    {
        QFETCH(int, end);
        QFETCH(QString, status);
        QFETCH(QString, shown);
        QFETCH(bool, failed);
        // Plays R's side of the completion report. The label check keeps the preparation statement
        // from setting the variable, and the failed row never sets it.
        m_fake->answer = [failed](FakeRSession &r, const FakeRSession::Statement &statement) {
            if (!failed && statement.label.startsWith(QLatin1String("[User script")))
                r.setValue(SequenceScript::completedVariable, "TRUE");
        };
        // Opening while R is still starting leaves the program waiting, so both waits can be seen:
        // first for R itself, then for the preparation.
        m_fake->setStatus(IRSession::Starting);
        runScript("scripts/run.R", "x <- 1");
        QVERIFY(f.runner->isWaitingForR());
        m_fake->setStatus(IRSession::Started);
        // R prepares the program before the script is sent.
        QCOMPARE(script()->state(), SequenceScript::WaitingForR);
        QCOMPARE(script()->status()->text(), QStringLiteral("Waiting for R..."));
        // Ends the preparation statement; the script is written to R in response.
        m_fake->finishNext();
        QCOMPARE(script()->state(), SequenceScript::Running);
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(script()->stopButton()->isVisibleTo(script()));
        // A reference into the fake's list, which a further statement could move. It is therefore
        // read before the next one is sent.
        const FakeRSession::Statement &sent = m_fake->written.last();
        QCOMPARE(sent.label, QStringLiteral("[User script: scripts/run.R]"));
        // The completion command stands behind source() on the same line. An error in source()
        // drops the rest of that line, so the variable stays unset when the script failed.
        QCOMPARE(sent.code,
                 QStringLiteral("source(%1); %2")
                     .arg(RProtocol::rStringLiteral(f.runner->programFolder() + "/scripts/run.R"),
                          IRSession::variableCommand("seq_script", "TRUE")));

        // Someone else's statement, its output and status news do not end
        // the step, nor show on its page.
        emit m_fake->statementOutput(sent.id - 1, QStringLiteral("not the script's\n"), false);
        emit m_fake->statementOutput(sent.id, QStringLiteral("the script's\n"), false);
        m_fake->setStatus(IRSession::Started);
        QCOMPARE(script()->state(), SequenceScript::Running);
        // Stop asks R for an interrupt and does not end the step by itself. That is why the
        // finished rows can press it too and still finish: the end that R reports decides.
        QTest::mouseClick(script()->stopButton(), Qt::LeftButton);
        QCOMPARE(m_fake->interrupts, 1);

        // A lost R shows as a status change, while the other endings arrive as the end of the
        // statement.
        if (end == IRSession::Lost)
            m_fake->setStatus(IRSession::Error);
        else
            m_fake->finishNext(IRSession::StatementEnd(end));
        QCOMPARE(script()->status()->text(), status);
        QCOMPARE(page(), shown);
        // The text may reach the page a little after the step has ended. The foreign line sent
        // earlier has to be missing here.
        QTRY_COMPARE(output(), QStringLiteral("the script's\n"));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!script()->stopButton()->isVisibleTo(script()));
        QCOMPARE(script()->runAgainButton()->isVisibleTo(script()), end != IRSession::Finished);
        QCOMPARE(script()->failureText()->isVisibleTo(script()), failed);
        if (failed) {
            QSignalSpy console(f.runner.get(), &ProgramManager::consoleRequested);
            emit script()->failureText()->linkActivated("console");
            QCOMPARE(console.count(), 1);
        }
        // The finished and failed rows have gone on to the end page, where there is nothing to run
        // again.
        if (end == IRSession::Finished)
            return;

        // Run again: once R is there (a new R prepared for the program
        // first), the script runs from zero.
        QSignalSpy notices(f.runner.get(), &ProgramManager::noticeReported);
        QTest::mouseClick(script()->runAgainButton(), Qt::LeftButton);
        QVERIFY(!script()->runAgainButton()->isVisibleTo(script()));
        // After an interrupt R is still there and the script starts at once. After a loss the page
        // waits, and the new R first gets one preparation statement, announced by one notice,
        // before the script's own.
        if (end == IRSession::Lost) {
            QCOMPARE(script()->status()->text(), QStringLiteral("Waiting for R..."));
            m_fake->setStatus(IRSession::Started);
            QCOMPARE(notices.count(), 1);
            QCOMPARE(m_fake->written.last().label, QStringLiteral("[Internal Script]"));
            m_fake->finishNext();
        }
        QCOMPARE(script()->state(), SequenceScript::Running);
        QCOMPARE(script()->timer()->text(), QStringLiteral("00:00:00"));
        QVERIFY(script()->output()->isEmpty());
        // This run printed nothing, so the page shows its placeholder. The answer function set the
        // completion variable again, and the program goes on.
        m_fake->finishNext();
        QCOMPARE(script()->output()->placeholderText(),
                 QStringLiteral("The script printed nothing."));
        QCOMPARE(page(), QStringLiteral("SequenceEnd"));
    }

    void revisitRunsTheScriptAgain()
    {
        runScript("scripts/run.R", "x <- 1");
        m_fake->finishAll();
        QCOMPARE(page(), QStringLiteral("SequenceEnd"));
        const int sent = m_fake->written.size();
        // The same page is started a second time. Just one statement more is sent: R is already
        // prepared for this program and is not prepared again.
        script()->start();
        QCOMPARE(script()->state(), SequenceScript::Running);
        QCOMPARE(m_fake->written.size(), sent + 1);
        m_fake->finishAll();
        QCOMPARE(script()->state(), SequenceScript::Idle);
    }

    // End to end with R: the script file is found in a program folder whose
    // name R must be given quoted, and drives the progress bar.
    void scriptNamesReachR_data()
    {
        // Each name passes through two quotings, JSON in runScript() and R's string literal in the
        // source() call. The euro sign lies outside Latin-1, so a detour through that encoding
        // would lose it.
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "scripts/run.R";
        QTest::newRow("spaces and quotes") << "my scripts/say \"hi\" 'there'.R";
        QTest::newRow("non-ASCII") << "Auswertung/Gr\u00F6\u00DFe \u20AC.R";
    }
    void scriptNamesReachR()
    {
        QFETCH(QString, file);
        RManager *r = realR();
        r->start();
        // The relative name ran.txt lands in R's working directory. Finding it below the output
        // folder shows that R was prepared for this program before the script ran.
        runScript(file, "script.setProgress(TRUE, 30, 'working'); writeLines('done', 'ran.txt')");
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        QVERIFY(!script()->progressBar()->isVisible());
        QVERIFY(!script()->failureText()->isVisibleTo(script()));
        QVERIFY(
            QFileInfo(f.dir.filePath(
                          QStringLiteral("output/p%1 \"q\" \\ \u00FC/ran.txt").arg(f.packages())))
                .isFile());
        QVERIFY(f.errors->isEmpty());
    }

    // The page shows what the script printed, in pieces or whole, on either
    // of R's pipes, without ORVO's own messages; it keeps it after the
    // program went on. The end page says where the rest is.
    void outputShowsOnThePage()
    {
        RManager *r = realR();
        r->start();
        // The 30 numbers come from separate cat() calls and have to join into one line. The
        // progress call travels through R but must leave no trace in the text, and the b tags must
        // appear as typed, not as bold.
        runScript("scripts/print.R", "for (i in 1:30) cat(i, '')\n"
                                     "cat('\\n')\n"
                                     "script.setProgress(TRUE, 50, 'half')\n"
                                     "print(1:3)\n"
                                     "cat('<b>as printed</b>\\n')\n"
                                     "message('a note')\n");
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QVERIFY(!script()->isVisible());
        clickScriptStep();
        QString numbers;
        for (int i = 1; i <= 30; ++i)
            numbers += QString::number(i) + QLatin1Char(' ');
        QTRY_COMPARE(output(), numbers + "\n[1] 1 2 3\n<b>as printed</b>\na note\n");
        // The error pipe's text in red.
        const QTextBlock note = script()->output()->document()->lastBlock().previous();
        QCOMPARE(note.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

        // The end page the program went on to.
        QSignalSpy console(f.runner.get(), &ProgramManager::consoleRequested);
        auto *whereOutputIs =
            f.viewer->findChild<SequenceEnd *>()->findChild<QLabel *>("where-output-is");
        QVERIFY(whereOutputIs->text().contains(QStringLiteral("R console")));
        // The label holds rich text, so the folder appears in it escaped; the quotes in the
        // program folder's name make that matter.
        QVERIFY(whereOutputIs->text().contains(
            QDir::toNativeSeparators(r->workingDirectory()).toHtmlEscaped()));
        emit whereOutputIs->linkActivated(QStringLiteral("console"));
        QCOMPARE(console.count(), 1);
        // Before R was prepared for a program there is no output folder.
        FakeRSession unprepared;
        SequenceEnd end(f.runner.get(), &unprepared);
        QCOMPARE(end.findChild<QLabel *>("where-output-is")->text(),
                 QStringLiteral("What R printed is in the <a href=\"console\">R console</a>."));
    }

    // Endless output keeps the last lines, as the console does.
    void longOutputStaysBounded()
    {
        realR()->start();
        runScript("scripts/long.R",
                  "for (i in 1:25000) cat(sprintf('line %d\\n', i))\nmessage('a note')");
        // Allows more time than the other tests, as R prints 25000 lines.
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 60000);
        clickScriptStep();
        QTextDocument *document = script()->output()->document();
        // (Its last words, on the error pipe, come after the flood.)
        QTRY_COMPARE(document->lastBlock().previous().text(), QStringLiteral("a note"));
        QCOMPARE(document->blockCount(), ROutputBacklog::maximumLines);
        QCOMPARE(document->firstBlock().text(),
                 QStringLiteral("line %1").arg(25000 - ROutputBacklog::maximumLines + 3));
    }

    // A script that fails goes on, and says so on its page.
    void failingScriptSaysSo()
    {
        realR()->start();
        runScript("scripts/fail.R", "x <- 1\nstop('boom')\nx <- 2\n");
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        // The end page is in front by now, so isVisible() would be false; isVisibleTo() asks
        // whether the text would show along with its page.
        QVERIFY(script()->failureText()->isVisibleTo(script()));
    }

    // Stop ends the script and keeps the program on its step, with no error.
    void stopButtonInterruptsR()
    {
        RManager *r = realR();
        r->start();
        QString output;
        QString errors;
        // The connection ends with this object. It is declared after the two strings and so
        // destroyed before them, and output that R sends during cleanup() cannot reach strings
        // that are gone.
        QObject listening;
        connect(r, &RManager::consoleNewLine, &listening,
                [&](const QString &text, bool error, bool) { (error ? errors : output) += text; });
        QSignalSpy rErrors(r, &IRSession::newError);
        // The word is split in the code, so "sleeping" can come only from R having run the line,
        // not from an echo of the code.
        runScript("scripts/long.R", "cat('sleep', 'ing\\n', sep = ''); Sys.sleep(120)");
        // Stopped once R is inside the script.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral("sleeping\n")), 30000);
        QTest::mouseClick(script()->stopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(script()->status()->text(), QStringLiteral("Script interrupted."),
                                  10000);
        // The interrupt ends the script but not R, which is ready for the next statement. Neither
        // an error signal nor text on the error pipe may come of it.
        QVERIFY(r->isReady());
        QCOMPARE(f.viewer->currentPage(), static_cast<QWidget *>(script()));
        QVERIFY(script()->runAgainButton()->isVisible());
        QCOMPARE(rErrors.count(), 0);
        QCOMPARE(errors, QString());
    }

    // Two opens of one program: closing one leaves the other's files alone.
    void twoOpensOfOneProgram()
    {
        RManager *r = realR();
        // This session never gets past starting, so the second manager opens the program without
        // running any of it. It is declared before the manager that points to it.
        FakeRSession otherR(IRSession::Starting);
        otherR.setOutputFolder(r->outputFolder());
        ProgramManager other(&otherR);
        const QString path = f.package(
            {{"main.pseq", StepFiles::steps("s", {StepFiles::step("s", "start", "r"),
                                                  StepFiles::step("r", "rscript", "e",
                                                                  R"({"file": "scripts/run.R"})"),
                                                  StepFiles::step("e", "end")})},
             {"scripts/run.R", "v <- read.csv(orvo.kelFilePath('data/values.csv'))\n"
                               "writeLines(as.character(sum(v)), 'sum.txt')\n"},
             {"data/values.csv", "a,b\n1,2\n"}},
            R"({"start": "main.pseq"})");
        f.runner->open(path);
        other.open(path);
        QVERIFY(f.runner->isOpen() && other.isOpen());
        other.close();
        // R starts after the other program was closed, so the script reads its data file at a time
        // when that close could already have removed it.
        r->start();
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        QFile sum(f.dir.filePath("output/program%1/sum.txt").arg(f.packages()));
        QVERIFY(sum.open(QIODevice::ReadOnly));
        // The sum of the one data row, 1 + 2. trimmed() drops the line break that writeLines()
        // adds.
        QCOMPARE(sum.readAll().trimmed(), QByteArray("3"));
    }

    // An output folder that cannot be made: the program is refused before R
    // does anything for it.
    void outputFolderThatCannotBeMade()
    {
        RManager *r = realR();
        r->start();
        // R's own startup text has to be over before the spy below is set, or it would be counted
        // as a result of opening the program.
        QTRY_VERIFY_WITH_TIMEOUT(r->isReady(), 30000);
        // A plain file stands where the output folder should be. No folder can be made below a
        // file, whatever rights the user running the test has.
        QFile file(f.dir.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        r->setOutputFolder(file.fileName());
        QSignalSpy written(r, &IRSession::consoleNewLine);
        f.runner->open(f.package(
            {{"main.pseq",
              StepFiles::steps("s", {StepFiles::step("s", "start", "r"),
                                     StepFiles::step("r", "rscript", "", R"({"file": "run.R"})")})},
             {"run.R", "writeLines('ran', 'ran.txt')"}},
            R"({"start": "main.pseq"})"));
        QVERIFY(!f.runner->isOpen());
        QCOMPARE(f.failures->count(), 1);
        QVERIFY(r->isReady());
        QCOMPARE(written.count(), 0);
    }

    // Killed R: no success, and the script runs again once a new R is there,
    // prepared for the program.
    void rKilledMidScriptRunsAgain()
    {
        RManager *r = realR();
        r->start();
        // The file marks the first run: that run creates it and sleeps, the second finds it and
        // ends at once.
        runScript("scripts/long.R",
                  "if (!file.exists('again')) { file.create('again'); Sys.sleep(120) }");
        // The script creates the file just before it sleeps, so its presence shows that R is
        // inside the script when it is killed.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(f.dir.filePath(
                QStringLiteral("output/p%1 \"q\" \\ \u00FC/again").arg(f.packages()))),
            30000);
        // Signals direct children of this test process, which leaves other R processes on the
        // machine alone. KILL gives R no chance to shut down in an orderly way.
        QProcess::execute(QStringLiteral("pkill"),
                          {QStringLiteral("-KILL"), QStringLiteral("-P"),
                           QString::number(QCoreApplication::applicationPid())});
        QTRY_COMPARE_WITH_TIMEOUT(r->status(), IRSession::Error, 10000);
        QCOMPARE(script()->status()->text(),
                 QStringLiteral("R stopped before the script finished."));
        QVERIFY(script()->runAgainButton()->isVisible());
        // Run again does not start R by itself; the page waits until the test does so below.
        QTest::mouseClick(script()->runAgainButton(), Qt::LeftButton);
        QCOMPARE(script()->status()->text(), QStringLiteral("Waiting for R..."));
        // Set up just before the new R starts, so the one notice counted belongs to that R and not
        // to the crash.
        QSignalSpy notices(f.runner.get(), &ProgramManager::noticeReported);
        r->start();
        // (The script finds the file it left in the working directory: the
        // new R was prepared for the program before the script ran again.)
        QTRY_COMPARE_WITH_TIMEOUT(page(), QStringLiteral("SequenceEnd"), 30000);
        QCOMPARE(script()->status()->text(), QStringLiteral("Script finished!"));
        QCOMPARE(notices.count(), 1);
    }
};

// The class is declared in a source file, so the code that moc makes for it has to be included
// here, after the class.
ORVO_TEST_MAIN(TestScript)
#include "tst_script.moc"

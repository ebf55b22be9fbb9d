/*
 * Tests RManager against a real R process: start-up, statements and their ends, values and
 * commands sent back, interrupts, and failures to launch. A Session owns one RManager and records
 * the console text, error text, commands and error count it signals. Code goes in through run() or
 * execute(), and answers come back through the event loop, so tests wait for isReady() before they
 * look at the records. Tests usually start an R of their own, as they change its options,
 * workspace or process; the rows of preludeMessages() share one. The test that kills R reaches all
 * child processes, so it has to stay after those rows.
 */
#include "Platform.h"
#include "RManager.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

Q_DECLARE_METATYPE(QVariantList)

namespace {
// In milliseconds, and used as the limit for nearly all long waits, not only for starting.
// Statements meant to be interrupted or killed sleep for 60 or 120 seconds, longer than this, so a
// wait cannot succeed just because the sleep ran out.
const int startTimeout = 30000;

// A real R with everything it tells ORVO recorded.
struct Session
{
    // Made before the constructor body runs, so all signals are connected before anything can be
    // launched.
    std::unique_ptr<RManager> r = std::make_unique<RManager>();
    QString console;
    // Text flagged as an error lands here, everything else in console. The label flag is ignored,
    // so labels such as "[test]" are found in console, in order with the output around them.
    QString errors;
    // Commands R sent to the program, in order of arrival. Values reported by variableCommand()
    // are not among them; they are read with variable().
    QVector<RCommand> commands;
    int newErrors = 0;

    // The lambdas capture this, so a Session must stay at one address for its whole life and must
    // not be moved or copied. Setting the path comes last and launches nothing yet; tests call
    // start() themselves.
    explicit Session(const QString &rPath = QStringLiteral(R_EXECUTABLE))
    {
        QObject::connect(
            r.get(), &RManager::consoleNewLine,
            [this](const QString &text, bool error, bool) { (error ? errors : console) += text; });
        QObject::connect(r.get(), &RManager::newRCommand,
                         [this](const QString &name, const QVariantList &arguments) {
                             commands.append({name, arguments});
                         });
        QObject::connect(r.get(), &RManager::newError, [this] { ++newErrors; });
        r->setRPath(rPath);
    }

    // Runs code and waits until R is ready again.
    bool run(const QString &code)
    {
        // execute() marks R busy before it returns. Otherwise the wait below could see the old
        // ready state and end before the code has run.
        r->execute(code, QStringLiteral("[test]"));
        // False means a timeout only. An R error in the code still gives true, since R is ready
        // again after it; tests look at errors or newErrors for that.
        return QTest::qWaitFor([this] { return r->isReady(); }, startTimeout);
    }

    // Without polling: a round of the interrupt test takes milliseconds.
    bool waitUntilReady(int timeout)
    {
        QEventLoop loop;
        // Connected before isReady() is checked. Signals arrive only while events are processed,
        // so a change to ready cannot slip in between the check and exec().
        QObject::connect(r.get(), &IRSession::serverStatusChanged, &loop, [&] {
            if (r->isReady())
                loop.quit();
        });
        // The loop is also the timer's context, so a timer that has not fired when this method
        // returns is dropped with it. After a timeout the result is simply the state at that time,
        // false if R is still busy.
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        if (!r->isReady())
            loop.exec();
        return r->isReady();
    }

    // Has R report the expression under the name "value" and returns what arrived. If the
    // expression fails, R reports nothing and the previous value is returned, so a test that
    // expects a failure has to compare with the value before it. A timeout gives a text of its own
    // that cannot pass for an empty value.
    QString value(const QString &expression)
    {
        if (!run(RManager::variableCommand(QStringLiteral("value"), expression)))
            return QStringLiteral("<timeout>");
        return r->variable(QStringLiteral("value"));
    }
};

// Returns a pointer because the Session's signal handlers hold its address. If R does not get
// ready the whole test program is aborted, so callers need not check the result.
std::unique_ptr<Session> startedSession()
{
    auto session = std::make_unique<Session>();
    session->r->start();
    if (!QTest::qWaitFor([&] { return session->r->isReady(); }, startTimeout))
        qFatal("R did not start");
    return session;
}
} // namespace

class TestRManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<Session> m_shared;

private slots:
    // Qt Test calls this once after the last test, which ends the shared R within the test run.
    void cleanupTestCase() { m_shared.reset(); }

    void startsAndLoadsThePrelude()
    {
        // Counts the prelude files in the temporary folder. The count is compared with the one
        // before the start, not with zero, as other programs may have files there.
        const auto preludeFiles = [] {
            return QDir(Platform::temporaryFolder())
                .entryList({QStringLiteral("init-*.R")}, QDir::Files)
                .size();
        };
        const int preludesBefore = preludeFiles();
        Session session;
        QSignalSpy status(session.r.get(), &RManager::serverStatusChanged);
        session.r->start();
        // Starting is set inside start(), so it is visible before any event is processed.
        QCOMPARE(session.r->status(), RManager::Starting);
        // The prelude goes at once, for R to read when it is up; statements
        // are taken only once R runs.
        session.r->execute(QStringLiteral("1"), QStringLiteral("[early]"));
        QVERIFY(session.r->isBusy());
        QVERIFY(!session.console.contains(QStringLiteral("[early]")));

        QTRY_VERIFY_WITH_TIMEOUT(session.r->isReady(), startTimeout);
        QCOMPARE(session.r->status(), RManager::Started);
        QVERIFY(session.console.contains(QStringLiteral("[Starting R]\nR version")));
        QVERIFY(!session.console.contains(QStringLiteral("source(")));
        QVERIFY2(session.errors.isEmpty(), qPrintable(session.errors));
        // The file the prelude was read from is gone by the time R reports ready.
        QCOMPARE(preludeFiles(), preludesBefore);
        // At least the changes to Starting, to Started and to ready.
        QVERIFY(status.count() >= 3);

        // R's own output reaches the console; the echo of the code does not.
        QVERIFY(session.run(QStringLiteral("print(6 * 7)")));
        QVERIFY(session.console.contains(QStringLiteral("[test]\n[1] 42\n")));
        QVERIFY(!session.console.contains(QStringLiteral("6 * 7")));
    }

    // A locale the user names that is not installed (common over SSH and in
    // containers) is not R's: R would not speak the protocol in it.
    void missingLocale()
    {
        // A null result means the variable was not set, as opposed to set but empty; restoring
        // keeps that difference.
        const QByteArray before = qgetenv("LC_ALL");
        // Must be set before R is launched, since a child process takes its environment at launch.
        // It is put back as soon as R is up, so later tests start R in the usual locale.
        qputenv("LC_ALL", "xx_YY.UTF-8");
        const auto session = startedSession();
        before.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", before);
        QCOMPARE(session->value(QStringLiteral("Sys.getlocale('LC_CTYPE')")),
                 QStringLiteral("C.UTF-8"));
        // The section sign is outside ASCII and also part of the separator in R's messages, so it
        // comes back whole only if both sides use UTF-8 and a lone sign is not taken for a
        // separator.
        QCOMPARE(session->value(QStringLiteral("'\u00a7'")), QStringLiteral("\u00a7"));
    }

    void values()
    {
        const auto session = startedSession();
        // The elements of a vector are joined with nothing between them: 1, 2, 3 becomes "123".
        QCOMPARE(session->value(QStringLiteral("1:3")), QStringLiteral("123"));
        QCOMPARE(session->value(QStringLiteral("NULL")), QString());
        QCOMPARE(session->value(QStringLiteral("TRUE")), QStringLiteral("TRUE"));
        QVERIFY(session->r->variableIsTrue(QStringLiteral("value")));
        QCOMPARE(session->value(QStringLiteral("paste0(\"say \", '\"hi\"')")),
                 QStringLiteral("say \"hi\""));
        // Backslashes in the expression keep their meaning in R.
        QCOMPARE(session->value(QStringLiteral("nchar(\"a\\\\b\")")), QStringLiteral("3"));
        QCOMPARE(session->value(QStringLiteral("\"\u00FC\u00DF\u20AC\"")),
                 QStringLiteral("\u00FC\u00DF\u20AC"));
        // A failing expression reports nothing; its echo is never taken for a value.
        QCOMPARE(session->value(QStringLiteral("stop('no value')")),
                 QStringLiteral("\u00FC\u00DF\u20AC"));
        QVERIFY(session->newErrors > 0);
        // So does a value that cat cannot print, and R is ready again after it.
        for (const char *unprintable :
             {"data.frame(a = 1:2)", "strsplit(\"a,b\", \",\")", "function(x) x"}) {
            QCOMPARE(session->value(QString::fromUtf8(unprintable)),
                     QStringLiteral("\u00FC\u00DF\u20AC"));
        }
        QCOMPARE(session->value(QStringLiteral("c(\"two\\nlines\", \"!\")")),
                 QStringLiteral("two\nlines!"));
        // What the expression prints reaches the console.
        QCOMPARE(session->value(QStringLiteral("{cat('shown\\n'); 3}")), QStringLiteral("3"));
        QVERIFY(session->console.contains(QStringLiteral("shown\n")));
        // Assignments in the expression land in the workspace.
        QCOMPARE(session->value(QStringLiteral("kept <- 7; kept * 2")), QStringLiteral("14"));
        QCOMPARE(session->value(QStringLiteral("kept")), QStringLiteral("7"));
        // Numbers come as ORVO reads them, whatever the program's options.
        QVERIFY(session->run(QStringLiteral("options(OutDec = ',')")));
        // The two numbers are joined without a separator: "1.5" and "100000" give "1.5100000".
        // With the program's own options the first would read "1,5" and the second could become
        // "1e+05".
        QCOMPARE(session->value(QStringLiteral("c(1.5, 1e5)")), QStringLiteral("1.5100000"));
        // The option set by the program is still in force afterwards, so reporting numbers with a
        // point does not change it for good.
        QCOMPARE(session->value(QStringLiteral("getOption('OutDec')")), QStringLiteral(","));

        // Reading a value never reported changes nothing.
        QCOMPARE(session->r->variable(QStringLiteral("other")), QString());
        QVERIFY(!session->r->hasVariable(QStringLiteral("other")));
    }

    // Each row gives R code, the name of the one command it must send, and the arguments as they
    // arrive. Numbers and logicals arrive as text, such as "40" and "TRUE"; a vector of several
    // elements arrives as a string list.
    void preludeMessages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("arguments");
        // What orvo.step("main.pseq", "s1") arrives as: a list of the sequence file and the step.
        const QStringList step{"main.pseq", "s1"};
        QTest::newRow("vector value")
            << "gui.setValue(orvo.step(\"main.pseq\", \"s1\"), \"name\", c(\"a\", \"b\"))"
            << "gui.setValue" << QVariantList{step, "name", QStringList{"a", "b"}};
        QTest::newRow("quotes") << "gui.setValue(orvo.step(\"main.pseq\", \"s1\"), \"q\", "
                                   "c('say \"hi\"', 'x'))"
                                << "gui.setValue"
                                << QVariantList{step, "q", QStringList{"say \"hi\"", "x"}};
        QTest::newRow("quote in string")
            << "gui.showError(orvo.step(\"main.pseq\", \"s1\"), "
               "\"q\", 'say \"hi\"')"
            << "gui.showError" << QVariantList{step, "q", "say \"hi\""};
        // A vector of length one is no different from a plain string in R, so the receiver gets a
        // string and not a list of one. Code that handles the command has to accept both forms.
        QTest::newRow("vector of one is a string")
            << "gui.addChoices(orvo.step(\"main.pseq\", \"s1\"), \"c\", \"v\", c(\"t\"))"
            << "gui.addChoices" << QVariantList{step, "c", "v", "t"};
        // The arguments left out in R are filled in before sending, here "Loading...", so the
        // receiver sees the full argument list.
        QTest::newRow("defaults") << "gui.showWarning(orvo.step(\"main.pseq\", \"s1\"), \"w\")"
                                  << "gui.showWarning" << QVariantList{step, "w", "Loading..."};
        QTest::newRow("report defaults")
            << "report.addImage(orvo.step(\"r.pseq\", \"r\"), 2, \"a.png\")"
            << "report.addImage"
            << QVariantList{QStringList{"r.pseq", "r"}, "2", "a.png", "", "", "1"};
        QTest::newRow("table defaults")
            << "report.addTable(orvo.step(\"r.pseq\", \"r\"), 1, NA)"
            << "report.addTable"
            << QVariantList{QStringList{"r.pseq", "r"}, "1", "NA", "", "", "FALSE", "l", ""};
        // Called gui.addCombobox in R but sent as gui.addCombo. The numeric id 1 arrives as the
        // string "1".
        QTest::newRow("combobox id")
            << "gui.addCombobox(orvo.step(\"f\", \"s\"), 1, \"c\", \"L\", "
               "\"a\", c(\"a\", \"b\"), c(\"A\", \"B\"), \"\", \"\")"
            << "gui.addCombo"
            << QVariantList{QStringList{"f", "s"}, "1", "c", "L", "a", QStringList{"a", "b"},
                            QStringList{"A", "B"}, "",  ""};
        // The decimal comma must not reach the message: 1.5 stays "1.5", and 1e5 is written out as
        // "100000". The option remains set for the rows after this one, as they share the same R.
        QTest::newRow("plain numbers")
            << "options(OutDec = \",\"); gui.setValue(orvo.step(\"main.pseq\", \"s1\"), \"n\", "
               "c(1.5, 1e5))"
            << "gui.setValue" << QVariantList{step, "n", QStringList{"1.5", "100000"}};
        QTest::newRow("list") << "gui.setValue(orvo.step(\"main.pseq\", \"s1\"), \"l\", "
                                 "list(c(\"b\", \"c\")))"
                              << "gui.setValue" << QVariantList{step, "l", QStringList{"b", "c"}};
        // Indexing with ["g"] gives a data frame with one column, not a vector. It must be
        // flattened, and the factor must give its labels x and y instead of its codes 1 and 2.
        QTest::newRow("data frame column")
            << "gui.setValue(orvo.step(\"main.pseq\", \"s1\"), \"f\", "
               "data.frame(g = factor(c(\"x\", \"y\")))[\"g\"])"
            << "gui.setValue" << QVariantList{step, "f", QStringList{"x", "y"}};
        QTest::newRow("progress") << "script.setProgress(TRUE, 40, \"Step 2\")"
                                  << "script.setProgress" << QVariantList{"TRUE", "40", "Step 2"};
        QTest::newRow("next sequence")
            << "orvo.setNextSequence(orvo.step(\"b.pseq\", \"x\"))"
            << "setNextSequence" << QVariantList{QStringList{"b.pseq", "x"}};
        // The old function takes only a step name; the sequence main.pseq is added to it, so the
        // command has the same form as one from the current function.
        QTest::newRow("legacy choice")
            << "orvo.addchoice(\"s3\", \"c\", \"v\", \"t\")"
            << "gui.addChoice" << QVariantList{QStringList{"main.pseq", "s3"}, "c", "v", "t"};
        QTest::newRow("legacy progress") << "orvo.setprogress(FALSE, 5, \"m\")"
                                         << "script.setProgress" << QVariantList{"FALSE", "5", "m"};
    }
    void preludeMessages()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QVariantList, arguments);
        // One R for all rows.
        if (!m_shared)
            m_shared = startedSession();
        Session *session = m_shared.get();
        // The shared session still holds what the row before recorded, and the count of one below
        // depends on starting from none.
        session->commands.clear();
        session->errors.clear();
        QVERIFY(session->run(code));
        QCOMPARE(session->commands.size(), 1);
        QCOMPARE(session->commands[0].name, name);
        QCOMPARE(session->commands[0].arguments, arguments);
        const bool legacy = code.startsWith(QStringLiteral("orvo.addchoice")) ||
                            code.startsWith(QStringLiteral("orvo.setprogress"));
        // Works both ways: old names must warn, and current names must not.
        QCOMPARE(session->errors.contains(QStringLiteral("is a deprecated function")), legacy);
    }

    void legacyWarnings()
    {
        const auto session = startedSession();
        QVERIFY(session->run(QStringLiteral("orvo.nextsequence(\"s2\")")));
        QVERIFY2(session->errors.contains(QStringLiteral(
                     "ORVO WARNING: orvo.nextsequence() is a deprecated function. See the "
                     "documentation and the orvo.setNextSequence() function.\n")),
                 qPrintable(session->errors));
        QVERIFY(session->newErrors > 0);
        // The old function warns and still does its work.
        QCOMPARE(session->commands.size(), 1);
        QCOMPARE(session->commands[0].name, QStringLiteral("setNextSequence"));

        const int errorsBefore = session->newErrors;
        // This old function raises an error or warning and sends no command, so the count stays at
        // one.
        QVERIFY(session->run(QStringLiteral("orvo.addreporttext(1, 2)")));
        QVERIFY(session->newErrors > errorsBefore);
        QCOMPARE(session->commands.size(), 1);
        // The old name of kelFilePath warns about nothing.
        session->errors.clear();
        QVERIFY(session->run(QStringLiteral("invisible(orvo.kelfilepath)")));
        QVERIFY(session->errors.isEmpty());
    }

    void stopWithoutMessageIsSilent()
    {
        const auto session = startedSession();
        // All on one line: stop() without a message must end the rest of the statement but report
        // nothing. So x stays 1.
        QVERIFY(session->run(QStringLiteral("x <- 1; stop(); x <- 2")));
        QCOMPARE(session->newErrors, 0);
        QVERIFY2(session->errors.isEmpty(), qPrintable(session->errors));
        QCOMPARE(session->value(QStringLiteral("x")), QStringLiteral("1"));
        // Being silent must not leave R's own error messages switched off for later statements.
        QCOMPARE(session->value(QStringLiteral("getOption('show.error.messages')")),
                 QStringLiteral("TRUE"));

        // An ordinary stop() must still name the function that called it, here f(), and must
        // accept a condition object and be caught by tryCatch() as in plain R.
        QVERIFY(session->run(QStringLiteral("f <- function() stop('inside'); f()")));
        QVERIFY(session->errors.contains(QStringLiteral("Error in f() : inside")));
        QVERIFY(session->run(QStringLiteral("stop(simpleError('a condition'))")));
        QVERIFY(session->errors.contains(QStringLiteral("a condition")));
        QCOMPARE(session->value(QStringLiteral("tryCatch(stop('caught'), error = function(e) "
                                               "conditionMessage(e))")),
                 QStringLiteral("caught"));
    }

    void promptKeepsItsMarker()
    {
        const auto session = startedSession();
        // With digits = 4, pi prints as 3.142. The prompt R uses carries a marker in front of the
        // program's text; the console shows " R> " with the marker removed.
        QVERIFY(session->run(QStringLiteral("options(prompt = \"R> \", digits = 4)")));
        QVERIFY(session->run(QStringLiteral("pi")));
        QVERIFY2(session->console.contains(QStringLiteral("[1] 3.142\n R> ")),
                 qPrintable(session->console));
        // (The marker's end sign cannot travel inside a value.)
        QCOMPARE(session->value(
                     QStringLiteral("startsWith(getOption('prompt'), '\\u2022%\\u00a4 R> ')")),
                 QStringLiteral("TRUE"));
        // A prompt inside a list of options keeps it too.
        QVERIFY(session->run(QStringLiteral("options(list(prompt = \"S> \"))")));
        QCOMPARE(session->value(
                     QStringLiteral("startsWith(getOption('prompt'), '\\u2022%\\u00a4 S> ')")),
                 QStringLiteral("TRUE"));
        // A call given as an option is stored, not run.
        QVERIFY(session->run(QStringLiteral("options(warning.expression = quote(cat('ran')))")));
        QVERIFY(!session->console.contains(QStringLiteral("ran")));
        QCOMPARE(session->value(QStringLiteral("deparse(getOption('warning.expression'))")),
                 QStringLiteral("cat(\"ran\")"));
    }

    void libraryNotesAreNotErrors()
    {
        const auto session = startedSession();
        QVERIFY(session->run(QStringLiteral("library(stats4); message('a note')")));
        QVERIFY(session->errors.contains(QStringLiteral("a note")));
        const int errors = session->newErrors;
        // Loading the package adds nothing to the error count, while the start-up message called
        // directly adds exactly one.
        QVERIFY(
            session->run(QStringLiteral("library(tools); packageStartupMessage('start-up note')")));
        QCOMPARE(session->newErrors, errors + 1);
        QCOMPARE(session->value(QStringLiteral("'package:stats4' %in% search()")),
                 QStringLiteral("TRUE"));

        // A package that does not load is an error.
        session->errors.clear();
        QVERIFY(session->run(QStringLiteral("library(notapkg)")));
        QVERIFY2(session->errors.contains(QStringLiteral("there is no package called")),
                 qPrintable(session->errors));
        QCOMPARE(session->newErrors, errors + 2);
        // Names passed on through `...` reach library as written.
        QVERIFY(session->run(QStringLiteral("h <- function(...) library(...); h(parallel)")));
        QCOMPARE(session->value(QStringLiteral("'package:parallel' %in% search()")),
                 QStringLiteral("TRUE"));
    }

    void generateTable()
    {
        const auto session = startedSession();
        // R fills a matrix by columns, so 1:4 in two rows gives a: 1, 3 and b: 2, 4. TRUE puts a
        // rule after each row, 'l' aligns the first column, here the row names, and 'k' is the
        // heading above them.
        QCOMPARE(session->value(QStringLiteral(
                     "report.generatetable(matrix(1:4, 2, dimnames = list(c('a', 'b'), "
                     "c('x', 'y'))), TRUE, 'l', 'k')")),
                 QStringLiteral("\\begin{tabular}{|l|c|c|}\n\t\\hline\n\tk & x & y\\\\\n\t\\hline\n"
                                "\t a  & 1 & 3\\\\\n\t\\hline\n\t b  & 2 & 4\\\\\n\t\\hline\n"
                                "\\end{tabular}\n"));
        // Without dimension names there is no heading row and no column of names, so 'r' applies
        // to the first data column. With FALSE only the closing rule follows the rows.
        QCOMPARE(session->value(QStringLiteral("report.generatetable(matrix(1:4, 2), FALSE, 'r')")),
                 QStringLiteral("\\begin{tabular}{|r|c|}\n\t\\hline\n\t1 & 3\\\\\n\t2 & 4\\\\\n"
                                "\t\\hline\n\\end{tabular}\n"));
        // A data frame shows factor labels and dates, not their codes.
        QCOMPARE(session->value(
                     QStringLiteral("report.generatetable(data.frame(g = factor(c('ctrl', 'trt')), "
                                    "d = as.Date(c('2026-01-02', '2026-03-04'))), FALSE, 'l')")),
                 QStringLiteral("\\begin{tabular}{|l|c|c|}\n\t\\hline\n\t & g & d\\\\\n\t\\hline\n"
                                "\t 1  & ctrl & 2026-01-02\\\\\n\t 2  & trt & 2026-03-04\\\\\n"
                                "\t\\hline\n\\end{tabular}\n"));
    }

    void initProgram()
    {
        const auto session = startedSession();
        QTemporaryDir work;
        // Quotes in the folder and backslashes in the program path have to survive being written
        // into R code as strings.
        const QString folder = work.filePath(QStringLiteral("out \"quoted\""));
        QDir().mkpath(folder);
        QVERIFY(session->run(QStringLiteral("leftover <- 1")));
        session->r->initProgram(folder, QStringLiteral("C:\\prog\\x"));
        // Like execute(), initProgram() leaves R busy when it returns, so waiting for ready right
        // after it is enough.
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QCOMPARE(session->r->workingDirectory(), folder);
        QCOMPARE(session->value(QStringLiteral("getwd()")), folder);
        // The workspace of the program before is emptied, so its variables cannot be seen by the
        // next one.
        QCOMPARE(session->value(QStringLiteral("exists('leftover')")), QStringLiteral("FALSE"));
        // The path is the program folder, a slash and the file name; backslashes in the folder are
        // kept as they are.
        QCOMPARE(session->value(QStringLiteral("orvo.kelFilePath('data.csv')")),
                 QStringLiteral("C:\\prog\\x/data.csv"));
        QVERIFY(session->console.contains(QStringLiteral("[Internal Script]\n")));

        // A folder that is gone: reported, and the next program still starts
        // from an empty workspace with its own program folder.
        QVERIFY(session->run(QStringLiteral("leftover <- 2")));
        const int errors = session->newErrors;
        session->r->initProgram(work.filePath(QStringLiteral("gone")), QStringLiteral("/next"));
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QVERIFY(session->newErrors > errors);
        QCOMPARE(session->value(QStringLiteral("exists('leftover')")), QStringLiteral("FALSE"));
        QCOMPARE(session->value(QStringLiteral("orvo.kelFilePath('a')")),
                 QStringLiteral("/next/a"));
    }

    void longStatements()
    {
        const auto session = startedSession();
        // The spy is not used until the last part of the test, where it is cleared first.
        QSignalSpy status(session->r.get(), &RManager::serverStatusChanged);
        // 100 KB on many lines, stopping at its first error.
        QString code = QStringLiteral("total <- 0\n");
        // Each added line has 45 characters and the first has 11, so the loop stops after 2276
        // lines. The expected total is therefore well above 2000, and it would be -1 if R went on
        // after stop().
        while (code.size() < 100 * 1024)
            code += QStringLiteral("total <- total + 1 # padding padding padding\n");
        code += QStringLiteral("stop('half way')\ntotal <- -1\n");
        QVERIFY(session->run(code));
        const QString total = session->value(QStringLiteral("total"));
        QVERIFY(total.toInt() > 2000);
        QVERIFY(session->errors.contains(QStringLiteral("half way")));
        // One line over R's line limit.
        QString sum = QStringLiteral("big <- sum(0");
        while (sum.size() < 50 * 1024)
            sum += QStringLiteral(", 1");
        sum += QLatin1Char(')');
        QVERIFY(session->run(sum));
        // The text before the first ", 1" has 12 characters and each addend has 3. The closing
        // bracket is one more, which the integer division drops: (51202 - 12) / 3 gives 17063.
        QCOMPARE(session->value(QStringLiteral("big")), QString::number((sum.size() - 12) / 3));
        // Exactly one prompt for each statement: busy on, busy off.
        session->r->execute(code, QStringLiteral("[test]"));
        // Cleared after execute(), when the change to busy has already been signalled, so only the
        // change back to ready is counted.
        status.clear();
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QCOMPARE(status.count(), 1);
        // The files that long statements run from are removed once the statements have ended,
        // without waiting for R to stop.
        QVERIFY(QDir(Platform::temporaryFolder())
                    .entryList({QStringLiteral("orvo-statement-*")}, QDir::Files)
                    .isEmpty());
    }

    void outputArrivesWhileRWorks()
    {
        const auto session = startedSession();
        session->r->execute(QStringLiteral("cat('early\\n'); Sys.sleep(3); cat('late\\n')"),
                            QStringLiteral("[test]"));
        QTRY_VERIFY_WITH_TIMEOUT(session->console.contains(QStringLiteral("early")), startTimeout);
        // The first line is here while R still sleeps, so output is passed on as it comes and not
        // held until the prompt.
        QVERIFY(session->r->isBusy());
        QVERIFY(!session->console.contains(QStringLiteral("late")));
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
    }

    void interruptKeepsState_data()
    {
        QTest::addColumn<QString>("code");
        // Each announces itself once R is inside it.
        QTest::newRow("sleep") << QStringLiteral("cat('ins', 'ide\\n', sep = ''); Sys.sleep(120)");
        QTest::newRow("busy loop")
            << QStringLiteral("cat('ins', 'ide\\n', sep = ''); repeat { kept <- kept }");
    }
    void interruptKeepsState()
    {
        QFETCH(QString, code);
        const auto session = startedSession();
        QVERIFY(session->run(QStringLiteral("kept <- 42")));
        session->r->execute(code, QStringLiteral("[test]"));
        QVERIFY(session->r->isBusy());
        // Interrupting only after this point makes sure that the statement itself is hit and not
        // the time before R has read it.
        QTRY_VERIFY_WITH_TIMEOUT(session->console.contains(QStringLiteral("inside\n")),
                                 startTimeout);
        session->r->interrupt();
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        // The same process goes on: a restarted R would have lost the variable checked next.
        QCOMPARE(session->r->status(), RManager::Started);
        QCOMPARE(session->value(QStringLiteral("kept")), QStringLiteral("42"));
    }

    // Statements written back to back run in order, each to its end, and
    // each end goes to its own statement; R never sits on a line it read.
    void statementsEndInOrder()
    {
        const auto session = startedSession();
        // Removes the start-up text and its prompt, as prompts are counted below.
        session->console.clear();
        QSignalSpy ends(session->r.get(), &IRSession::statementFinished);
        // Expressions in a braced list are evaluated from left to right, so the ids are in the
        // order the statements were sent. No statement waits for the one before.
        const QVector<qint64> ids{
            session->r->execute(QStringLiteral("cat('a')"), QStringLiteral("[a]")),
            session->r->execute(QStringLiteral("Sys.sleep(0.2); cat('b')"), QStringLiteral("[b]")),
            session->r->execute(QStringLiteral("stop('c')"), QStringLiteral("[c]")),
            session->r->execute(QStringLiteral("cat('d') # a comment"), QStringLiteral("[d]")),
            session->r->execute(QStringLiteral("x <- )"), QStringLiteral("[e]")),
            session->r->execute(QStringLiteral("cat('f')"), QStringLiteral("[f]"))};
        QVERIFY(session->r->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QCOMPARE(ends.count(), ids.size());
        // A statement that stops with an error or does not parse still ends as Finished: the end
        // tells that R is done with it, not that it succeeded.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ends.at(i), (QVariantList{ids[i], QVariant::fromValue(IRSession::Finished)}));
        // One prompt per statement, even for those that fail; an extra or missing one would shift
        // the ends to the wrong statements.
        QCOMPARE(session->console.count(QStringLiteral("> ")), ids.size());
        // Each label stands directly before its own output although all six were sent at once. The
        // third statement writes only to the error text, so its prompt follows the label alone.
        QVERIFY2(session->console.contains(QStringLiteral("[a]\na> [b]\nb> [c]\n> [d]\nd> ")),
                 qPrintable(session->console));
        // A line that does not parse is shown as written.
        QVERIFY2(session->errors.contains(QStringLiteral("unexpected ')' in \"x <- )\"")),
                 qPrintable(session->errors));
    }

    // Output that looks like a prompt, or like the reports that end a
    // statement, ends nothing.
    void outputCannotEndAStatement()
    {
        const auto session = startedSession();
        // Prints a copy of the prompt in two ways and then a copy of a statement's end report. The
        // sleep gives these time to arrive and be acted on before the real end.
        QVERIFY(session->run(
            QStringLiteral("cat('\\u2022%\\u00a4> '); print(options('prompt')); "
                           "cat('\\u2022%E:0<\\u00a7>9<\\u00a7>5\\u00a4'); Sys.sleep(0.5); "
                           "late <- 5")));
        QCOMPARE(session->r->variable(QStringLiteral("late")), QString());
        // Set by the last part of the statement, so the imitations did not cut it short.
        QCOMPARE(session->value(QStringLiteral("late")), QStringLiteral("5"));
        QVERIFY(session->commands.isEmpty());
        QVERIFY(session->console.contains(QStringLiteral("\u2022%E:0<\u00a7>9")));
    }

    // Data that R prints can hold what looks like the prelude's messages: it
    // is shown, never obeyed. The prelude's own functions still speak.
    void printedDataIsNoMessage()
    {
        const auto session = startedSession();
        // The special characters stand in the code as such, and the imitated messages reach the
        // output twice, through print() and through cat(). One call to the prelude's own function
        // follows them.
        QVERIFY(session->run(QStringLiteral(
            "d <- data.frame(x = c('\u2022%report.addText:string:this<\u00a7>string:a\u00a4', "
            "'\u2022%setNextSequence:vector:\"main.pseq\",\"x\"\u00a4')); print(d); "
            "cat(d$x, sep = '\n'); orvo.setNextSequence(orvo.step('main.pseq', 'y'))")));
        QCOMPARE(session->commands.size(), 1);
        QCOMPARE(session->commands[0].name, QStringLiteral("setNextSequence"));
        // The argument is "y" from the real call. The imitation in the data carried "x", so this
        // also tells which of the two was obeyed.
        QCOMPARE(session->commands[0].arguments, QVariantList{QStringList({"main.pseq", "y"})});
        QVERIFY(session->console.contains(QStringLiteral("\u2022%report.addText:string:this")));
    }

    // R waiting for the rest of a statement would hold every later one.
    void unfinishedStatementsAreDropped()
    {
        const auto session = startedSession();
        QSignalSpy ends(session->r.get(), &IRSession::statementFinished);
        // R would take the open brace as the start of more input and show its continuation prompt.
        // The statement ends as Interrupted, and the one sent right behind it runs as usual.
        const qint64 id = session->r->execute(QStringLiteral("f <- function() {"), "[f]");
        QVERIFY(session->run(QStringLiteral("x <- 2")));
        QCOMPARE(ends.first(), (QVariantList{id, QVariant::fromValue(IRSession::Interrupted)}));
        QVERIFY(session->errors.contains(
            QStringLiteral("The statement is not complete; it was dropped.")));
        // exists('f') is FALSE and counts as 0, so 2 + 0 gives "2". Had the function been defined,
        // the sum would be 3.
        QCOMPARE(session->value(QStringLiteral("x + exists('f')")), QStringLiteral("2"));
    }

    // What programs do to R's output and prompts does not keep a statement
    // from ending, nor end it early.
    void programsBendingTheOutput_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("value");
        // The error leaves the sink open. The check counts the open sinks, closes one and returns
        // the count, which must be 1.
        QTest::newRow("sink left open after an error")
            << "sink(tempfile()); cat('hidden'); stop('oops')"
            << "{n <- sink.number(); sink(); n}"
            << "1";
        // Values and messages pass a sink that stays open.
        QTest::newRow("sink open") << "sink(tempfile()); gui.show('this', 'x')"
                                   << "sink.number()"
                                   << "1";
        QTest::newRow("options printed")
            << "print(options()[c('prompt', 'continue')]); Sys.sleep(0.3); done <- 1"
            << "done"
            << "1";
        // Restoring saved options writes the old prompt back. The marker must then be there
        // exactly once, neither lost nor put in front a second time.
        QTest::newRow("prompt restored")
            << "op <- options(prompt = 'R> '); options(op); op <- options(); options(op)"
            << "identical(getOption('prompt'), '\\u2022%\\u00a4> ')"
            << "TRUE";
        // browser() normally waits for input at a prompt of its own; the statement must come to
        // its end all the same.
        QTest::newRow("debugger") << "f <- function() { browser(); after <- 1 }; f()"
                                  << "exists('after')"
                                  << "FALSE";
    }
    void programsBendingTheOutput()
    {
        QFETCH(QString, code);
        QFETCH(QString, check);
        QFETCH(QString, value);
        const auto session = startedSession();
        QSignalSpy ends(session->r.get(), &IRSession::statementFinished);
        QVERIFY(session->run(code));
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.first().at(1).value<IRSession::StatementEnd>(), IRSession::Finished);
        // Only the row that calls gui.show sends a command, and it has to arrive although output
        // goes to a file at that time.
        QCOMPARE(session->commands.size(), code.contains("gui.show") ? 1 : 0);
        QVERIFY2(!session->console.contains(QStringLiteral("hidden")),
                 qPrintable(session->console));
        QCOMPARE(session->value(check), value);
        // Closes the sinks a row left open. Otherwise the text that announces the next statement
        // would go to a file, and the wait for it would time out.
        QVERIFY(session->run(QStringLiteral("while (sink.number() > 0) sink()")));
        // An interrupt is still told apart from an end: one prompt each.
        const qint64 id = session->r->execute(
            QStringLiteral("cat('ins', 'ide\\n', sep = ''); Sys.sleep(60)"), "[sleep]");
        QTRY_VERIFY_WITH_TIMEOUT(session->console.contains(QStringLiteral("inside\n")),
                                 startTimeout);
        // Asks for this one statement by its id and returns whether an interrupt was sent.
        QVERIFY(session->r->interrupt(id));
        QVERIFY(session->waitUntilReady(startTimeout));
        QCOMPARE(ends.last(), (QVariantList{id, QVariant::fromValue(IRSession::Interrupted)}));
    }

    // Interrupts at random moments: while R prints, computes, ends a
    // statement, or idles. Each statement ends once, as interrupted only
    // when its last line did not run, and the statement after it is never
    // hit; R stays responsive throughout.
    void interruptsAtRandomMoments()
    {
        const auto session = startedSession();
        QSignalSpy ends(session->r.get(), &IRSession::statementFinished);
        // The seed appears in the failure messages, so the same choices can be made again; how far
        // R gets in each round still depends on timing.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // Put into a text with arg() before the round number is, so none of these may contain a
        // percent sign followed by a digit.
        const char *const work[] = {"for (i in 1:300) cat('line', i, '\\n')",
                                    "x <- 0; for (i in 1:50000) x <- x + i", "invisible(0)"};
        int interrupted = 0;
        for (int round = 0; round < 1000; ++round) {
            // 0 to 2 choose a piece of work from the list; 3 sends nothing, so the interrupt meets
            // an idle R.
            const int kind = random.bounded(4);
            ends.clear();
            session->console.clear();
            // Zero stands for no statement in this round and decides below how many ends are
            // expected.
            qint64 id = 0;
            if (kind < 3) {
                id = session->r->execute(QStringLiteral("cat('go\\n'); %1; cat('end-%2\\n')")
                                             .arg(QLatin1String(work[kind]))
                                             .arg(round),
                                         QStringLiteral("[round]"));
                QElapsedTimer wait;
                wait.start();
                // In microseconds: up to 8 ms for the computing loop and up to 3 ms for the
                // others, so that some interrupts come early, some in the middle and some after
                // the end.
                const qint64 delay = random.bounded(kind == 1 ? 8000 : 3000);
                // Events are handled while waiting, so RManager can learn that the statement has
                // ended before the interrupt is asked for.
                while (wait.nsecsElapsed() / 1000 < delay)
                    QCoreApplication::processEvents();
            }
            const bool sent = session->r->interrupt();
            QVERIFY2(!(kind == 3 && sent), "an idle R was interrupted");
            // Sent without waiting for the interrupt to take effect. If the interrupt came late,
            // it would hit this statement, which would then not finish or not report the round
            // number.
            const qint64 next = session->r->execute(
                RManager::variableCommand(QStringLiteral("round"), QString::number(round)),
                QStringLiteral("[next]"));
            QVERIFY2(session->waitUntilReady(startTimeout),
                     qPrintable(QStringLiteral("round %1 (seed %2)").arg(round).arg(seed)));
            QCOMPARE(session->r->variable(QStringLiteral("round")), QString::number(round));
            // One end for each statement sent: two with work, one in an idle round.
            QCOMPARE(ends.count(), id ? 2 : 1);
            QCOMPARE(ends.last(), (QVariantList{next, QVariant::fromValue(IRSession::Finished)}));
            if (!id)
                continue;
            QCOMPARE(ends.first().first().toLongLong(), id);
            const auto end = ends.first().at(1).value<IRSession::StatementEnd>();
            // Interrupted is allowed only if an interrupt was really sent. The reverse is not
            // required, since a statement may finish just before the signal reaches it.
            QVERIFY2(end != IRSession::Interrupted || sent, qPrintable(session->console));
            // The last action of the work prints this line, so it must be there exactly when the
            // end is Finished.
            QVERIFY2((end == IRSession::Finished) ==
                         session->console.contains(QStringLiteral("end-%1\n").arg(round)),
                     qPrintable(QStringLiteral("round %1 (seed %2): %3")
                                    .arg(round)
                                    .arg(seed)
                                    .arg(session->console)));
            // The comparison adds 1 or 0. About three quarters of the 1000 rounds have work, so
            // more than 100 hits show that the delays suit the work.
            interrupted += end == IRSession::Interrupted;
        }
        // The rounds did reach R inside its work.
        QVERIFY2(interrupted > 100, qPrintable(QString::number(interrupted)));
        QVERIFY(session->r->isReady());
    }

    // The files long statements and the prelude run from go when R does.
    void statementFilesGoWithR()
    {
        const auto session = startedSession();
        const auto files = [] {
            return QDir(Platform::temporaryFolder())
                .entryList({QStringLiteral("orvo-statement-*")}, QDir::Files)
                .size();
        };
        // Taken after the start and used as the base, as the folder may hold such files from
        // elsewhere.
        const int before = files();
        // The line feed makes this a statement of more than one line. It gets one file, which
        // exists while R sleeps.
        session->r->execute(QStringLiteral("Sys.sleep(60)\n"), QStringLiteral("[long]"));
        QCOMPARE(files(), before + 1);
        session->r->stop();
        QTRY_VERIFY(session->r->status() != IRSession::Started);
        // The statement never came to its end, so the file is removed because R ended and not
        // because the code was done.
        QCOMPARE(files(), before);
    }

    void stopEndsR()
    {
        const auto session = startedSession();
        session->r->stop();
        QTRY_COMPARE_WITH_TIMEOUT(session->r->status(), RManager::Stopped, startTimeout);
        // A stop that was asked for is reported as a normal end, unlike the crash in
        // killedWhileBusy().
        QVERIFY(session->console.contains(QStringLiteral("R normally terminated\n")));
    }

    void missingRPath()
    {
        // Braces are needed: with round brackets C++ would read this line as the declaration of a
        // function.
        Session session{QString()};
        session.r->start();
        QVERIFY(session.errors.contains(
            QStringLiteral("R is not defined - Set the path to R in the options screen...")));
        // An empty path is reported at once and launches nothing, yet the status stays at Starting
        // and does not become Error. A path that leads nowhere, as below, does end in Error.
        QCOMPARE(session.r->status(), RManager::Starting);

        Session missing(QStringLiteral("/nonexistent/bin/R"));
        missing.r->start();
        QTRY_COMPARE(missing.r->status(), RManager::Error);
        QCOMPARE(missing.r->errorText(), QStringLiteral("Failed to start"));
        QVERIFY(missing.errors.contains(QStringLiteral(
            "R could not be started from /nonexistent/bin/R. Set the path to R in the options.")));
        // A new path launches R at once.
        missing.r->setRPath(QStringLiteral(R_EXECUTABLE));
        QTRY_VERIFY_WITH_TIMEOUT(missing.r->isReady(), startTimeout);
    }

    void newPathWhileBusy()
    {
        const auto session = startedSession();
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("R"));
        // The link leads to the same R but is a different path, so setRPath() has a reason to
        // replace the running process.
        QVERIFY(QFile::link(QStringLiteral(R_EXECUTABLE), other));
        session->r->execute(QStringLiteral("Sys.sleep(60)"), QStringLiteral("[test]"));
        QVERIFY(session->r->isBusy());
        session->r->setRPath(other);
        // The sleep outlasts this wait, so R can only be ready because the busy process was given
        // up and a new one started.
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QCOMPARE(session->value(QStringLiteral("1 + 1")), QStringLiteral("2"));
    }

    void notR()
    {
        // A program that refuses R's arguments ends at once and says why.
        Session cat(QStringLiteral("/bin/cat"));
        cat.r->start();
        QTRY_VERIFY_WITH_TIMEOUT(cat.console.contains(QStringLiteral("R normally terminated")),
                                 startTimeout);
        QVERIFY(cat.errors.contains(QStringLiteral("unrecognized option")));
        // The program ended without ever answering, so the message names its path to point at a
        // wrong setting.
        QVERIFY(cat.errors.contains(QStringLiteral("The program at /bin/cat ended before it "
                                                   "answered as R does.")));
        // Gone; the prelude, written as it launched, may have met its closed
        // input first ("Input Error").
        QVERIFY(cat.r->status() == RManager::Stopped ||
                (cat.r->status() == RManager::Error && cat.r->errorText() == "Input Error"));

        // One that runs but never answers like R is named in the console.
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("R"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script drops the arguments it is given, so cat does not refuse them; it stays up and
        // only sends back what it reads. With exec, cat replaces the shell, and stopping the
        // process stops cat itself.
        script.write("#!/bin/sh\nexec cat\n");
        // Closing writes out the buffered text and releases the file, which could not be run while
        // it is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Session silent(fake);
        // Set before start() and kept short, so the test does not wait for the usual limit.
        silent.r->setAnswerTimeout(300);
        silent.r->start();
        // Started says only that the process runs. It becomes ready only after it has answered
        // like R, which this one never does.
        QTRY_COMPARE(silent.r->status(), RManager::Started);
        QTRY_VERIFY_WITH_TIMEOUT(silent.errors.contains(QStringLiteral("R does not answer")),
                                 startTimeout);
        QVERIFY(!silent.r->isReady());
        QVERIFY(silent.newErrors > 0);
        silent.r->stop();
        QTRY_VERIFY(silent.r->status() != RManager::Started);
    }

    void killedWhileBusy()
    {
        const auto session = startedSession();
        session->r->execute(QStringLiteral("Sys.sleep(60)"), QStringLiteral("[test]"));
        // Kills every direct child of the test program, which includes the shared R of
        // preludeMessages() if it is still up. Tests run in the order they are declared, so keep
        // this one behind all tests that use m_shared. The call returns once pkill is done, but
        // the end of R is noticed later through events.
        QProcess::execute(QStringLiteral("pkill"),
                          {QStringLiteral("-KILL"), QStringLiteral("-P"),
                           QString::number(QCoreApplication::applicationPid())});
        QTRY_COMPARE_WITH_TIMEOUT(session->r->status(), RManager::Error, startTimeout);
        QCOMPARE(session->r->errorText(), QStringLiteral("Crashed"));
        QVERIFY(session->console.contains(QStringLiteral("R crashed\n")));
        // After a crash R is not started again by itself; launch() brings up a new process, which
        // must take statements as usual.
        session->r->launch();
        QTRY_VERIFY_WITH_TIMEOUT(session->r->isReady(), startTimeout);
        QCOMPARE(session->value(QStringLiteral("1 + 1")), QStringLiteral("2"));
    }
};

ORVO_TEST_MAIN(TestRManager)
#include "tst_rmanager.moc"

/*
 * Runs the ORVO executable as a child process and judges it by its exit status, its messages and
 * the files it leaves; only the command line parser is called directly. Most tests write a small
 * program package into a temporary folder, run it through orvo() with a file of answers, and then
 * look into "<output>/<package name>" for run.json, run.log and the reports. Tests that must act
 * during a run use startOrvo() instead and wait for a sign that R or the compile is under way. The
 * temporary folder is shared by all tests of the class, so package and output names are either
 * kept apart or reused on purpose.
 */
#include "CommandLine.h"
#include "ProcessesNaming.h"
#include "ScriptProgram.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

// Programs run with no window: the demo programs with the real R and LaTeX
// (found as a first start finds them), and every way such a run can fail.
class TestUnattended : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // How a finished run ended. The status is the exit code, or -1 when the process crashed or was
    // killed by a signal, which matches none of the statuses the tests expect.
    struct Run
    {
        int status;
        QString messages;
    };
    // Runs ORVO to its end and blocks meanwhile, for up to three minutes. Use startOrvo() where
    // the test has to act while the run is going on.
    Run orvo(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With neither a platform plugin chosen nor a display named, a run that needed a window
        // would fail here, even when the tests themselves are run with one of them set.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        // Inserted last, so that a test's own values replace those of the system, as TMPDIR does
        // in preludeCannotBeWritten().
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORVO), arguments);
        process.waitForFinished(180000);
        // Standard error comes first and standard output after it. The order of lines can
        // therefore be compared within one stream, but not between the two.
        return {
            process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput())};
    }
    // Writes the JSON into a new file and returns its path for --answers. The counter gives each
    // call its own name (answers1.json, answers2.json), so a later call never changes a file an
    // earlier run was given. The file is flushed and closed when the function returns.
    QString answers(const QByteArray &json)
    {
        static int count = 0;
        const QString path = m_dir.filePath(QStringLiteral("answers%1.json").arg(++count));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(json);
        return path;
    }

    // A program whose script says where it runs, then waits: the file
    // "<output>/<name>/r.pid" holds R's process id once R runs the script.
    QString waitingProgram(const QString &name)
    {
        // The process id is written under a temporary name and then renamed, so r.pid appears only
        // once it is complete and a reader never sees half a number. The sleep is far longer than
        // the tests need and also bounds how long a forgotten R can live.
        const QString package = m_dir.filePath(name + ".kel");
        writeScriptProgram(package, "writeLines(as.character(Sys.getpid()), 'r.pid.tmp')\n"
                                    "file.rename('r.pid.tmp', 'r.pid')\nSys.sleep(120)\n");
        return package;
    }
    // Gives 0 as long as the file is missing, so callers poll until the result is above 0. A file
    // left by an earlier run in the same folder would be read as well, so each run that is waited
    // for needs a folder without one.
    static qint64 rProcessOf(const QString &outputFolder, const QString &name)
    {
        QFile pid(outputFolder + "/" + name + "/r.pid");
        return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toLongLong() : 0;
    }
    // Starts ORVO and returns at once. The caller owns the process and has to wait for it. Both
    // streams are merged, so readAll() gives every message, and an environment set on the process
    // beforehand is kept.
    void startOrvo(QProcess &process, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(ORVO), arguments);
    }
    // A missing or unreadable record gives an empty object, whose exitStatus reads as 0. A check
    // for success therefore has to use toInt(-1), or no record at all would pass for a good one.
    static QJsonObject record(const QString &folder)
    {
        QFile file(folder + "/run.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // What the script of a program made with writeScriptProgram printed in
    // its last run.
    bool scriptRan(const QString &program)
    {
        // Looks only into the "out" folder, so it serves runs given that folder. A log that is
        // missing counts as a script that did not run.
        QFile log(m_dir.filePath("out/" + program + "/run.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("the script ran");
    }

private slots:
    // Each row is a command line, the mode it must parse to and the exact error text. An invalid
    // combination gives the Error mode rather than a guess at which option was meant.
    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("window") << QStringList{"p.kel"} << int(CommandLine::Window) << "";
        QTest::newRow("run") << QStringList{"--run", "p.kel", "--answers", "a.json", "--keep-going"}
                             << int(CommandLine::Run) << "";
        // Asking for help is enough by itself: the missing answers or an otherwise complete run do
        // not matter.
        QTest::newRow("help wins")
            << QStringList{"--run", "p.kel", "--help"} << int(CommandLine::Help) << "";
        QTest::newRow("run without answers")
            << QStringList{"--run", "p.kel"} << int(CommandLine::Run) << "";
        QTest::newRow("answers without run")
            << QStringList{"p.kel", "--answers", "a.json"} << int(CommandLine::Error)
            << "--answers, --output, --keep-going and --formats go with --run";
        // Given out of order on purpose: commandLines() expects the formats back as pdf, docx,
        // html, whatever order they were typed in.
        QTest::newRow("formats") << QStringList{"--run", "p.kel", "--formats", "docx,pdf,html"}
                                 << int(CommandLine::Run) << "";
        // The message names only the format that is not known, not the whole list that was given.
        QTest::newRow("unknown format")
            << QStringList{"--run", "p.kel", "--formats", "pdf,odt"} << int(CommandLine::Error)
            << "Unknown report formats \"odt\": the formats are pdf, docx, html.";
        // An option is not taken as the value of the one before it. Otherwise "--answers" would
        // become the program's name.
        QTest::newRow("missing value") << QStringList{"--run", "--answers", "a.json"}
                                       << int(CommandLine::Error) << "--run needs a value";
        QTest::newRow("record") << QStringList{"p.kel", "--record", "a.json"}
                                << int(CommandLine::Window) << "";
        QTest::newRow("record with run")
            << QStringList{"--run", "p.kel", "--answers", "a.json", "--record", "b.json"}
            << int(CommandLine::Error) << "--record goes with a window run";
        QTest::newRow("unknown") << QStringList{"--fast"} << int(CommandLine::Error)
                                 << "unknown option --fast";
        QTest::newRow("two programs") << QStringList{"--run", "p.kel", "q.kel"}
                                      << int(CommandLine::Error) << "one program at a time";
        // Folders count on both sides of --summary, and their order is kept: "a" and "b".
        QTest::newRow("summary") << QStringList{"a", "--summary", "b", "--json"}
                                 << int(CommandLine::Summary) << "";
        QTest::newRow("summary without folders")
            << QStringList{"--summary"} << int(CommandLine::Error)
            << "--summary needs the folders of the runs";
        QTest::newRow("summary and run")
            << QStringList{"--summary", "--run", "p.kel"} << int(CommandLine::Error)
            << "--run and --summary are one each";
        QTest::newRow("summary with answers")
            << QStringList{"--summary", "a", "--answers", "a.json"} << int(CommandLine::Error)
            << "--summary reads run records only";
        QTest::newRow("dev") << QStringList{"--dev", "f", "--record", "a.json"}
                             << int(CommandLine::Window) << "";
        QTest::newRow("dev without folder")
            << QStringList{"--dev"} << int(CommandLine::Error) << "--dev needs a value";
        // A folder given with --dev counts as the program, so a package beside it makes two.
        QTest::newRow("dev and a package") << QStringList{"p.kel", "--dev", "f"}
                                           << int(CommandLine::Error) << "one program at a time";
        QTest::newRow("dev with run") << QStringList{"--run", "p.kel", "--dev", "f"}
                                      << int(CommandLine::Error) << "--dev goes with a window run";
        QTest::newRow("json without summary")
            << QStringList{"p.kel", "--json"} << int(CommandLine::Error)
            << "--json goes with --summary";
    }
    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(int(line.mode), mode);
        QCOMPARE(line.error, error);
        // The one row that parses to Summary names the folders a and b, so the expected list can
        // stand here instead of in a column.
        if (mode == CommandLine::Summary)
            QCOMPARE(line.folders, (QStringList{"a", "b"}));
        // The development folder is kept apart from the package, and only one of the two is ever
        // filled.
        if (mode == CommandLine::Window && arguments.contains("--dev")) {
            QCOMPARE(line.devFolder, QStringLiteral("f"));
            QVERIFY(line.package.isEmpty());
        }
        if (arguments.contains("--formats") && mode == CommandLine::Run)
            QCOMPARE(*line.formats, (QStringList{"pdf", "docx", "html"}));
    }

    void helpAndVersion()
    {
        QCOMPARE(orvo({"--version"}).messages.trimmed(), QStringLiteral("ORVO " ORVO_VERSION));
        const Run help = orvo({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.messages.contains("--run PROGRAM"));
        // --run without its value is an error in the command line itself, and such errors end with
        // status 2.
        QCOMPARE(orvo({"--run"}).status, 2);
    }

    // The forms demo filled from answers, its script run, to its end.
    void formsDemo()
    {
        // The answers cover several kinds of value: a number, a check mark, a list of variables, a
        // date and choices. Widgets that are not named keep what the form gives them.
        const Run run = orvo({"--run", FORMS_PACKAGE, "--output", m_dir.filePath("out"),
                              "--answers", answers(R"({"study.pgui": {"age": 30, "agree": true,
                                 "variables": ["mpg", "wt", "hp"], "start": "2026-03-01",
                                 "method": "lm", "tail": "less"}})")});
        QVERIFY2(run.status == 0, qPrintable(run.messages));
        // One line a step, before what the step says; nothing from Qt.
        const QStringList lines = run.messages.split('\n', Qt::SkipEmptyParts);
        QVERIFY(lines.first().startsWith("Starting R: "));
        // indexOf() on the list looks for a whole line and gives -1 when there is none. The first
        // check rules that out for the step. If the "submitted" line were missing, its -1 would
        // make the comparison fail too.
        QVERIFY2(lines.indexOf("Step: Your study") >= 0 &&
                     lines.indexOf("Step: Your study") <
                         lines.indexOf("Form study.pgui: submitted"),
                 qPrintable(run.messages));
        QCOMPARE(lines.last(), QStringLiteral("The program reached its end."));
        // Qt's platform plugins without a screen print a warning with this word when a window is
        // sized. It must not reach the user's messages.
        QVERIFY2(!run.messages.contains("propagateSizeHints"), qPrintable(run.messages));
    }

    // The exit status tells the kinds of failure apart: 3 for a program that cannot be opened, 4
    // for answers that are missing or do not fit, 5 for a form that refuses to be submitted, and 6
    // for an R error in a script.
    void failures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Only the check mark is answered, so the age stays at its default, which the form's
        // condition rejects. The next row is the reverse: a good age and the box left unchecked.
        QTest::newRow("a condition does not hold")
            << FORMS_PACKAGE << QByteArray(R"({"study.pgui": {"agree": true}})") << 5
            << "Form study.pgui, widget age: Incorrect value.";
        QTest::newRow("validation")
            << FORMS_PACKAGE << QByteArray(R"({"study.pgui": {"age": 30}})") << 5
            << "Form study.pgui, widget agree: Please check this field";
        QTest::newRow("no answers for the form") << FORMS_PACKAGE << QByteArray("{}") << 4
                                                 << "No answers for form study.pgui (visit 1).";
        // An answer its widget cannot take as it is fails the run.
        const QList<QPair<QByteArray, QString>> unfit{
            {R"("nope": 1)", "widget nope: the form has no such widget"},
            {R"("age": {"x": 1})", "widget age: an object is not a number"},
            {R"("age": 30.5)", "widget age: "},
            {R"("method": "nope")", "widget method: "},
            {R"("start": "2026-02-30")", "widget start: "},
            {R"("agree": "no")", "widget agree: "},
            {R"("confidence": 120)", "widget confidence: "},
            {R"("variables": ["mpg", "nope"])", "widget variables: "}};
        // Each pair becomes a row named after its answer, which is wrapped into the map for
        // study.pgui: "age": 30.5 is sent as {"study.pgui": {"age": 30.5}}. Where the expected
        // text ends after the widget's name, only the widget is fixed and the reason is free to
        // change.
        for (const auto &[answer, why] : unfit)
            QTest::newRow(answer.constData())
                << FORMS_PACKAGE << QByteArray(R"({"study.pgui": {)" + answer + "}}") << 4
                << "Form study.pgui, " + why;
        // The demo contains a script that fails on purpose. Without --keep-going that ends the
        // run, while keepGoing() below shows the same program passing.
        QTest::newRow("an R error in a script")
            << DEMO_PACKAGE << QByteArray("{}") << 6 << "R reported an error in a script.";
        QTest::newRow("no program") << m_dir.filePath("missing.kel") << QByteArray("{}") << 3 << "";
        // The form's map is there, but wrapped in an array. That is refused as a whole instead of
        // being searched for something usable.
        QTest::newRow("answers not an object")
            << FORMS_PACKAGE << QByteArray("[{\"study.pgui\": {}}]") << 4
            << "the file holds a JSON array or value, not an object of forms";
    }
    void failures()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, json);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The answers file is written before ORVO starts. All rows share the "out" folder, which
        // works because orvo() returns only after the run has ended or its wait has run out.
        const Run run =
            orvo({"--run", program, "--output", m_dir.filePath("out"), "--answers", answers(json)});
        QVERIFY2(run.status == status, qPrintable(run.messages));
        QVERIFY2(run.messages.contains(message), qPrintable(run.messages));
    }

    // A step that fails the run is its last: the next step is neither
    // announced nor run, and what R said of the failure is told after the
    // step's own line (R's two pipes are read apart: R's words may come
    // after ORVO's verdict).
    void failedStepIsTheLast()
    {
        const QString program = m_dir.filePath("twoscripts.kel");
        // Two scripts in a row, the first of which fails. The second would leave a file behind, so
        // the test can tell that it did not run as well as that it was not announced.
        QVERIFY(writeProgram(
            program, R"(
              {"id": "first", "name": "One", "type": "rscript", "nextStep": "second",
               "data": {"file": "one.R"}},
              {"id": "second", "name": "Two", "type": "rscript", "nextStep": "end",
               "data": {"file": "two.R"}},
              {"id": "end", "name": "End", "type": "end"})",
            {{"one.R", "stop('one failed')\n"}, {"two.R", "writeLines('ran', 'two.txt')\n"}}));
        const Run run = orvo({"--run", program, "--output", m_dir.filePath("out")});
        QVERIFY2(run.status == 6, qPrintable(run.messages));
        const int one = run.messages.indexOf("Step: One");
        const int error = run.messages.indexOf("one failed");
        const int end = run.messages.indexOf("R reported an error in a script.");
        // Missing text gives -1, so one < error and one < end also prove that both messages are
        // there. The order between R's words and the verdict is deliberately left open.
        QVERIFY2(one >= 0 && one < error && one < end, qPrintable(run.messages));
        QVERIFY2(!run.messages.contains("Step: Two"), qPrintable(run.messages));
        // R runs in "<output>/<package name>", so this is where the second script's relative file
        // name would have ended up.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("out/twoscripts/two.txt")));
    }

    // R packages the program's scripts use are looked for before it starts.
    void missingPackages()
    {
        const QString missing = m_dir.filePath("missing.kel");
        // The library() call sits behind if (FALSE) and never runs, so only a look through the
        // script's text can find the package. It also lets the script succeed later, when the
        // missing package is allowed.
        QVERIFY(writeScriptProgram(missing, "if (FALSE) library(orvoNoSuchPackage)\n"
                                            "cat('the script ran\\n')\n"));
        const QStringList arguments{"--run",     missing,      "--output", m_dir.filePath("out"),
                                    "--answers", answers("{}")};
        Run run = orvo(arguments);
        QVERIFY2(run.status == 9, qPrintable(run.messages));
        QVERIFY2(run.messages.contains("R lacks packages the program uses: orvoNoSuchPackage. "
                                       "Install them in R with: "
                                       "install.packages(\"orvoNoSuchPackage\")"),
                 qPrintable(run.messages));
        // The exit status alone would not show that the check comes before the script: nothing of
        // the script may be in the log.
        QVERIFY(!scriptRan("missing"));

        // The same command with one option more: the missing package no longer stops the run, and
        // the script reaches its end.
        run = orvo(arguments + QStringList{"--keep-going"});
        QVERIFY2(run.status == 0, qPrintable(run.messages));
        QVERIFY(scriptRan("missing"));

        // The other side of the check: a package that is installed must not be reported. It needs
        // readxl in the R that the tests use.
        const QString installed = m_dir.filePath("installed.kel");
        QVERIFY(writeScriptProgram(installed, "library(readxl)\ncat('the script ran\\n')\n"));
        run = orvo(
            {"--run", installed, "--output", m_dir.filePath("out"), "--answers", answers("{}")});
        QVERIFY2(run.status == 0, qPrintable(run.messages));
        QVERIFY(scriptRan("installed"));
    }

    // A report that does not compile, and R that goes away in a script.
    void reportAndR_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Two backslashes in the JSON are one in the text, so LaTeX meets an unknown command. "l."
        // is how TeX begins the line that says where an error is, so its presence shows that the
        // compiler's own words were passed on.
        QTest::newRow("report") << QByteArray("x <- 1\n")
                                << QByteArray(R"("text": "\\undefinedcommand")") << 7 << "l.";
        // The raw string has the delimiter x because the R code contains a closing bracket
        // followed by a quote, which would end a plain one too early. The error is reported with
        // the report and the field's place in it, and counts as an R error (6), not as a failed
        // compile (7).
        QTest::newRow("R field") << QByteArray("x <- 1\n")
                                 << QByteArray(R"x("textType": "R", "text": "stop('no table')")x")
                                 << 6 << "Report report.prep, field element 1: no table";
        // The script quits R itself. The run has to notice that R is gone and end with 8, instead
        // of waiting for an answer.
        QTest::newRow("R stopped")
            << QByteArray("q('no')\n") << QByteArray(R"("text": "fine")") << 8 << "R stopped";
    }
    void reportAndR()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, element);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The rows write the same package one after another and use the same output folder, so
        // each run's record takes the place of the one before.
        const QString package = m_dir.filePath("report.kel");
        // The row's element is set into the data of the report's only text element. The script
        // runs first and the report follows, so a row can fail in either step.
        QVERIFY(writeProgram(package, R"(
                  {"id": "first", "name": "Run", "type": "rscript", "nextStep": "report",
                   "data": {"file": "script.R"}},
                  {"id": "report", "name": "Report", "type": "report", "nextStep": "end",
                   "data": {"file": "report.prep"}},
                  {"id": "end", "name": "End", "type": "end"})",
                             {{"script.R", script},
                              {"report.prep", R"({"filename": "r.pdf", "elements": [
                                   {"type": "text", "data": {)" +
                                                  element + "}}]}"}}));
        const Run run = orvo({"--run", package, "--output", m_dir.filePath("out")});
        QVERIFY2(run.status == status, qPrintable(run.messages));
        QVERIFY2(run.messages.contains(message), qPrintable(run.messages));
        // The record has to carry the status the process ended with, for failed runs as well. No
        // row expects 0, so a missing record cannot pass here.
        QCOMPARE(record(m_dir.filePath("out/report")).value("exitStatus").toInt(), status);
    }

    // A form the program comes back to takes the next map of answers on
    // every visit, and a visit with none left fails the run.
    void loop_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The form's name maps to a list here, one map for each visit, instead of to a single map
        // as in the other tests.
        QTest::newRow("three visits")
            << QByteArray(R"({"f.pgui": [{"n": "1"}, {"n": "2"}, {"n": "3"}]})") << 0
            << "R received 1 2 3";
        // The first two visits leave one and then two values in seen, so the condition is false
        // both times and leads back to the form. The third visit finds the list used up and fails
        // with status 4.
        QTest::newRow("two for three") << QByteArray(R"({"f.pgui": [{"n": "1"}, {"n": "2"}]})") << 4
                                       << "No answers for form f.pgui (visit 3).";
    }
    void loop()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString package = m_dir.filePath("loop.kel");
        // The form hands R the variable n, named after its widget. keep.R appends it to seen,
        // which lasts from step to step because all scripts run in one R session. The condition
        // goes back to "first" until seen holds three values, and done.R then prints them.
        QVERIFY(writeProgram(package, R"(
                  {"id": "first", "name": "Form", "type": "gui", "nextStep": "keep",
                   "data": {"file": "f.pgui"}},
                  {"id": "keep", "name": "Keep", "type": "rscript", "nextStep": "again",
                   "data": {"file": "keep.R"}},
                  {"id": "again", "type": "condition", "nextStep": "done",
                   "data": {"r": "length(seen) >= 3", "nextStepOnFalse": "first"}},
                  {"id": "done", "name": "Done", "type": "rscript", "nextStep": "end",
                   "data": {"file": "done.R"}},
                  {"id": "end", "name": "End", "type": "end"})",
                             {{"f.pgui", R"({"widgets": [{"id": "n", "type": "text",
                                                          "data": {"label": "N"}}]})"},
                              {"keep.R", "if (!exists('seen')) seen <- c(); seen <- c(seen, n)\n"},
                              // One write, so that no line of ORVO's comes between
                              // its pieces.
                              {"done.R", "message(paste('R received', paste(seen, collapse = "
                                         "' ')))\n"}}));
        const Run run =
            orvo({"--run", package, "--output", m_dir.filePath("out"), "--answers", answers(json)});
        QVERIFY2(run.status == status, qPrintable(run.messages));
        // R's error text comes in as many pieces as R wrote it in.
        QVERIFY2(run.messages.simplified().contains(message), qPrintable(run.messages));
    }

    // An "R" that starts and never answers: the run ends when the wait for
    // R runs out.
    void rNeverAnswers()
    {
        // Stands in for R: it starts without an error but never says a word. With exec the sleep
        // takes the place of the shell, so ending the process ends the sleep too and leaves no
        // child behind.
        const QString fake = m_dir.filePath("silent-R");
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 600\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        // The started ORVO inherits XDG_CONFIG_HOME from the tests and reads its settings below
        // it, so this file decides which R it uses. The variable has to be set for the path to
        // make sense.
        const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Kelgard/ORVO.conf";
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nrpath=" + fake.toUtf8() + "\n");
        file.close();
        const QString program = m_dir.filePath("silent.kel");
        QVERIFY(writeScriptProgram(program, "x <- 1\n"));
        const Run run = orvo({"--run", program, "--output", m_dir.filePath("out")});
        // Removed before the first check: a failed check returns at once, and the silent R would
        // then stay configured for the tests that follow.
        QFile::remove(settings);
        QVERIFY2(run.status == 8, qPrintable(run.messages));
        // The message names the path, so a user can see which R was tried.
        QVERIFY2(run.messages.contains("R does not answer: " + fake), qPrintable(run.messages));
    }

    // What a scheduler sends at its time limit, and Ctrl+C: R ends, the
    // record says how the run ended, and the exit status is the shell's.
    void stopSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        // A shell reports a program ended by a signal as 128 plus the signal's number: 128 + 15 =
        // 143 for SIGTERM and 128 + 2 = 130 for SIGINT.
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }
    void stopSignals()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        // A folder for each signal. In a shared one, the second row would find the first row's
        // r.pid and send its signal before R had started.
        const QString output = m_dir.filePath(QStringLiteral("signal%1").arg(signal));
        QProcess run;
        startOrvo(run, {"--run", waitingProgram("waits"), "--output", output, "--answers",
                        answers("{}")});
        // The signal must hit a run whose script is already under way. R may take a while to
        // start, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(rProcessOf(output, "waits") > 0, 60000);
        const qint64 r = rProcessOf(output, "waits");
        QCOMPARE(::kill(pid_t(run.processId()), signal), 0);
        QVERIFY(run.waitForFinished(30000));
        // ORVO has to catch the signal and leave by itself. Dying from it would be reported as a
        // crash, without the chance to end R or write the record.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == status, run.readAll().constData());
        QCOMPARE(record(output + "/waits").value("exitStatus").toInt(), status);
        // On Linux a process has its folder in /proc for as long as it exists. R may end a moment
        // after ORVO, so its absence is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(r)), 10000);
    }

    // A scheduler's stop ends a compile the run waits for, pdflatex with it.
    void stopEndsTheCompile()
    {
        // A temporary folder used by this run alone, so that a process that names it can only
        // belong to this run. It has to exist before ORVO starts.
        const QString temporary = m_dir.filePath("looptmp");
        QVERIFY(QDir().mkpath(temporary));
        const QString program = m_dir.filePath("loops.kel");
        // The text defines a macro that expands to itself and then calls it. TeX goes on expanding
        // for ever, without an error and without using more memory, so the compile is certain to
        // be still running when the signal comes.
        QVERIFY(writeProgram(program, R"(
              {"id": "first", "name": "Report", "type": "report", "nextStep": "end",
               "data": {"file": "loops.prep"}},
              {"id": "end", "name": "End", "type": "end"})",
                             {{"loops.prep", R"({"toc": false, "elements": [{"type": "text",
                                 "data": {"text": "\\def\\a{\\a}\\a"}}]})"}}));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set before startOrvo(), which leaves the environment as it is.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        run.setProcessEnvironment(environment);
        startOrvo(run, {"--run", program, "--output", m_dir.filePath("out")});
        // A process that names the folder shows that the run has begun to work in it. A signal
        // sent earlier could arrive before there is a compile to end.
        QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(temporary).isEmpty(), 60000);
        QCOMPARE(::kill(pid_t(run.processId()), SIGTERM), 0);
        QVERIFY(run.waitForFinished(30000));
        QVERIFY2(run.exitCode() == 143, run.readAll().constData());
        // ORVO's own end is not enough: whatever it started must be gone as well, or an endless
        // pdflatex would go on using a processor.
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(temporary).isEmpty(), 10000);
    }

    // One run at a time writes into an output folder; a run killed outright
    // leaves it free.
    void oneRunPerFolder()
    {
        const QString output = m_dir.filePath("shared");
        const QString waits = waitingProgram("busy");
        // The same arguments serve all three runs. The package they name is rewritten before the
        // third.
        const QStringList arguments{"--run", waits, "--output", output, "--answers", answers("{}")};
        QProcess first;
        startOrvo(first, arguments);
        // Once R runs the script, the first run surely holds the folder, so the second is bound to
        // meet it.
        QTRY_VERIFY_WITH_TIMEOUT(rProcessOf(output, "busy") > 0, 60000);
        const Run second = orvo(arguments);
        QCOMPARE(second.status, 10);
        QVERIFY2(second.messages.contains("Another run is writing into"),
                 qPrintable(second.messages));
        // The first run is not finished and the second was turned away, so neither may have left a
        // record. One here would mean that the refused run had written into the folder all the
        // same.
        QVERIFY(!QFileInfo::exists(output + "/busy/run.json"));

        // SIGKILL gives ORVO no chance to tidy up or to end its R. That R is therefore killed by
        // its process id next, or it would sleep on in the shared folder.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        ::kill(pid_t(rProcessOf(output, "busy")), SIGKILL);
        // The path is that of the waiting program, so the arguments now start a script that ends
        // at once. The killed run's leftovers are still in the folder when the third run begins.
        const QString quick = m_dir.filePath("busy.kel");
        QVERIFY(writeScriptProgram(quick, "cat('the script ran\\n')\n"));
        const Run third = orvo(arguments);
        QVERIFY2(third.status == 0, qPrintable(third.messages));
        // After a run that ended normally, the lock file is gone too.
        QVERIFY(!QFileInfo::exists(output + "/busy/.orvo-run.lock"));
    }

    // A full disk: the run fails, and the last good record stays as it was.
    void fullDisk()
    {
        // The output folder is a small disk of its own, which can be filled without touching the
        // real one. Where such a disk cannot be had, whyNot() gives the reason and the test is
        // skipped.
        const SmallDisk disk(m_dir.filePath("small"), 512);
        if (!disk.whyNot().isEmpty())
            QSKIP(qPrintable(disk.whyNot()));
        const QString program = m_dir.filePath("disk.kel");
        QVERIFY(writeScriptProgram(program, "cat('the script ran\\n')\n"));
        const QStringList arguments{"--run",     program,      "--output", m_dir.filePath("small"),
                                    "--answers", answers("{}")};
        // A first run with room to spare leaves the good record that the second must not damage.
        Run run = orvo(arguments);
        QVERIFY2(run.status == 0, qPrintable(run.messages));
        const QJsonObject good = record(m_dir.filePath("small/disk"));
        QCOMPARE(good.value("exitStatus").toInt(-1), 0);

        // The disk is filled only now, so the second run finds the program's folder in place and
        // fails when it writes.
        QVERIFY(disk.fill());
        run = orvo(arguments);
        QVERIFY2(run.status == 10, qPrintable(run.messages));
        QVERIFY2(run.messages.contains("Cannot write"), qPrintable(run.messages));
        // The whole object is compared, not just the status: a record cut short or half replaced
        // would show here.
        QCOMPARE(record(m_dir.filePath("small/disk")), good);
        // No partly written file may stay behind. The list is sorted by name and leaves out hidden
        // files, so it has exactly these two entries.
        const QStringList left = QDir(m_dir.filePath("small/disk")).entryList(QDir::Files);
        QCOMPARE(left, (QStringList{"run.json", "run.log"}));
    }

    // A temporary folder with room for the program but not for R's prelude
    // ends the run with the reason, instead of waiting for an R that can
    // never be set up.
    void preludeCannotBeWritten()
    {
        // Small enough that the prelude does not fit, yet the program can still be unpacked. If
        // either grows or shrinks much, this number has to be looked at again, or the run may fail
        // at another point or not at all.
        const SmallDisk disk(m_dir.filePath("tmp"), 20);
        if (!disk.whyNot().isEmpty())
            QSKIP(qPrintable(disk.whyNot()));
        const QString program = m_dir.filePath("prelude.kel");
        QVERIFY(writeScriptProgram(program, "cat('the script ran\\n')\n"));
        // Holds TMPDIR only. orvo() lays it over the system's environment, so PATH and the rest
        // stay as they are.
        QProcessEnvironment temporary;
        temporary.insert(QStringLiteral("TMPDIR"), m_dir.filePath("tmp"));
        const Run run = orvo({"--run", program, "--output", m_dir.filePath("out")}, temporary);
        // The same status as for an R that stops or never answers: in each case there is no R to
        // work with. The message has to tell them apart.
        QVERIFY2(run.status == 8, qPrintable(run.messages));
        QVERIFY2(run.messages.contains("Couldn't initialize ORVO in R: the prelude could not be "
                                       "written to " +
                                       m_dir.filePath("tmp")),
                 qPrintable(run.messages));
        QVERIFY(!scriptRan("prelude"));
    }

    // Text is drawn with outline fonts at every size: bitmap fonts blur, are
    // read back wrong, and are made on a new user's first report.
    static bool outlineFontsOnly(const QString &pdf)
    {
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {pdf});
        // A pdffonts that is not installed, hangs or cannot read the file counts as a failure, not
        // as a PDF without bitmap fonts.
        if (!fonts.waitForFinished(30000) || fonts.exitCode() != 0)
            return false;
        const QByteArray list = fonts.readAllStandardOutput();
        // pdffonts lists bitmap fonts made by TeX as Type 3. Type 1 is asked for as well, so that
        // a PDF without any fonts does not pass.
        return list.contains("Type 1") && !list.contains("Type 3");
    }
    void outlineFonts()
    {
        // At 12 points and with a section heading, the report needs sizes other than those of a
        // default document, which is where a font without outlines would show.
        const QString package = m_dir.filePath("twelve.kel");
        QVERIFY(writeProgram(package, R"(
                  {"id": "first", "name": "Report", "type": "report", "nextStep": "end",
                   "data": {"file": "report.prep"}},
                  {"id": "end", "name": "End", "type": "end"})",
                             {{"report.prep", R"({"filename": "r.pdf",
                                   "properties": {"fontSize": "12"}, "elements": [
                                   {"type": "title", "data": {"title": "Fitted values",
                                                               "titleStyle": "section"}},
                                   {"type": "text", "data": {"text": "The fitted model."}}]})"}}));
        const Run run = orvo({"--run", package, "--output", m_dir.filePath("out")});
        QVERIFY2(run.status == 0, qPrintable(run.messages));
        QVERIFY(outlineFontsOnly(m_dir.filePath("out/twelve/r.pdf")));
    }

    // --keep-going lets the demo's failing script pass: the report is made,
    // the same bytes in a second run, and the run is recorded.
    void keepGoing()
    {
        // The demo is run twice into two folders, and the PDFs are kept to be compared byte for
        // byte. A time stamp or a path written into the PDF would make them differ.
        QByteArray pdfs[2];
        for (int i = 0; i < 2; ++i) {
            const QString output = m_dir.filePath(QStringLiteral("demo-out%1").arg(i));
            const Run run = orvo({"--run", DEMO_PACKAGE, "--output", output, "--answers",
                                  answers("{}"), "--keep-going"});
            QVERIFY2(run.status == 0, qPrintable(run.messages));
            // Status 0 could also come from a run that left the report out, so the message about
            // it is asked for too.
            QVERIFY(run.messages.contains("Report: "));
            QFile pdf(output + "/demo/demo-report.pdf");
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            pdfs[i] = pdf.readAll();
        }
        QVERIFY(pdfs[0] == pdfs[1]);
        QVERIFY(outlineFontsOnly(m_dir.filePath("demo-out0/demo/demo-report.pdf")));

        QFile file(m_dir.filePath("demo-out0/demo/run.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(record.value("program").toObject().value("name").toString(),
                 QStringLiteral("ORVO demo"));
        // A SHA-256 sum written in hexadecimal has 64 digits.
        QCOMPARE(record.value("program").toObject().value("sha256").toString().size(), 64);
        // The default of -1 keeps a missing status from being read as success.
        QCOMPARE(record.value("exitStatus").toInt(-1), 0);
        QVERIFY(record.value("r").toString().startsWith("R version "));
        // This heading is part of what sessionInfo() prints in R, so the record holds R's full
        // text and not just its version.
        QVERIFY2(record.value("sessionInfo").toString().contains("attached base packages"),
                 qPrintable(record.value("sessionInfo").toString()));
        QStringList outputs;
        for (const QJsonValue &output : record.value("outputs").toArray())
            outputs << output.toObject().value("file").toString();
        // Both the report and a file written by the program's own script are listed as outputs.
        QVERIFY2(outputs.contains("demo-report.pdf") && outputs.contains("slopes.xlsx"),
                 qPrintable(outputs.join(',')));
        QFile log(m_dir.filePath("demo-out0/demo/run.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Going on after an error must not hide it: the run ends with 0, but the log still tells
        // of the failure.
        QVERIFY(log.readAll().contains("the demo script failed on purpose"));
    }

    // The demo's report also as Word and HTML, made by pandoc: the same
    // bytes in a second run, and listed in the record.
    void otherFormats()
    {
        // Indexed by run first and by format second: files[1][0] is the Word file of the second
        // run.
        QByteArray files[2][2];
        const QStringList suffixes{"docx", "html"};
        for (int i = 0; i < 2; ++i) {
            const QString output = m_dir.filePath(QStringLiteral("formats-out%1").arg(i));
            const Run run = orvo({"--run", DEMO_PACKAGE, "--output", output, "--answers",
                                  answers("{}"), "--keep-going", "--formats", "pdf,docx,html"});
            QVERIFY2(run.status == 0, qPrintable(run.messages));
            for (int j = 0; j < 2; ++j) {
                QFile file(output + "/demo/demo-report." + suffixes.at(j));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                files[i][j] = file.readAll();
            }
        }
        // The Word file is a zip archive, whose entries carry times of their own. Equal bytes mean
        // that those do not depend on when the run was made.
        QVERIFY(files[0][0] == files[1][0]);
        QVERIFY(files[0][1] == files[1][1]);
        QStringList outputs;
        for (const QJsonValue &output :
             record(m_dir.filePath("formats-out0/demo")).value("outputs").toArray()) {
            outputs << output.toObject().value("file").toString();
            // Each output is listed with its checksum, again 64 hexadecimal digits.
            QCOMPARE(output.toObject().value("sha256").toString().size(), 64);
        }
        // The PDF is looked for along with the two other formats, since all three were asked for.
        for (const char *name : {"demo-report.pdf", "demo-report.docx", "demo-report.html"})
            QVERIFY2(outputs.contains(name), qPrintable(outputs.join(',')));

        // A Python script opens both files and prints what it found as JSON, so the checks below
        // are about the content a reader sees and not about the markup.
        QProcess reader;
        reader.start(PYTHON3,
                     {REPORT_FORMATS_SCRIPT, m_dir.filePath("formats-out0/demo/demo-report.docx"),
                      m_dir.filePath("formats-out0/demo/demo-report.html")});
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        const QJsonObject word = read.value("docx").toObject();
        const QJsonObject page = read.value("html").toObject();
        // Both formats have to pass the same checks, as they are made from the same report.
        for (const QJsonObject &format : {word, page}) {
            QStringList headings;
            for (const QJsonValue &heading : format.value("headings").toArray())
                headings << heading.toString();
            QStringList cells;
            for (const QJsonValue &cell : format.value("cells").toArray())
                cells << cell.toString();
            // Numbered sections; the French heading unnumbered, its accents kept.
            for (const char *heading : {"Data", "Model", "Résumé en français"})
                QVERIFY2(headings.filter(QString::fromUtf8(heading)).size() == 1,
                         qPrintable(headings.join('|')));
            // Some heading has to contain the digit 1, which shows that section numbers were
            // carried over.
            QVERIFY2(headings.filter("1").size() >= 1, qPrintable(headings.join('|')));
            for (const char *cell : {"Cylinders", "mpg", "4", "26.66", "8", "209.21"})
                QVERIFY2(cells.contains(cell), qPrintable(cells.join('|')));
            QVERIFY(format.value("equations").toInt() >= 1);
        }
        // The chart of the title page; Word's own math for the equations.
        QCOMPARE(word.value("images").toInt(), 1);
        // The source is a data address, so the picture is inside the page and the HTML file can be
        // passed on alone.
        const QJsonArray images = page.value("images").toArray();
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.at(0).toString(), QStringLiteral("data:image/png;base64,"));
    }

    // Without pandoc the PDF is made, and the run says what is missing.
    void otherFormatsWithoutPandoc()
    {
        // Everything on the search path but pandoc.
        const QString bin = m_dir.filePath("bin-without-pandoc");
        // A folder of links stands in for the whole search path, so that R, LaTeX and the shell's
        // tools are still found and pandoc alone is missing.
        QDir().mkpath(bin);
        // The folders are taken in the order of PATH. QFile::link() does not replace a link that
        // is already there, so of two programs with one name the first is kept, just as a search
        // along PATH would find it.
        for (const QString &folder :
             QProcessEnvironment::systemEnvironment().value("PATH").split(':')) {
            for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
                if (entry.fileName() != "pandoc")
                    QFile::link(entry.absoluteFilePath(), bin + "/" + entry.fileName());
            }
        }
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The same preparation as in orvo(): no display and no chosen platform, here with the
        // reduced PATH.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert("PATH", bin);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString output = m_dir.filePath("no-pandoc");
        process.start(QStringLiteral(ORVO), {"--run", DEMO_PACKAGE, "--output", output, "--answers",
                                             answers("{}"), "--keep-going", "--formats", "html"});
        QVERIFY(process.waitForFinished(180000));
        const QString messages = QString::fromUtf8(process.readAll());
        // The status of a report that could not be made (7), although the PDF is there: a format
        // that was asked for and is missing fails the run.
        QVERIFY2(process.exitCode() == 7, qPrintable(messages));
        QVERIFY2(messages.contains("pandoc is not installed"), qPrintable(messages));
        // Only HTML was asked for, yet the PDF is made too. The missing tool costs the user the
        // other format, not the report.
        QVERIFY(QFile::exists(output + "/demo/demo-report.pdf"));
        QVERIFY(!QFile::exists(output + "/demo/demo-report.html"));
    }
};

ORVO_TEST_MAIN(TestUnattended)
#include "tst_unattended.moc"

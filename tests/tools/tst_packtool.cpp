/*
 * Runs the packer as a child process and judges it by its exit code, standard output and standard
 * error. Programs to pack or check are written into a temporary folder first, either as loose
 * files or as a ready package, so a test leaves nothing for the next one. The two table-driven
 * tests take a list of strings that writeProgramOf turns into a package: the steps first, then
 * pairs of file name and content. Expected messages carry line numbers, so the line breaks inside
 * the JSON and R texts are part of the test data.
 */
#include "ProgramPackage.h"
#include "ScriptProgram.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// What one run of the packer left behind, with both output streams kept apart, because --check
// reports on standard output while packing reports on standard error.
struct Run
{
    // -1 stands for a run that did not start, did not finish in time or crashed.
    int exitCode;
    QString out;
    QString err;
};

// Blocks until the packer ends. An empty working directory leaves the child in the test's own one.
Run pack(const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(ORVO_PACK), arguments);
    // False for a failed start as well as for a time-out. Returning destroys the QProcess, which
    // kills a child that is still running.
    if (!process.waitForFinished(60000))
        return {-1, QString(), QString()};
    // QProcess gives a meaningful exit code for a normal exit alone, so a crash is mapped to -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as empty, so a caller comparing two files must also check
// that there is something in them.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from this helper and not from the calling test: after a failed open the test is
// marked as failed but runs on.
void write(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders too, which names such as scripts/... and data/... rely on.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A small program whose second script R cannot parse at line 4.
void writeProgram(const QString &folder, const QByteArray &nextOfScript = "\"\"")
{
    // `nextOfScript` is pasted into the JSON as it is, so it must bring its own quotes: "\"c\""
    // makes step "a" go on to a step "c" that does not exist, while the default is an empty
    // string.
    write(folder + "/manifest.json", R"({"name": "p", "kelVersion": 20000, "start": "main.pseq"})");
    // No step leads to "b", which gives the warning about a step never reached, whatever
    // `nextOfScript` is.
    write(folder + "/main.pseq", R"({"start": "s", "steps": [
        {"id": "s", "type": "start", "nextStep": "a"},
        {"id": "a", "type": "rscript", "nextStep": )" +
                                     nextOfScript + R"(, "data": {"file": "ok.R"}},
        {"id": "b", "type": "rscript", "data": {"file": "scripts/bad é.R"}}]})");
    write(folder + "/ok.R", "x <- 1\n");
    write(folder + "/scripts/bad é.R", "x <- 1\ny <- 2\nz <- (3 +\n)\n");
}

// A program whose one step shows the form f.pgui: a text widget, then
// `widget` on line 3.
QStringList formProgram(const QString &widget)
{
    return {R"j(
        {"id": "first", "type": "gui", "nextStep": "end", "data": {"file": "f.pgui"}},
        {"id": "end", "type": "end"})j",
            "f.pgui",
            "{\"widgets\": [\n  {\"id\": \"a\", \"type\": \"text\"},\n  " + widget + "\n]}"};
}

// A program whose one step shows the report r.prep, `report`.
QStringList reportProgram(const QString &report)
{
    // The report text is the whole file, so its own line breaks alone decide the line numbers in
    // messages.
    return {R"j(
        {"id": "first", "type": "report", "nextStep": "end", "data": {"file": "r.prep"}},
        {"id": "end", "type": "end"})j",
            "r.prep", report};
}

// `program`: the steps after the start step (the JSON text of step objects,
// the first on line 3 of main.pseq), then its files, name and content.
bool writeProgramOf(const QString &package, const QStringList &program)
{
    // Takes the names and contents in pairs from index 1. A list of three strings gives one file,
    // a list with the steps alone gives none, and a name without content at the end is left out.
    QVector<PackageWriter::Entry> files;
    for (int i = 1; i + 1 < program.size(); i += 2)
        files.append({program.at(i), program.at(i + 1).toUtf8()});
    // The leading colons are needed: inside this namespace the plain name finds the helper that
    // writes a folder, which hides the one that writes a package.
    return ::writeProgram(package, program.first().toUtf8(), files);
}

// A program with one mistake, the first line --check prints for it, and
// whether that is an error (else a warning).
struct Mistake
{
    // Becomes the name of the data row, by which a failure is reported.
    const char *name;
    QStringList program;
    // Compared with the start of the printed line, so a row may stop before R's own wording, as
    // "choices from R" does.
    QString problem;
    // Also decides the expected exit code: 1 for an error, 0 for a warning.
    bool error;
};

// Each program must be free of further problems, since findsMistakes accepts a single message. R
// code that does not parse is an error in a value, a condition, the choices, a report field or a
// script, but a warning in onChange and onPress.
QVector<Mistake> mistakes()
{
    return {
        {"widget without id", formProgram(R"j({"type": "numeric", "data": {"label": "N"}})j"),
         "f.pgui:3: error: widget 2: no id (\"id\"): R does not get its value", true},
        {"R value",
         formProgram(
             R"j({"id": "b", "type": "text", "data": {"isR": true, "value": "paste('x'"}})j"),
         "f.pgui:3: error: widget \"b\": \"value\": R cannot parse this code: unexpected end of "
         "input",
         true},
        {"condition, on its second line",
         formProgram(R"j({"id": "b", "type": "text", "data": {"condition": "x <- 1\ny <- )"}})j"),
         "f.pgui:3: error: widget \"b\": \"condition\": R cannot parse this code: unexpected ')' "
         "(line 2 of the code)",
         true},
        {"choices from R", formProgram(R"j({"id": "b", "type": "select",
  "data": {"choicesValues": "c('a',,", "choicesTexts": "c('A')"}})j"),
         "f.pgui:4: error: widget \"b\": \"choicesValues\": R cannot parse this code", true},
        {"onChange",
         formProgram(R"j({"id": "b", "type": "checkbox", "data": {"onChange": "if x"}})j"),
         "f.pgui:3: warning: widget \"b\": \"onChange\": R cannot parse this code", false},
        {"onPress",
         formProgram(
             R"j({"id": "b", "type": "button", "data": {"onPress": "gui.hide('this', 'a'"}})j"),
         "f.pgui:3: warning: widget \"b\": \"onPress\": R cannot parse this code", false},
        {"minimum above maximum",
         formProgram(R"j({"id": "b", "type": "float", "data": {"min": "2.5", "max": 1}})j"),
         "f.pgui:3: error: widget \"b\": the minimum 2.5 lies above the maximum 1: no number is "
         "accepted",
         true},
        {"default among no choice",
         formProgram(R"j({"id": "b", "type": "radio", "data": {"value": "c",
  "choices": [{"value": "a", "text": "A"}, {"value": "b", "text": "B"}]}})j"),
         "f.pgui:3: warning: widget \"b\": the value \"c\" is none of the choices", false},
        {"ISO date",
         formProgram(R"j({"id": "b", "type": "date", "data": {"value": "2026-03-01"}})j"),
         "f.pgui:3: warning: widget \"b\": the date \"2026-03-01\" is written year first; form "
         "files write dates dd/MM/yyyy (\"01/03/2026\"), so the form shows 01/01/2000",
         false},
        {"title without style", reportProgram(R"j({"toc": false, "elements": [
  {"type": "text", "data": {"text": "Settings follow."}},
  {"type": "title", "data": {"title": "Settings"}}]})j"),
         "r.prep:3: warning: element 2: no \"titleStyle\"", false},
        {"report R field", reportProgram(R"j({"toc": false, "elements": [
  {"type": "title", "data": {"title": "Fit", "titleStyle": "section"}},
  {"type": "equation", "data": {"equationR": true,
                                "equation": "sprintf('%d', 1L"}}]})j"),
         "r.prep:4: error: element 2: \"equation\": R cannot parse this code", true},
        {"file name expression",
         reportProgram(R"j({"filename": "paste0('r' 1)", "filenameExpr": true})j"),
         "r.prep:1: error: \"filename\": R cannot parse this code: unexpected numeric constant",
         true},
        {"condition step",
         {R"j(
        {"id": "first", "type": "condition", "nextStep": "end",
         "data": {"r": "1 >", "nextStepOnFalse": "end"}},
        {"id": "end", "type": "end"})j"},
         "main.pseq:4: error: step \"first\": \"r\": R cannot parse this code",
         true},
        {"script",
         {R"j(
        {"id": "first", "type": "rscript", "data": {"file": "s.R"}})j",
          "s.R", "x <- 1\ny <- )\n"},
         "s.R:2: error: R cannot parse this script: unexpected ')'",
         true},
    };
}

// A script whose name holds double quotes, and a file it names with a space.
QStringList quotedScriptProgram()
{
    // The step escapes the quotes for JSON, while the file entry has them plain; both must come
    // out as the same name. The script mentions the data file, so a warning about an unmentioned
    // file would mean the space in its name was not handled.
    return {R"j(
        {"id": "first", "type": "rscript", "data": {"file": "scripts/g \"quoted\".R"}})j",
            "scripts/g \"quoted\".R", "x <- read.csv('data/all values.csv')\n",
            "data/all values.csv", "a\n"};
}

// The valid counterparts of several mistakes: a default that is among the choices, a leap day
// written dd/MM/yyyy, and a minimum below the maximum. The R code of value2 spans two lines and
// parses because "else" ends the first one. "x,y" selects two choices of one widget and must not
// be taken for a single unknown value.
QStringList correctForm()
{
    return formProgram(R"j({"id": "b", "type": "combobox", "data": {"value": "y",
    "choices": [{"value": "x", "text": "X"}, {"value": "y", "text": "Y"}],
    "condition": "b %in% c('x', 'y')", "onChange": "gui.hide('this', 'a')"}},
  {"id": "c", "type": "date", "data": {"value": "29/02/2024", "isR": false}},
  {"id": "d", "type": "doublenumeric", "data": {"min": "-1", "max": "1", "isR2": true,
    "value2": "if (TRUE) 1 else\n 0"}},
  {"id": "e", "type": "select", "data": {"value": "x,y",
    "choices": [{"value": "x", "text": "X"}, {"value": "y", "text": "Y"}]}})j");
}
} // namespace

// The packer, the R to use and the sample folders come in as macros from the build. Qt Test runs
// the private slots as tests and calls a slot ending in _data first to fill the table of its
// namesake.
class TestPackTool : public QObject
{
    Q_OBJECT

private slots:
    // Packs the same folder twice, under an absolute and a relative path, and expects equal bytes,
    // so neither the spelling of the path nor the time of packing may get into the package.
    void packsTheDemoDeterministically()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("a.kel");
        const QString second = dir.filePath("b.kel");
        QCOMPARE(pack({DEMO_DIR, first}).exitCode, 0);
        // Relative paths resolve against the working folder.
        QCOMPARE(pack({"demo", second}, QFileInfo(DEMO_DIR).path()).exitCode, 0);
        // Two unreadable files would compare as equal, hence this check first.
        QVERIFY(!bytesOf(first).isEmpty());
        QCOMPARE(bytesOf(first), bytesOf(second));

        const Run list = pack({"--list", first});
        QCOMPARE(list.exitCode, 0);
        QStringList names = list.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(names.contains("manifest.json"));
        // The entries must be listed in sorted order, not in the order a folder happens to return
        // them.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);

        // Reads the package through the class itself as a second opinion on --list: same names,
        // same order.
        ProgramPackage package;
        QVERIFY(package.open(first));
        QCOMPARE(package.entryNames(), names);
        QCOMPARE(package.manifest()->name(), QStringLiteral("ORVO demo"));
    }

    // --check with the real R: text and JSON, from a folder and a package.
    void checksAProgram()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("p"));
        // The broken script makes the exit code 1; the warning alone would leave it at 0.
        const Run text = pack({"--check", "--r", R_EXECUTABLE, dir.filePath("p")});
        QCOMPARE(text.exitCode, 1);
        QCOMPARE(text.out, QStringLiteral("main.pseq: warning: never reached from the start: step "
                                          "\"b\"\n"
                                          "scripts/bad é.R:4: error: R cannot parse this script: "
                                          "unexpected ')'\n"
                                          "1 error, 1 warning\n"));

        // Packing runs the same check, with the R it finds itself: it prints
        // the warnings, and the error keeps the folder unpacked.
        const QString package = dir.filePath("p.kel");
        const Run unparsed = pack({dir.filePath("p"), package});
        QCOMPARE(unparsed.exitCode, 1);
        // The complete --check output must come first on standard error, so both modes have to
        // word and order their messages alike.
        QCOMPARE(unparsed.err,
                 text.out + "Not packed: fix the errors, or pack anyway with --force.\n");
        QVERIFY(!QFile::exists(package));

        // An error: no packing without --force, and the check says so.
        writeProgram(dir.filePath("p"), "\"c\"");
        const Run refused = pack({dir.filePath("p"), package});
        QCOMPARE(refused.exitCode, 1);
        // Looks for a part of the output, because the script's parse error is reported as well.
        QVERIFY2(refused.err.contains("main.pseq: error: step \"a\": \"nextStep\" names no step "
                                      "of this sequence: \"c\""),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains("--force"));
        QVERIFY(!QFile::exists(package));
        QCOMPARE(pack({"--force", dir.filePath("p"), package}).exitCode, 0);

        // Checks the package that --force has just made: it still holds both errors, the missing
        // step "c" and the unparsed script.
        const Run json = pack({"--check", "--json", "--r", R_EXECUTABLE, package});
        QCOMPARE(json.exitCode, 1);
        const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(report.value("errors").toInt(), 2);
        const QJsonArray problems = report.value("problems").toArray();
        // The order of the problems is left open. The name must survive as UTF-8, and the line
        // must be a JSON number, as toInt() gives 0 for a string.
        QVERIFY(std::any_of(problems.begin(), problems.end(), [](const QJsonValue &value) {
            const QJsonObject problem = value.toObject();
            return problem.value("file").toString() == QStringLiteral("scripts/bad é.R") &&
                   problem.value("line").toInt() == 4;
        }));

        // Without an R to run, the scripts go unparsed, and the check says so.
        const Run noR = pack({"--check", "--r", dir.filePath("no-R"), dir.filePath("p")});
        // Still 1 without R, because the missing step "c" is found without running any script.
        QCOMPARE(noR.exitCode, 1);
        QVERIFY2(noR.out.contains("package: note: R (") && noR.out.contains("could not be started"),
                 qPrintable(noR.out));
    }

    // Programs with one mistake each: --check names it, in its file, at its
    // line, with its grade, and nothing else.
    void findsMistakes_data()
    {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QString>("problem");
        // The summary line that ends the output, which also tells findsMistakes which exit code to
        // expect.
        QTest::addColumn<QString>("count");
        for (const Mistake &mistake : mistakes())
            QTest::newRow(mistake.name)
                << mistake.program << mistake.problem
                << (mistake.error ? "1 error, 0 warnings" : "0 errors, 1 warning");
    }
    void findsMistakes()
    {
        QFETCH(QStringList, program);
        QFETCH(QString, problem);
        QFETCH(QString, count);
        QTemporaryDir dir;
        const QString package = dir.filePath("p.kel");
        QVERIFY(writeProgramOf(package, program));
        const Run check = pack({"--check", "--r", R_EXECUTABLE, package});
        const QStringList lines = check.out.split('\n', Qt::SkipEmptyParts);
        // One message and the summary. A second message from the same mistake fails here, even if
        // the first is right.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(problem), qPrintable(check.out));
        QCOMPARE(lines.last(), count);
        QCOMPARE(check.exitCode, count.startsWith("0 errors") ? 0 : 1);
    }

    // Programs without a mistake, their R code parsed by R, get no message.
    void correctProgramsSayNothing_data()
    {
        // A row fills either `program` or `folder`; an empty folder means that the program has to
        // be packed first.
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QString>("folder");
        QTest::newRow("demo") << QStringList() << DEMO_DIR;
        QTest::newRow("forms") << QStringList() << FORMS_DIR;
        QTest::newRow("script name with quotes") << quotedScriptProgram() << QString();
        QTest::newRow("form") << correctForm() << QString();
    }
    void correctProgramsSayNothing()
    {
        QFETCH(QStringList, program);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        if (folder.isEmpty()) {
            folder = dir.filePath("p.kel");
            QVERIFY(writeProgramOf(folder, program));
        }
        const Run check = pack({"--check", "--r", R_EXECUTABLE, folder});
        // Compares the whole output, so a note that R could not be started fails the test too, and
        // the code cannot pass unparsed.
        QCOMPARE(check.out, QStringLiteral("0 errors, 0 warnings\n"));
        QCOMPARE(check.exitCode, 0);
    }

    // Files that nothing mentions are counted on one line, not listed.
    void summarisesUnmentionedFiles()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("p"));
        // Replaces the broken script, since its error would stop the packing. The warning about
        // step "b" stays.
        write(dir.filePath("p/scripts/bad é.R"), "x <- 1\n");
        // Three digits with leading zeros, 000 to 299, make the sorted order the numeric one,
        // which the expected message relies on.
        for (int i = 0; i < 300; ++i)
            write(dir.filePath(QStringLiteral("p/data/%1.csv").arg(i, 3, 10, QLatin1Char('0'))),
                  "a\n");
        const QString package = dir.filePath("p.kel");
        const Run packed = pack({"--r", R_EXECUTABLE, dir.filePath("p"), package});
        QCOMPARE(packed.exitCode, 0);
        // Five names and "295 more" make the 300 files, and together they count as one warning
        // next to the one for step "b".
        QCOMPARE(packed.err,
                 QStringLiteral("main.pseq: warning: never reached from the start: step \"b\"\n"
                                "package: warning: no step or script mentions 300 files: "
                                "\"data/000.csv\", \"data/001.csv\", \"data/002.csv\", "
                                "\"data/003.csv\", \"data/004.csv\" and 295 more\n"
                                "0 errors, 2 warnings\n"));
        QVERIFY(QFile::exists(package));
    }

    // An empty folder, a missing package and a lone argument are each refused, and the failed
    // packing must not leave a file behind.
    void refusesWhatIsNoProgram()
    {
        QTemporaryDir dir;
        QVERIFY(pack({dir.path(), dir.filePath("x.kel")}).exitCode != 0);
        QVERIFY(!QFile::exists(dir.filePath("x.kel")));
        QVERIFY(pack({"--list", dir.filePath("missing.kel")}).exitCode != 0);
        QVERIFY(pack({"only-one-argument"}).exitCode != 0);
        QCOMPARE(pack({"--check", dir.filePath("missing.kel")}).exitCode, 1);
    }
};

// Sets up the application and its test folders before the test object is created. The moc file
// follows because the class with Q_OBJECT is declared in this source file.
ORVO_TEST_MAIN(TestPackTool)
#include "tst_packtool.moc"

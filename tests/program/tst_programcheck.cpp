/*
 * Tests ProgramCheck on the example programs, first as they stand and then in damaged copies. A
 * row of faults_data() gives the program, its edits and the expected problem; faults() copies the
 * example with copyFolder(), applies the edits there, reads the copy into a ProgramContents and
 * searches what ProgramCheck::check() returns. The examples themselves are only read, so one row
 * cannot disturb the next. The rows quote exact text from the example files, so changing an
 * example can mean changing rows here. The last test feeds hand-made problems to the text and JSON
 * output.
 */
#include "ProgramCheck.h"
#include "ProgramContents.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>

namespace {
void copyFolder(const QString &from, const QString &to)
{
    // Lists files only, hidden ones too, at all depths; an empty folder therefore does not appear
    // in the copy.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The path relative to the source root keeps the layout: "analysis/side.pseq" stays in
        // "analysis" under the target.
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        // QFile::copy() creates no folders, so the parent must exist first.
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

// The failure message of the tests: it shows what the check did report.
QString describe(const QVector<CheckProblem> &problems)
{
    return ProgramCheck::text(problems);
}
} // namespace

// The demo programs, each copy broken in one way: the check must name the
// fault, with the file it lies in.
class TestProgramCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanProgramsHaveNoProblems_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("demo") << QStringLiteral(EXAMPLES_DIR "/demo");
        QTest::newRow("forms") << QStringLiteral(EXAMPLES_DIR "/forms");
    }
    void cleanProgramsHaveNoProblems()
    {
        QFETCH(QString, folder);
        ProgramContents contents;
        QString error;
        // QVERIFY2 leaves the test function on failure, so check() never runs on contents that
        // could not be read.
        QVERIFY2(ProgramContents::readFolder(folder, &contents, &error), qPrintable(error));
        const QVector<CheckProblem> problems = ProgramCheck::check(contents);
        // Warnings count here as well as errors. With the untouched demos free of both, a problem
        // found in a damaged copy comes from its edits.
        QVERIFY2(problems.isEmpty(), qPrintable(describe(problems)));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("program");
        // file, text to replace, replacement: "" as the text to replace
        // writes a new file, "-" as the replacement removes the file.
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        const QString demo = QStringLiteral("demo");
        const QString forms = QStringLiteral("forms");
        // A value streamed into a row must have its column's type, so the severities are held as
        // int for the int column.
        const int error = CheckProblem::Error;
        const int warning = CheckProblem::Warning;

        // The "x" is only a placeholder: for a removal, faults() goes on before it reads the text
        // to replace. The expected file is empty because the problem belongs to no existing file.
        QTest::newRow("no manifest")
            << demo << QStringList{"manifest.json", "x", "-"} << error << ""
            << "no manifest.json at the top of the package";
        // The doubled comma breaks the syntax, and the expected place includes the line, 6. The
        // rest of the message is left open, as the comparison is by prefix.
        QTest::newRow("manifest not JSON")
            << demo << QStringList{"manifest.json", "20000,", "20000,,"} << error
            << "manifest.json:6"
            << "not valid JSON";
        QTest::newRow("newer format")
            << demo << QStringList{"manifest.json", "20000", "20001"} << error << "manifest.json"
            << "format version 20001 (\"kelVersion\") is not one this ORVO runs";
        // Names are compared with letter case, and the message offers the near match that the
        // package does have.
        QTest::newRow("start sequence in another case")
            << demo << QStringList{"manifest.json", "\"main.pseq\"", "\"Main.pseq\""} << error
            << "manifest.json"
            << "the starting sequence \"Main.pseq\" is not in the package (the package has "
               "\"main.pseq\"; names differ in letter case)";
        QTest::newRow("no start step")
            << demo << QStringList{"main.pseq", "\"start\": \"begin\"", "\"start\": \"nowhere\""}
            << error << "main.pseq"
            << "the start step \"nowhere\" does not exist";
        QTest::newRow("script missing")
            << demo << QStringList{"main.pseq", "scripts/analysis.R", "scripts/analysis2.R"}
            << error << "main.pseq"
            << "step \"analysis\": the R script \"scripts/analysis2.R\" is not in the package";
        QTest::newRow("report missing")
            << demo << QStringList{"report.prep", "x", "-"} << error << "main.pseq"
            << "step \"report\": the report file \"report.prep\" is "
               "not in the package";
        QTest::newRow("sequence missing")
            << demo << QStringList{"main.pseq", "analysis/side.pseq", "analysis/sde.pseq"} << error
            << "main.pseq"
            << "step \"detour\": the sequence file \"analysis/sde.pseq\" is not in the package";
        QTest::newRow("next step names nothing")
            << demo
            << QStringList{"main.pseq", "\"nextStep\": \"broken\"", "\"nextStep\": \"brokn\""}
            << error << "main.pseq"
            << "step \"analysis\": \"nextStep\" names no step of this sequence: \"brokn\"";
        // The closing brace in the search text picks out the reference at the end of an object and
        // leaves the step's own id "detour" alone.
        QTest::newRow("false branch names nothing")
            << demo << QStringList{"main.pseq", "\"detour\" }", "\"detoor\" }"} << error
            << "main.pseq"
            << "step \"compare\": \"nextStepOnFalse\" names no step of this sequence: \"detoor\"";
        // An edit changes all matches in the file, so the search text takes in "nextStep" to reach
        // just the rscript step that leads to "broken". Type names are case-sensitive: "Rscript"
        // is not "rscript".
        QTest::newRow("unknown step type")
            << demo
            << QStringList{"main.pseq", "\"type\": \"rscript\", \"nextStep\": \"broken\"",
                           "\"type\": \"Rscript\", \"nextStep\": \"broken\""}
            << error << "main.pseq"
            << "step \"analysis\": unknown type \"Rscript\"";
        // Only the id changes, so the "nextStep" that named "broken" now leads nowhere and may
        // bring a problem of its own. faults() allows for that by looking for one match among the
        // problems.
        QTest::newRow("two steps, one id")
            << demo << QStringList{"main.pseq", "\"id\": \"broken\"", "\"id\": \"analysis\""}
            << error << "main.pseq"
            << "two steps have the id \"analysis\"; only the first is ever used";
        // Six entries make two edits of the same file, the second working on the result of the
        // first. Together they turn empty links into links back to "side-start" and "greet", which
        // closes the circle.
        QTest::newRow("steps go round")
            << demo << QStringList{"analysis/side.pseq",           "\"nextStep\": \"\"",
                                   "\"nextStep\": \"side-start\"", "analysis/side.pseq",
                                   "\"nextStepOnFalse\": \"\"",    "\"nextStepOnFalse\": \"greet\""}
            << error << "analysis/side.pseq"
            << "the program goes round for ever without showing a step from step "
               "\"side-start\", \"greet\"";
        QTest::newRow("unknown report element")
            << demo << QStringList{"report.prep", "\"type\": \"vspace\"", "\"type\": \"space\""}
            << error << "report.prep"
            << "element 8: unknown type \"space\"";
        // The new key goes on the line of "toc", so no later line moves and the expected line
        // stays 4.
        QTest::newRow("unknown report format")
            << demo
            << QStringList{"report.prep", "\"toc\": true,",
                           "\"toc\": true, \"formats\": [\"word\"],"}
            << error << "report.prep:4"
            << "Unknown report formats \"word\": the formats are pdf, docx, html.";
        QTest::newRow("unknown widget type")
            << forms << QStringList{"study.pgui", "\"type\": \"slider\"", "\"type\": \"slidr\""}
            << error << "study.pgui"
            << "widget \"confidence\": unknown type \"slidr\"";
        QTest::newRow("two widgets, one id")
            << forms << QStringList{"study.pgui", "\"id\": \"height\"", "\"id\": \"age\""} << error
            << "study.pgui"
            << "two widgets have the id \"age\"; R gets one value for both";
        // With no link to "compare" left, "detour" is lost as well, since it is reached through
        // "compare".
        QTest::newRow("unreachable steps")
            << demo
            << QStringList{"main.pseq", "\"nextStep\": \"compare\"", "\"nextStep\": \"analysis\""}
            << warning << "main.pseq"
            << "never reached from the start: step \"compare\", \"detour\"";
        // The same edit as in the row before, seen from the other file: "detour" is the step that
        // runs analysis/side.pseq, so the sequence is left without a caller.
        QTest::newRow("sequence never run")
            << demo
            << QStringList{"main.pseq", "\"nextStep\": \"compare\"", "\"nextStep\": \"analysis\""}
            << warning << "analysis/side.pseq"
            << "no step runs this sequence";
        QTest::newRow("file no one uses")
            << demo << QStringList{"data/extra values.csv", "", "a,b\n"} << warning
            << "data/extra values.csv"
            << "no step or script mentions this file";
        // The added file must exist beside images/chart.png, which takes a file system that tells
        // letter case apart. The warning is placed at one file and names the other.
        QTest::newRow("names differ in case only")
            << demo << QStringList{"images/Chart.png", "", "x"} << warning << "images/chart.png"
            << "differs from \"images/Chart.png\" only in letter case";
    }
    void faults()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, edits);
        QFETCH(int, severity);
        QFETCH(QString, file);
        QFETCH(QString, message);

        QTemporaryDir dir;
        copyFolder(QStringLiteral(EXAMPLES_DIR "/") + program, dir.path());
        // Takes the edits three at a time: 3 entries give one pass, 6 give passes at 0 and 3. An
        // incomplete group at the end would be ignored.
        for (int i = 0; i + 2 < edits.size(); i += 3) {
            // Local to the pass, so its destructor flushes and closes the file before the next
            // edit or readFolder() reads it.
            QFile target(dir.filePath(edits.at(i)));
            if (edits.at(i + 2) == QLatin1String("-")) {
                QVERIFY(target.remove());
                continue;
            }
            QByteArray bytes;
            if (!edits.at(i + 1).isEmpty()) {
                QVERIFY(target.open(QIODevice::ReadOnly));
                bytes = target.readAll();
                // The same QFile is opened again for writing below, and open() fails on a file
                // that is still open.
                target.close();
                // If an example no longer holds the text, the row fails here and prints it,
                // instead of testing a copy that was never damaged.
                QVERIFY2(bytes.contains(edits.at(i + 1).toUtf8()), qPrintable(edits.at(i + 1)));
                bytes.replace(edits.at(i + 1).toUtf8(), edits.at(i + 2).toUtf8());
            } else {
                // A new file may lie in a folder the example lacks, and opening a file for writing
                // does not create one.
                QDir().mkpath(QFileInfo(target).path());
                bytes = edits.at(i + 2).toUtf8();
            }
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(bytes);
        }

        ProgramContents contents;
        QString readError;
        QVERIFY2(ProgramContents::readFolder(dir.path(), &contents, &readError),
                 qPrintable(readError));
        const QVector<CheckProblem> problems = ProgramCheck::check(contents);
        const QString text = describe(problems);
        const bool found =
            std::any_of(problems.begin(), problems.end(), [&](const CheckProblem &p) {
                const QString place = p.line > 0 ? p.file + ':' + QString::number(p.line) : p.file;
                return p.severity == severity && place == file && p.message.startsWith(message);
            });
        QVERIFY2(found, qPrintable(text));
        // Works both ways: an error row must count at least one error, and a warning row must
        // count none, so a fault meant as a warning cannot also raise errors.
        QCOMPARE(ProgramCheck::count(problems, CheckProblem::Error) > 0,
                 severity == CheckProblem::Error);
    }

    void reportsAsTextAndJson()
    {
        const QVector<CheckProblem> problems{
            {CheckProblem::Error, "main.pseq", 0, "step \"a\": unknown type \"b\""},
            {CheckProblem::Warning, "data.csv", 0, "no step or script mentions this file"},
            {CheckProblem::Error, "manifest.json", 3, "not valid JSON: x"}};
        // The problems keep the order given, not sorted by severity or file. A line of 0 is left
        // out of the place, and the closing count uses the singular for 1.
        QCOMPARE(ProgramCheck::text(problems),
                 QStringLiteral("main.pseq: error: step \"a\": unknown type \"b\"\n"
                                "data.csv: warning: no step or script mentions this file\n"
                                "manifest.json:3: error: not valid JSON: x\n"
                                "2 errors, 1 warning\n"));
        const QJsonObject json = QJsonDocument::fromJson(ProgramCheck::json(problems)).object();
        QCOMPARE(json.value("errors").toInt(), 2);
        QCOMPARE(json.value("warnings").toInt(), 1);
        const QJsonArray list = json.value("problems").toArray();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(2).toObject().value("line").toInt(), 3);
        // Without a known line the key is absent, not 0, so a reader can test for its presence.
        QVERIFY(!list.at(0).toObject().contains("line"));
        QCOMPARE(list.at(1).toObject().value("severity").toString(), QStringLiteral("warning"));
    }
};

// The moc file included below holds the class's meta-object, through which Qt Test finds the
// private slots; a Q_OBJECT class in a .cpp file does not link without it.
ORVO_TEST_MAIN(TestProgramCheck)
#include "tst_programcheck.moc"

/*
 * Drives report steps end to end in a Qt Test class: a small program package is opened in the
 * runner, its report step asks R for values, LaTeX compiles the text, and the tests read the
 * step's status, its buttons and the files made. One R process serves the whole run, while the
 * fixture is set up and torn down around each test function and data row, so R's workspace
 * outlives a test and R has to be idle again before the next one. Data-driven tests of the file,
 * error and table helpers sit between the compiled ones and need no program opened.
 */
#include "DesktopOpener.h"
#include "ProcessesNaming.h"
#include "RManager.h"
#include "RRequest.h"
#include "ReportFiles.h"
#include "RunnerFixture.h"
#include "SequenceReport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>

#include <memory>

using StepFiles::step;

// Report steps: where their files go, and reports compiled with the real R
// and TeX Live.
class TestReport : public QObject
{
    Q_OBJECT

    RunnerFixture f;
    // Started once in initTestCase and shared by the tests, as the fixture gets only a plain
    // pointer to it in init. It has to outlive each setUp and tearDown pair, so it is released in
    // cleanupTestCase and not earlier. Variables that one test leaves in R are still there for the
    // next.
    std::unique_ptr<RManager> m_r;

    // The report step shown, else the one view a program of one report has.
    SequenceReport *report() const
    {
        // The cast gives null when the page shown is a condition or the end page, and the search
        // among the viewer's children then finds a report view that is not on show. With no such
        // view the result is null, so a test waits for report() before it uses it. In a program of
        // several reports only the shown page tells which one is meant.
        auto *shown = qobject_cast<SequenceReport *>(f.viewer->currentPage());
        return shown ? shown : f.viewer->findChild<SequenceReport *>();
    }
    bool waitForEnd(const QString &status)
    {
        // Calls report() afresh on each poll, because the view may not exist yet or may change
        // while the events run. The status has to match exactly: a step that ends with another
        // text makes this return false, but only after the full 120 s.
        return QTest::qWaitFor(
            [&] {
                return report() && report()->continueButton()->isVisible() &&
                       report()->statusText() == status;
            },
            120000);
    }
    // A program: a condition whose R code may send report commands (when
    // given), the report step "rep" (file "rep.prep"), then the end page.
    void open(const QByteArray &definition, const QString &beforeReport = "TRUE",
              const QString &name = QString())
    {
        // Without code before it, the report starts while R prepares the
        // program.
        QStringList steps{step("s", "start", beforeReport.isEmpty() ? "rep" : "c"),
                          step("rep", "report", "e", R"({"file": "rep.prep"})"), step("e", "end")};
        // The R code has to become a JSON string inside the step's JSON. Qt writes whole
        // documents, so the code is put in an array of one, written compactly, and the brackets
        // are cut off: TRUE becomes ["TRUE"], then "TRUE", and the step reads {"r": "TRUE"}.
        // Quotes and backslashes in the code are escaped on the way.
        if (!beforeReport.isEmpty())
            steps << step("c", "condition", "rep",
                          QStringLiteral(R"({"r": %1})")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{beforeReport})
                                                         .toJson(QJsonDocument::Compact)
                                                         .mid(1)
                                                         .chopped(1))));
        const QByteArray sequence = StepFiles::steps("s", steps);
        // The picture is drawn in memory and packed as images/box.png into every program opened
        // here, whether the definition uses it or not, so no image file has to lie beside the
        // tests.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        f.runner->open(
            f.package({{"main.pseq", sequence}, {"rep.prep", definition}, {"images/box.png", png}},
                      R"({"name": "Test", "start": "main.pseq"})", name));
    }
    // A file that is missing or cannot be opened reads as empty, so a check for a beginning such
    // as %PDF also proves that the file is there.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The checks leave only this helper when they fail: the test is marked as failed, but its
    // function goes on after the call. The data is on disk once the QFile goes out of scope and
    // closes.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }
    // The "-" makes pdftotext write to its standard output, which is read once the process has
    // ended. If the tool cannot run or the PDF is missing, the result is an empty string and no
    // error is raised here.
    QString pdfText(const QString &path)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        // The spies on ISequence::ended keep its arguments as QVariant; the outcome type has to be
        // registered before they can store it and the tests can read it back with
        // value<ISequence::Outcome>().
        qRegisterMetaType<ISequence::Outcome>();
        // The report step takes the texify to run from this setting, so it has to be there before
        // the first compile. texifyGivesUp changes it for a while and puts this value back.
        QSettings().setValue("latexpath", QStringLiteral(TEXIFY));
        m_r = std::make_unique<RManager>();
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }
    // Runs before every test function and data row. The report step is installed on the fresh
    // runner before a test opens a program, since the runner has to know this kind of step by
    // then. failureKeepsTheOldReport calls it by hand, after f.tearDown(), to get a second fixture
    // within one test.
    void init()
    {
        f.setUp(m_r.get());
        SequenceReport::install(*f.runner);
    }
    // Tearing down may leave R with work to finish. Waiting here keeps it from delaying the next
    // test or mixing with it, because R is shared. The cursor check catches a step that set a wait
    // cursor and went away without taking it back.
    void cleanup()
    {
        f.tearDown();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QVERIFY(!QApplication::overrideCursor());
    }
    void cleanupTestCase() { m_r.reset(); }

    // The folder is dropped and the name is cut at its first dot, not its last: summary.final.prep
    // gives summary, not summary.final.
    void baseNames()
    {
        QCOMPARE(ReportFiles::baseName("summary.final.prep"), QStringLiteral("summary"));
        QCOMPARE(ReportFiles::baseName("reports/a.prep"), QStringLiteral("a"));
        QCOMPARE(ReportFiles::pdfName("summary"), QStringLiteral("report2-summary.pdf"));
    }

    // The column "name" is what R computed for the file name, and it counts only where the
    // definition has filenameExpr. "path" is the result for the working directory /w and the step
    // file reports/summary.final.prep.
    void outputPaths_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // With filenameExpr the file name is an R expression. No R runs in this test, so "x" is
        // never evaluated and the rows give its result in "name" instead.
        const QByteArray fromR = R"({"filename": "x", "filenameExpr": true})";
        QTest::newRow("relative, with a folder")
            << QByteArray(R"({"filename": "out/summary.pdf"})") << ""
            << "/w/out/summary.pdf";
        QTest::newRow("absolute") << QByteArray(R"({"filename": "/srv/r.pdf"})") << ""
                                  << "/srv/r.pdf";
        QTest::newRow("from R") << fromR << "r/x.pdf"
                                << "/w/r/x.pdf";
        QTest::newRow("from R, absolute") << fromR << "/tmp/x.pdf"
                                          << "/tmp/x.pdf";
        // An empty result from R is treated like a definition without a file name: the step file's
        // base name is used, here summary, with .pdf added, in the working directory.
        QTest::newRow("R computed none") << fromR << ""
                                         << "/w/summary.pdf";
        QTest::newRow("no name") << QByteArray("{}") << ""
                                 << "/w/summary.pdf";
    }
    void outputPaths()
    {
        QFETCH(QByteArray, definition);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(ReportFiles::outputPath(ReportDefinition::parse(definition), name, "/w",
                                         "reports/summary.final.prep"),
                 path);
        // Each path in the rows ends in pdf, so cutting three characters and adding log gives the
        // name expected: /w/out/summary.pdf becomes /w/out/summary.log.
        QCOMPARE(ReportFiles::besideOutput(path, "log"), path.chopped(3) + "log");
    }

    // The columns are LaTeX's log, the text compiled, the message to be quoted and whether that
    // message points to a character with a meaning in LaTeX. An empty text means that no source
    // line can be quoted, so the message then ends with the "l." line of the log.
    void latexErrors_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("tex");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("special");
        // Only the first error counts: the message ends with its own l.12 line, and "! Second."
        // with l.14 is left alone.
        QTest::newRow("TeX's form")
            << "(./a.tex\n! Undefined control sequence.\nl.12 \\nosuch\n\n! Second.\nl.14 x\n"
            << ""
            << "! Undefined control sequence.\nl.12 \\nosuch" << false;
        QTest::newRow("file and line in front, Windows lines")
            << "(/tmp/p 1/a.tex\r\n/tmp/p 1/a.tex:3: LaTeX Error: File `x.png' not found.\r\n"
               "\r\nSee the LaTeX manual.\r\nl.3 \\includegraphics{x.png}\r\n"
            << "a\r\nb\r\n\\includegraphics{x.png} % here\r\n"
            << "! LaTeX Error: File `x.png' not found.\nl.3 \\includegraphics{x.png}\n"
               "Line 3 of the LaTeX text: \\includegraphics{x.png} % here"
            << false;
        // The search for the "l." line stops at the next error. Without that stop l.9, which
        // belongs to "! Other.", would be told as the place of the emergency stop.
        QTest::newRow("no line before the next error")
            << "! Emergency stop.\n<*> a.tex\n! Other.\nl.9 y\n"
            << ""
            << "! Emergency stop." << false;
        // A line that starts with "l.5" is no error by itself; without a message line before it
        // the result is empty.
        QTest::newRow("no error") << "This is pdfTeX\nl.5 is not an error\nOutput written\n"
                                  << ""
                                  << "" << false;
        QTest::newRow("line past the text")
            << "! Missing $ inserted.\n<inserted text> \n$\nl.4 \\end{document}\n"
            << "a\nb\n"
            << "! Missing $ inserted.\nl.4 \\end{document}" << true;
        // TeX breaks the line where it stopped, so the log shows only "Co_" after l.2. The quote
        // from the text gives the whole line back, without the tab in front of it.
        QTest::newRow("stopped at an underscore")
            << "! Extra }, or forgotten $.\nl.2 \\textbf{Co_\n                2}\n"
            << "x\n\t\\textbf{Co_2}\n"
            << "! Extra }, or forgotten $.\nl.2 \\textbf{Co_\nLine 2 of the LaTeX text: "
               "\\textbf{Co_2}"
            << true;
        QTest::newRow("ampersand out of a table")
            << "! Misplaced alignment tab character &.\nl.7 A &\n"
            << ""
            << "! Misplaced alignment tab character &.\nl.7 A &" << true;
    }
    void latexErrors()
    {
        QFETCH(QString, log);
        QFETCH(QString, tex);
        QFETCH(QString, error);
        QFETCH(bool, special);
        QCOMPARE(ReportFiles::firstLatexError(log, tex), error);
        // It gets the expected message from the row, not the one computed above, so the row
        // describes both functions independently of each other.
        QCOMPARE(ReportFiles::atSpecialCharacter(error), special);
    }

    // "configured" tells whether the setting exists at all, which gives another message than a
    // setting that is there but empty. An empty "problem" means that the path is accepted.
    void texifyChecks_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");
        const QString notFound = "LaTeX not found. Please adjust the settings in the Options menu.";
        QTest::newRow("no setting") << false << ""
                                    << "LaTeX path is not setup. Please go in the Options.";
        QTest::newRow("empty") << true << "" << notFound;
        // The program name is compared with its case: TEXIFY is refused where texify is accepted.
        // The folder in front does not matter.
        QTest::newRow("upper case") << true << "/opt/bin/TEXIFY" << notFound;
        QTest::newRow("other program") << true << "/usr/bin/pdflatex" << notFound;
        QTest::newRow("texify") << true << "/opt/orvo/texify"
                                << "";
    }
    void texifyChecks()
    {
        QFETCH(bool, configured);
        QFETCH(QString, path);
        QFETCH(QString, problem);
        QCOMPARE(ReportFiles::texifyProblem(configured, path), problem);
    }

    // The Windows command shell cannot have a network path as its current folder, but pushd gives
    // the share a drive letter for the time being and popd releases it. LaTeX's PDF lands in that
    // current folder, so the batch moves it to the report's folder under its report2- name before
    // it leaves.
    void networkShare()
    {
        const QString texify = "\\\\server\\miktex\\bin\\texify.exe";
        QVERIFY(ReportFiles::isNetworkShare(texify));
        QVERIFY(!ReportFiles::isNetworkShare("C:\\MiKTeX\\texify.exe"));
        QCOMPARE(ReportFiles::networkShareBatch(texify, "C:/tmp/p 1", "AbC123xyz789", "sum"),
                 QStringLiteral("@echo off\n"
                                "pushd \"\\\\server\\miktex\\bin\\\"\n"
                                "texify.exe --batch --clean --pdf -I \"C:/tmp/p 1\" "
                                "\"C:/tmp/p 1/AbC123xyz789.tex\"\n"
                                "move AbC123xyz789.pdf \"C:/tmp/p 1/report2-sum.pdf\"\n"
                                "popd\n"));
        // The name serves as a file name in a shared folder and stands unquoted in the batch,
        // hence letters and digits only. With 62 characters in 12 places, two calls practically
        // never agree, so the last check does not fail by chance.
        const QString first = ReportFiles::randomName();
        QCOMPARE(first.size(), 12);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{12}$").match(first).hasMatch());
        QVERIFY(ReportFiles::randomName() != first);
    }

    // Every kind, R's values and elements added by R, compiled; the step
    // waits for R first.
    void everyKindCompiles()
    {
        // The raw strings use the delimiter j because R calls in the JSON end in )", which would
        // end a plain raw string. Backslashes pass through two more readers: \\\\textbf here is
        // \\textbf once the JSON is read, and \textbf once R has read its string. The condition's
        // R code addresses the report by sequence file and step name, and ends in TRUE because it
        // is also the condition's answer.
        open(R"j({"filename": "out/every.pdf", "templateTitle": "twopages",
                 "properties": {"title": "paste('Title', 'from R')", "titleR": true,
                                "author": "Ann", "dateType": "current", "language": "fr"},
                 "title": {"text1": "Rapport annuel", "text2": "toupper('r value')", "text2R": true,
                           "image1": "images/box.png", "line1": true},
                 "elements": [
                   {"type": "title", "data": {"title": "R\u00e9sultats", "titleStyle": "section"}},
                   {"type": "text", "data": {"text": "Une r\u00e9union \u00e0 Besan\u00e7on."}},
                   {"type": "text", "textType": "R", "data": {"textType": "R",
                    "text": "paste0('Value <[[x]]> and \\\\textbf{bold} from R, caf\u00e9')"}},
                   {"type": "image", "data": {"imagePath": "file.path(orvo.programPath, 'images/box.png')",
                    "imagePathR": true, "caption": "A box", "id": "fig:box"}},
                   {"type": "table", "data": {"tableVariable": "matrix(1:4, 2, dimnames = list(c('a', 'b'), c('X', 'Y')))",
                    "tableFirstCell": "AB", "caption": "Numbers"}},
                   {"type": "equation", "data": {"equation": "e^{i\\pi} + 1 = 0",
                    "equationNumbered": "numbered", "id": "eq:euler"}},
                   {"type": "newpage"}, {"type": "vspace", "data": {"space": 1}}
                 ]})j",
             "{report.addTitle(c('main.pseq', 'rep'), 0, 'Added by R', 'subsection', 'toc'); "
             "report.addText(c('main.pseq', 'rep'), 0, 'Text added by R.'); TRUE}");
        QTRY_VERIFY_WITH_TIMEOUT(report(), 30000);
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY2(f.errors->isEmpty(), qPrintable(f.errorTexts().join('\n')));
        // The file name in the definition is relative, so it is resolved against R's working
        // directory, not against the program's folder.
        const QString output = m_r->workingDirectory() + "/out/every.pdf";
        QCOMPARE(report()->reportFile(), output);
        QVERIFY(report()->viewButton()->isVisible() && report()->saveButton()->isVisible());
        const QString text = pdfText(output);
        // Some of these texts exist only if a certain step worked: "R VALUE" needs toupper run by
        // R, the bold text has to come without its command, and "(1)" is the number LaTeX gave the
        // numbered equation.
        for (const char *expected :
             {"Rapport annuel", "R VALUE", "Résultats", "Une réunion à Besançon.",
              "Value <[[x]]> and bold from R, café", "A box", "Numbers", "AB", "Added by R",
              "Text added by R.", "(1)"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     qPrintable(expected + ("\n---\n" + text)));

        // The text that was compiled stays in the program's folder, so the title can be checked as
        // LaTeX got it: R's result, not the paste() expression.
        QFile final(f.runner->programFolder() + "/report2-rep.tex");
        QVERIFY(final.open(QIODevice::ReadOnly));
        QVERIFY(final.readAll().contains("\\title{Title from R}"));

        // View the report.
        {
            TestSupport::DesktopOpener opener;
            report()->viewButton()->click();
            QTRY_COMPARE(opener.opened(), QStringList{output});
        }
        // Save the report and its LaTeX text; Word and HTML are made on
        // demand, into the file chosen.
        const struct
        {
            // "start" is how a file of the kind begins, which tells the formats apart whatever the
            // name says: a .docx file is a ZIP archive and so begins with PK.
            QPushButton *button;
            const char *file;
            const char *start;
        } saves[] = {{report()->saveButton(), "saved.pdf", "%PDF"},
                     {report()->saveTexButton(), "saved.tex", "\\document"},
                     {report()->saveWordButton(), "saved.docx", "PK"},
                     {report()->saveHtmlButton(), "saved.html", "<!DOCTYPE html>"}};
        for (const auto &save : saves) {
            QVERIFY(save.button->isVisible());
            const QString target = f.dir.filePath(save.file);
            // The handler has to be in place before the click, because the file dialog runs its
            // own event loop and click() does not return until it is closed. QFileDialog::accept
            // is protected, so it is called by name through the meta-object.
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                dialog->selectFile(target);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            save.button->click();
            // Word and HTML files may still be in the making when click() returns; the button
            // being enabled again is the sign that the file can be read. For files saved at once
            // this passes without waiting.
            QTRY_VERIFY_WITH_TIMEOUT(save.button->isEnabled(), 30000);
            QFile saved(target);
            QVERIFY2(saved.open(QIODevice::ReadOnly), save.file);
            QVERIFY2(saved.read(64).startsWith(save.start), save.file);
        }
        QVERIFY(contents(f.dir.filePath("saved.html")).contains("Rapport annuel"));
        QCOMPARE(report()->statusText(), QStringLiteral("Report finished!"));

        // The added elements were used once: the next document is without them.
        f.runner->setNextSequence("main.pseq", "rep");
        // The jump set above leads straight back to "rep" and not through the condition "c", whose
        // R code added the elements, so nothing adds them a second time. Without the jump,
        // Continue would lead to the end page.
        report()->continueButton()->click();
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY(!pdfText(output).contains("Text added by R."));
    }

    // The Word and HTML files beside the PDF: what pandoc leaves out of the
    // preamble is told in the details; an unknown format fails the step,
    // the PDF and the known formats made all the same.
    void otherFormatsBeside()
    {
        open(R"j({"filename": "out/formats.pdf", "toc": false, "formats": ["docx", "odt", "html"],
                 "properties": {"customCommands": "\\pagestyle{empty}"},
                 "elements": [{"type": "title", "data": {"title": "Only", "titleStyle": "section"}},
                              {"type": "equation", "data": {"equation": "a^2 + b^2 = c^2"}}]})j");
        // The message names only the format that is not known, although docx and html stand around
        // it in the list; those two are still made and checked below.
        const QString unknown =
            QStringLiteral("Unknown report formats \"odt\": the formats are pdf, docx, html.");
        QVERIFY(waitForEnd("The PDF report is made, but not every file asked for:\n" + unknown));
        QVERIFY(report()->viewButton()->isVisible() && report()->saveWordButton()->isVisible());
        const QString output = m_r->workingDirectory() + "/out/formats.";
        QVERIFY(contents(output + "pdf").startsWith("%PDF"));
        QVERIFY(contents(output + "docx").startsWith("PK"));
        // The equation reaches the HTML file as MathML and not as a picture or as bare LaTeX.
        QVERIFY(contents(output + "html").contains("<math"));
        const QString details = report()->details()->toPlainText();
        // The Word and the HTML file each get a note of their own, so the same command is told
        // twice, under each format's name.
        for (const char *format : {"Word", "HTML"})
            QVERIFY2(details.contains(QString::fromLatin1(format) +
                                      ": the preamble's \\pagestyle{empty} is left out; pandoc "
                                      "does not know it."),
                     qPrintable(details));
    }

    // Text a user typed, with every character LaTeX gives a meaning to, is
    // shown as typed once R passed it through report.escape: in the title
    // and in a text element.
    void escapedTextAsTyped()
    {
        // Holds the ten characters with a meaning in LaTeX, & _ % { } $ # ^ ~ and the backslash,
        // with a letter outside ASCII as well. It has no single quote, so it can be put into an R
        // string in single quotes with only its backslash doubled.
        const QString typed = QString::fromUtf8("M\u00fcller & Co_2 100% {a} $x$ #1 ^ ~ \\");
        open(R"j({"filename": "out/escaped.pdf", "toc": false,
                 "properties": {"title": "report.escape(typed)", "titleR": true},
                 "elements": [{"type": "text", "data": {"textType": "R",
                               "text": "report.escape(c(typed, NA))[1]"}}]})j",
             "{typed <- '" + QString(typed).replace("\\", "\\\\") + "'; TRUE}");
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY2(f.errors->isEmpty(), qPrintable(f.errorTexts().join('\n')));
        const QString text = pdfText(report()->reportFile());
        // Once from the title and once from the text element. The NA beside the text in the
        // element's expression shows that report.escape takes a vector with a missing value, of
        // which [1] picks the typed text.
        QVERIFY2(text.count(typed) == 2, qPrintable(text));
    }

    // A LaTeX error is a failure: its messages are in the details, the first
    // is quoted, the text and log are kept beside the report, and the report
    // already at the output path stays.
    void failureKeepsTheOldReport()
    {
        // An absolute path in the fixture's folder, so both programs below write to the same
        // place. The test relies on that folder staying through f.tearDown() and init().
        const QString output = f.dir.filePath("kept.pdf");
        const QByteArray good =
            QStringLiteral(R"({"filename": "%1", "toc": false})").arg(output).toUtf8();
        open(good);
        QVERIFY(waitForEnd("Report finished!"));
        const QByteArray before = [&] {
            QFile file(output);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        QVERIFY(before.startsWith("%PDF"));
        f.tearDown();
        init();

        open(QStringLiteral(R"({"filename": "%1", "elements": [{"type": "text",
                                "data": {"text": "\\nosuchcommand"}}]})")
                 .arg(output)
                 .toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(report(), 30000);
        // The spy has to be connected before the compile ends, or it would miss the one signal it
        // is here for. The wait after it is for the button and not for a status text, since that
        // text holds a line number that is known only from the finished source.
        QSignalSpy ended(report(), &ISequence::ended);
        QTRY_VERIFY_WITH_TIMEOUT(report()->continueButton()->isVisible(), 120000);
        // LaTeX's first error, where it stopped in the text kept beside the
        // report.
        const QByteArray source = contents(f.runner->programFolder() + "/report2-rep.tex");
        const int line = source.left(source.indexOf("\\nosuchcommand")).count('\n') + 1;
        const QString tex = f.dir.filePath("kept.tex");
        const QString log = f.dir.filePath("kept.log");
        // The first arg() fills both places of %1 with the line number. The second takes both
        // paths in one call, so a percent sign in the first path cannot be taken for the place of
        // the other.
        const QString failed = QStringLiteral("The report could not be created: LaTeX reported "
                                              "errors, the first:\n"
                                              "! Undefined control sequence.\n"
                                              "l.%1 \\nosuchcommand\n"
                                              "Line %1 of the LaTeX text: \\nosuchcommand\n"
                                              "Its LaTeX text and log are kept as %2 and %3.")
                                   .arg(line)
                                   .arg(tex, log);
        QCOMPARE(report()->statusText(), failed);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).value<ISequence::Outcome>(), ISequence::Failed);
        // The signal carries more than the status shown: the same text comes first, and further
        // lines follow after the line break.
        QVERIFY(ended.first().at(1).toString().startsWith(failed + "\n"));
        QCOMPARE(contents(tex), source);
        QVERIFY(contents(log).contains("Undefined control sequence"));
        QVERIFY(!report()->viewButton()->isVisible() && !report()->saveButton()->isVisible());
        QVERIFY2(report()->details()->toPlainText().contains("Undefined control sequence"),
                 qPrintable(report()->details()->toPlainText()));
        // The details end with the first error, not with LaTeX giving up.
        QVERIFY(report()->details()->toPlainText().endsWith(failed));
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        report()->detailsButton()->click();
        QVERIFY(report()->details()->isVisible());
        QCOMPARE(report()->detailsButton()->text(), QStringLiteral("Hide details"));
        // Continue moves on within the click, so the end page is already current when the next
        // check runs. report() then finds the view among the viewer's children, and its button has
        // to be disabled so that a second click cannot move the program on again.
        report()->continueButton()->click();
        QVERIFY(!report()->continueButton()->isEnabled());
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
    }

    // Text from R that nobody escaped: the failure quotes the line TeX
    // stopped in and points to report.escape.
    void unescapedTextSuggestsEscape()
    {
        open(R"j({"filename": "out/unescaped.pdf", "toc": false,
                 "elements": [{"type": "text", "data": {"textType": "R",
                               "text": "paste('p_value', 0.012)"}}]})j");
        QTRY_VERIFY_WITH_TIMEOUT(report(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(report()->continueButton()->isVisible(), 120000);
        const QByteArray source = contents(f.runner->programFolder() + "/report2-rep.tex");
        // R's paste() joins the two with a space, so the text holds "p_value 0.012", and an
        // underscore outside math stops TeX there. The line is counted as in
        // failureKeepsTheOldReport.
        const int line = source.left(source.indexOf("p_value 0.012")).count('\n') + 1;
        const QString status = report()->statusText();
        // The line breaks on both sides of the quote make sure that the whole source line is told,
        // not a part of it.
        QVERIFY2(status.contains(
                     QStringLiteral("\nLine %1 of the LaTeX text: p_value 0.012\n").arg(line)) &&
                     status.contains("report.escape()"),
                 qPrintable(status));
    }

    // The tabular R makes of a matrix or data frame: names and text cells as
    // text, numbers as R writes them, factors by their labels.
    void tables_data()
    {
        // "expression" is evaluated by R, "latex" is the exact result with its tabs and line
        // breaks. The letter passed after TRUE or FALSE is the alignment of the column of row
        // names: 'l' gives {|l|c|c|}, while the data columns stay centred.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("latex");
        QTest::newRow("names of R")
            << "report.generatetable(data.frame(p_value = 0.012, n_obs = 32L), TRUE, 'l')"
            << "\\begin{tabular}{|l|c|c|}\n\t\\hline\n\t & p\\_value & n\\_obs\\\\\n\t\\hline\n"
               "\t 1  & 0.012 & 32\\\\\n\t\\hline\n\\end{tabular}\n";
        // The factor's codes are 1 and 2, but its labels b and a have to appear. The first cell is
        // put in as LaTeX, unlike names and text cells: four backslashes here are two in R's
        // source and one in the table. A missing number is written as NA.
        QTest::newRow("factor, first cell")
            << "report.generatetable(data.frame(g = factor(c('b', 'a'), levels = c('b', 'a')), "
               "n = c(1.5, NA)), FALSE, 'r', '\\\\backslashbox{i}{j}')"
            << "\\begin{tabular}{|r|c|c|}\n\t\\hline\n\t\\backslashbox{i}{j} & g & n\\\\\n"
               "\t\\hline\n\t 1  & b & 1.5\\\\\n\t 2  & a & NA\\\\\n\t\\hline\n\\end{tabular}\n";
        // Row names, column names and cells are each escaped: r&1 becomes r\&1, A# becomes A\# and
        // 50% becomes 50\%.
        QTest::newRow("text matrix")
            << "report.generatetable(matrix(c('x_1', '50%'), 1, dimnames = list('r&1', "
               "c('A#', 'B'))), FALSE, 'c')"
            << "\\begin{tabular}{|c|c|c|}\n\t\\hline\n\t & A\\# & B\\\\\n\t\\hline\n"
               "\t r\\&1  & x\\_1 & 50\\%\\\\\n\t\\hline\n\\end{tabular}\n";
    }
    void tables()
    {
        QFETCH(QString, expression);
        QFETCH(QString, latex);
        // Asks R in the way a report step does, but without opening a program. The result arrives
        // as the variable "t"; if R fails, "t" is missing and "t error" holds the message, which
        // is what the check below prints.
        RRequest fetch(m_r.get());
        QSignalSpy fetched(&fetch, &RRequest::finished);
        fetch.send(ReportDocument::fetchScript({{"t", expression}}), "[test]", RRequest::GiveUp);
        QVERIFY(fetched.wait(30000));
        QVERIFY2(m_r->hasVariable("t"), qPrintable(m_r->variable("t error")));
        QCOMPARE(m_r->variable("t"), latex);
    }

    // Tables of everyday data compile and show their names and cells.
    void tablesCompile()
    {
        // The condition's code creates both data frames in R's workspace and the table elements
        // only name them. check.names = FALSE matters: without it data.frame() would turn the
        // column name A&B into A.B, and no ampersand would be tested.
        open(R"j({"filename": "out/tables.pdf", "toc": false, "elements": [
                   {"type": "table", "data": {"tableVariable": "named"}},
                   {"type": "table", "data": {"tableVariable": "plain", "tableStyle": "all"}}]})j",
             "{named <- data.frame(p_value = 0.012, 'A&B' = 'x_y & z', check.names = FALSE, "
             "row.names = 'r_1'); plain <- data.frame(group = factor(c('low', 'high')), "
             "size = c(1.5, 20)); TRUE}");
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY2(f.errors->isEmpty(), qPrintable(f.errorTexts().join('\n')));
        const QString text = pdfText(report()->reportFile());
        for (const char *expected : {"p_value", "A&B", "x_y & z", "r_1", "0.012", "group", "size",
                                     "low", "high", "1.5", "20"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     qPrintable(expected + ("\n---\n" + text)));
    }

    // What the fetch gives each field in the real R: its value (evaluated
    // in the workspace), or R's message when R fails on the expression or on
    // its value; a failure does not stop the fields after it.
    void fieldValues()
    {
        // Either "value" or "error" is set in a row and the other is null; the loop at the end
        // picks its check by that. "error" is a regular expression, hence the escaped star and
        // brackets.
        const struct
        {
            const char *name;
            const char *expression;
            const char *value;
            const char *error;
        } fields[] = {
            {"a", "stop('no table')", nullptr, "^no table$"},
            {"b", "fetched <- 5; fetched * 2", "10", nullptr},
            {"c", "1 +* 2", nullptr, "^<text>:1:4: unexpected '\\*'"},
            {"d", "data.frame(x = 1)", nullptr,
             "^argument 1 \\(type 'list'\\) cannot be handled by 'cat'$"},
            {"e", "fetched + 1", "6", nullptr},
            // The value breaks its report.
            {"f", "'a<\u00a7>b'", nullptr, "^R reported no value$"},
        };
        // The map keeps its names in order, so "b" comes before "e". That matters because "e"
        // reads the variable that "b" set: fetched is 5, so "b" gives 10 and "e" gives 6.
        QMap<QString, QString> variables;
        for (const auto &field : fields)
            variables.insert(field.name, QString::fromUtf8(field.expression));
        RRequest fetch(m_r.get());
        QSignalSpy fetched(&fetch, &RRequest::finished);
        fetch.send(ReportDocument::fetchScript(variables), "[test]", RRequest::GiveUp);
        QVERIFY(fetched.wait(30000));
        // The lookup returns nothing for a name R did not report, which keeps a missing value
        // apart from an empty one. The result maps the names of failed fields to their messages,
        // and a field with a value must not be in it.
        const QMap<QString, QString> failed =
            ReportDocument::failures(variables, [&](const QString &name) -> std::optional<QString> {
                if (!m_r->hasVariable(name))
                    return std::nullopt;
                return m_r->variable(name);
            });
        for (const auto &field : fields) {
            if (field.value) {
                QCOMPARE(m_r->variable(field.name), QString(field.value));
                QVERIFY2(!failed.contains(field.name), qPrintable(failed.value(field.name)));
            } else {
                QVERIFY2(QRegularExpression(field.error).match(failed.value(field.name)).hasMatch(),
                         qPrintable(field.name + (": " + failed.value(field.name))));
            }
        }
    }

    // A field or file name R fails on is an R error, told with R's message;
    // the report is made with the field empty, under the step's own name,
    // and never with what an earlier report left under the same names. The
    // step waited for R, which was busy preparing the program, and went on
    // by itself.
    void failingFields()
    {
        // Leaves values behind under the names the report step itself uses for its file name and
        // its first element. A step that read them after its own expressions failed would write
        // other.pdf and show STALE, which the last checks rule out.
        RRequest earlier(m_r.get());
        QSignalSpy earlierEnded(&earlier, &RRequest::finished);
        earlier.send("orvo.reportValue('orvo_reportname', 'other.pdf'); "
                     "orvo.reportValue('report_int_0', 'STALE')",
                     "[test]", RRequest::GiveUp);
        QVERIFY(earlierEnded.wait());
        open(R"j({"filename": "stop('no name')", "filenameExpr": true, "toc": false,
                 "elements": [{"type": "table", "data": {"tableVariable": "no_such_table"}},
                              {"type": "text", "data": {"textType": "R",
                               "text": "paste('fresh', 'text')"}}]})j",
             "");
        // No waiting here: with empty code before it the report follows the start step directly,
        // so it is on show when open() returns. The spies below are connected before events run
        // again, so they see R's errors from the first one on.
        QVERIFY(report());
        QSignalSpy rErrors(report(), &ISequence::rErrorReported);
        QSignalSpy ended(report(), &ISequence::ended);
        QCOMPARE(report()->state(), SequenceReport::WaitingForR);
        QCOMPARE(report()->statusText(), QStringLiteral("Waiting for R..."));
        QVERIFY(!report()->continueButton()->isVisible());
        QVERIFY(waitForEnd("Report finished!"));
        // The file name is told before the elements, and elements are counted from 1 for the
        // reader, so the table that comes first is "element 1".
        const QStringList expected{
            "Report rep.prep, field file name: no name",
            "Report rep.prep, field element 1: object 'no_such_table' not found"};
        QStringList told;
        for (const QList<QVariant> &call : rErrors)
            told << call.first().toString();
        QCOMPARE(told, expected);
        for (const QString &message : expected)
            QVERIFY2(report()->details()->toPlainText().contains(message),
                     qPrintable(report()->details()->toPlainText()));
        QCOMPARE(ended.size(), 1);
        // Failed fields do not fail the step: its outcome is Done, because a report was made.
        QCOMPARE(ended.first().at(0).value<ISequence::Outcome>(), ISequence::Done);
        QCOMPARE(report()->reportFile(), m_r->workingDirectory() + "/rep.pdf");
        const QString text = pdfText(report()->reportFile());
        QVERIFY2(text.contains("fresh text") && !text.contains("STALE"), qPrintable(text));
    }

    // A name expression that fails gives the step's stand-in name, which
    // must not replace the report an earlier step made under that name.
    void standInNameKeepsOtherReports()
    {
        // The first report asks for rep.pdf outright. The second has a failing name expression, so
        // it falls back to the base name of its own step file, rep.prep, which would be rep.pdf
        // too. Two steps use that second file, which the helper open() cannot build, as its
        // programs have one report.
        const QByteArray first = R"({"filename": "rep.pdf", "toc": false,
            "elements": [{"type": "text", "data": {"text": "First report"}}]})";
        const QByteArray second = R"j({"filename": "stop('no name')", "filenameExpr": true,
            "toc": false, "elements": [{"type": "text", "data": {"text": "Second report"}}]})j";
        f.runner->open(f.package(
            {{"main.pseq",
              StepFiles::steps("s", {step("s", "start", "a"),
                                     step("a", "report", "b", R"({"file": "first/x.prep"})"),
                                     step("b", "report", "b2", R"({"file": "rep.prep"})"),
                                     step("b2", "report", "e", R"({"file": "rep.prep"})"),
                                     step("e", "end")})},
             {"first/x.prep", first},
             {"rep.prep", second}},
            R"({"name": "Test", "start": "main.pseq"})"));
        const QString folder = m_r->workingDirectory();
        QVERIFY(waitForEnd("Report finished!"));
        QCOMPARE(report()->reportFile(), folder + "/rep.pdf");
        report()->continueButton()->click();
        // The report just left has the same final status as the next one. Waiting for a view
        // without a report file first makes sure that waitForEnd looks at the new step and does
        // not accept the old one's "Report finished!".
        QTRY_VERIFY(report() && report()->reportFile().isEmpty());
        QVERIFY(waitForEnd("Report finished!"));
        // rep.pdf belongs to the other step file, so a number is added to the name. On the second
        // visit below rep-2.pdf was made by the same step file, so it is replaced and no rep-3.pdf
        // is made.
        QCOMPARE(report()->reportFile(), folder + "/rep-2.pdf");
        // The same step file again: its own stand-in is its to replace.
        report()->continueButton()->click();
        QTRY_VERIFY(report() && report()->reportFile().isEmpty());
        QVERIFY(waitForEnd("Report finished!"));
        QCOMPARE(report()->reportFile(), folder + "/rep-2.pdf");
        QVERIFY(pdfText(folder + "/rep.pdf").contains("First report"));
        QVERIFY(pdfText(folder + "/rep-2.pdf").contains("Second report"));
    }

    // A texify that cannot start, or that ends LaTeX at one of its limits
    // (a stand-in here: the real limits take minutes), fails the compile and
    // says why. No LaTeX log of this compile exists: the text is kept, and
    // no log of an earlier compile passes for this one's.
    void texifyGivesUp_data()
    {
        // An empty script means that no file is written, so there is nothing to start at the path.
        // "why" is the start of the reason; its %1 is filled with the path of texify in the test,
        // because that path is known only there.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("why");
        QTest::newRow("cannot start") << QByteArray() << "texify could not be started from %1: ";
        const QByteArray verdict =
            "texify: pdflatex took longer than 300 s on report2-rep.tex (pass 1); it was ended";
        // Ordinary output goes to standard output and the verdict to standard error, with exit
        // code 1, and the step has to tell the verdict and not the banner.
        QTest::newRow("ended at a limit")
            << "#!/bin/sh\necho 'This is pdfTeX'\necho '" + verdict + "' >&2\nexit 1\n"
            << QString::fromLatin1(verdict);
    }
    void texifyGivesUp()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, why);
        const QString output = f.dir.filePath("nostart.pdf");
        // A compile with the real texify comes first, so that a log from it lies in the program's
        // folder. The check that follows proves it is there; otherwise the last check, that no log
        // is kept, would show nothing.
        open(QStringLiteral(R"({"filename": "%1", "toc": false})").arg(output).toUtf8());
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY(QFileInfo::exists(f.runner->programFolder() + "/report2-rep.log"));
        // The file has to be called texify, since the path is refused by its name otherwise and
        // the step would fail with another message before trying to start it.
        const QString texify = f.dir.filePath("bin/texify");
        if (!script.isEmpty()) {
            QVERIFY(QDir().mkpath(f.dir.filePath("bin")));
            write(texify, script);
            // Set after writing, because these permissions no longer allow the owner to write. A
            // script needs the read permission as well, as the shell has to read it.
            QVERIFY(QFile::setPermissions(texify, QFile::ReadOwner | QFile::ExeOwner));
        }
        QSettings().setValue("latexpath", texify);
        // Settings outlast this test, and a failing check returns from the function at once. The
        // guard puts the real texify back on each way out, so that the following tests still
        // compile.
        const auto restore =
            qScopeGuard([] { QSettings().setValue("latexpath", QStringLiteral(TEXIFY)); });
        f.runner->setNextSequence("main.pseq", "rep");
        report()->continueButton()->click();
        const QString prefix = "The report could not be created: " + why.arg(texify);
        // Only the beginning and the end of the status are compared: when texify cannot be
        // started, the system's own reason stands between them.
        QTRY_VERIFY_WITH_TIMEOUT(report()->continueButton()->isVisible() &&
                                     report()->statusText().startsWith(prefix),
                                 60000);
        QVERIFY2(report()->statusText().endsWith(QStringLiteral("\nIts LaTeX text is kept as %1.")
                                                     .arg(f.dir.filePath("nostart.tex"))),
                 qPrintable(report()->statusText()));
        QVERIFY(!QFileInfo::exists(f.dir.filePath("nostart.log")));
    }

    // A compile that would never end ends, with pdflatex, when the user
    // cancels it, when the program is closed (Back, Restart) and when the
    // step is reset; only the cancel is the end of the step's visit.
    void endingACompile_data()
    {
        // The rows differ only in how the compile is ended; the checks shared by them are that the
        // processes go away and, where a view is left, that its cancel button and the wait cursor
        // do too.
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("program closed") << "close";
        QTest::newRow("step reset") << "reset";
    }
    void endingACompile()
    {
        QFETCH(QString, how);
        // The macro \a expands to itself, so TeX replaces it for ever without producing output or
        // using up its memory. The compile cannot finish by itself before the test ends it.
        open(
            R"({"toc": false, "elements": [{"type": "text", "data": {"text": "\\def\\a{\\a}\\a"}}]})");
        QTRY_VERIFY_WITH_TIMEOUT(report(), 30000);
        QSignalSpy ended(report(), &ISequence::ended);
        const QString folder = f.runner->programFolder();
        // Ending the step before LaTeX runs would test nothing, so the test first waits until a
        // process names the program's folder. The folder is read beforehand, while the program is
        // still open.
        QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(folder).isEmpty(), 60000);
        QCOMPARE(report()->state(), SequenceReport::Generating);
        QVERIFY(report()->cancelButton()->isVisible());
        QCOMPARE(report()->cancelButton()->objectName(), QStringLiteral("nicebutton"));
        if (how == "cancel")
            report()->cancelButton()->click();
        else if (how == "close")
            f.runner->close();
        else
            report()->reset();
        // Ending is not immediate, hence the wait. It covers the processes started by texify as
        // well, as long as they name the folder, and not just texify itself.
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(folder).isEmpty(), 20000);
        // Closing the program removes the view, so report() is null and the checks below, which
        // use it, must not be reached.
        if (how == "close") {
            QVERIFY(!report());
            return;
        }
        if (how == "cancel") {
            const QString cancelled = "The report was not created: its compilation was cancelled.";
            QVERIFY(waitForEnd(cancelled));
            QCOMPARE(ended.size(), 1);
            QCOMPARE(ended.first().at(0).value<ISequence::Outcome>(), ISequence::Stopped);
            QVERIFY(ended.first().at(1).toString().startsWith(cancelled));
            QVERIFY(!report()->viewButton()->isVisible());
        } else {
            // A reset puts the step back as if it had not been visited, so it reports no end; an
            // ended signal here would move the program on.
            QCOMPARE(report()->state(), SequenceReport::Idle);
            QVERIFY(ended.isEmpty());
        }
        QVERIFY(!report()->cancelButton()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // On a full disk, the report from the last run, and files the user saves
    // over, stay as they were, and the failure is told.
    void fullDiskKeepsOldFiles()
    {
        // Declared before the disk that is mounted on it: objects are destroyed in reverse order,
        // so the disk goes first and the folder can then be removed.
        QTemporaryDir mountPoint;
        const QString disk = mountPoint.path();
        const SmallDisk small(disk, 1024);
        // A system that does not let the test set up such a disk gives a reason, and the test is
        // skipped with it and does not fail.
        if (!small.whyNot().isEmpty())
            QSKIP(qPrintable(small.whyNot()));
        const QString output = disk + "/report.pdf";
        open(QStringLiteral(R"({"filename": "%1", "toc": false})").arg(output).toUtf8());
        QVERIFY(waitForEnd("Report finished!"));
        const QByteArray pdf = contents(output);
        QVERIFY(pdf.startsWith("%PDF"));
        // The older files are written while there is still room, and the disk is filled only
        // afterwards. From then on, a save that emptied its target before writing would lose the
        // old content.
        write(disk + "/saved.pdf", "an older report");
        write(disk + "/saved.tex", "an older text");
        QVERIFY(small.fill());

        for (QPushButton *save : {report()->saveButton(), report()->saveTexButton()}) {
            const QString target =
                disk + (save == report()->saveButton() ? "/saved.pdf" : "/saved.tex");
            const QByteArray before = contents(target);
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                    // The target exists, so the dialog would otherwise ask whether to replace it
                    // and wait for an answer. Windows that are not file dialogs, such as the
                    // message of the failure, are not touched by this handler.
                    dialog->setOption(QFileDialog::DontConfirmOverwrite);
                    dialog->selectFile(target);
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            save->click();
            // Checked without waiting, since these two saves are over when click() returns. The
            // single box recorded has to be the one that gives the system's reason.
            QCOMPARE(contents(target), before);
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown.first().contains("No space left on device"),
                     qPrintable(boxes.shown.first()));
        }

        // Runs the report again with its output on the full disk. The compile itself succeeds, as
        // the expected status speaks only of saving, so this covers the last step: putting the new
        // PDF in the place of the old one.
        f.runner->setNextSequence("main.pseq", "rep");
        QSignalSpy ended(report(), &ISequence::ended);
        report()->continueButton()->click();
        const QString failed =
            QStringLiteral("The report could not be saved to %1: No space left on device")
                .arg(output);
        QVERIFY(waitForEnd(failed));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).value<ISequence::Outcome>(), ISequence::Failed);
        // The old report is still whole on disk, yet the step does not offer to view it, because
        // it is not the result of this run.
        QCOMPARE(contents(output), pdf);
        QVERIFY(!report()->viewButton()->isVisible());
    }
};

// The class is declared in a source file and not in a header, so the code moc generates for
// Q_OBJECT has to be included at the end, after the class is complete.
ORVO_TEST_MAIN(TestReport)
#include "tst_report.moc"

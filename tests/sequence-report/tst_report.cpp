#include "ProcessesNaming.h"
#include "RManager.h"
#include "ReportFiles.h"
#include "RunnerFixture.h"
#include "SequenceReport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDesktopServices>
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

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QUrl opened;

public slots:
    void open(const QUrl &url) { opened = url; }
};

// Report steps: where their files go, and reports compiled with the real R
// and TeX Live.
class TestReport : public QObject
{
    Q_OBJECT

    RunnerFixture f;
    std::unique_ptr<RManager> m_r;

    SequenceReport *report() const { return f.viewer->findChild<SequenceReport *>(); }
    bool waitForEnd(const QString &status)
    {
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
        if (!beforeReport.isEmpty())
            steps << step("c", "condition", "rep",
                          QStringLiteral(R"({"r": %1})")
                              .arg(QString::fromUtf8(QJsonDocument(QJsonArray{beforeReport})
                                                         .toJson(QJsonDocument::Compact)
                                                         .mid(1)
                                                         .chopped(1))));
        const QByteArray sequence = StepFiles::steps("s", steps);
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
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }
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
        qRegisterMetaType<ISequence::Outcome>();
        QSettings().setValue("latexpath", QStringLiteral(TEXIFY));
        m_r = std::make_unique<RManager>();
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }
    void init()
    {
        f.setUp(m_r.get());
        SequenceReport::install(*f.runner);
    }
    void cleanup()
    {
        f.tearDown();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        QVERIFY(!QApplication::overrideCursor());
    }
    void cleanupTestCase() { m_r.reset(); }

    void baseNames()
    {
        QCOMPARE(ReportFiles::baseName("summary.final.prep"), QStringLiteral("summary"));
        QCOMPARE(ReportFiles::baseName("reports/a.prep"), QStringLiteral("a"));
        QCOMPARE(ReportFiles::pdfName("summary"), QStringLiteral("report2-summary.pdf"));
    }

    void outputPaths_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<bool>("computed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("relative, with a folder")
            << QByteArray(R"({"filename": "out/summary.pdf"})") << false << ""
            << "/w/out/summary.pdf";
        QTest::newRow("absolute") << QByteArray(R"({"filename": "/srv/r.pdf"})") << false << ""
                                  << "/srv/r.pdf";
        QTest::newRow("from R") << QByteArray(R"({"filename": "x", "filenameExpr": true})") << true
                                << "r/x.pdf"
                                << "/w/r/x.pdf";
        QTest::newRow("from R, absolute")
            << QByteArray(R"({"filename": "x", "filenameExpr": true})") << true << "/tmp/x.pdf"
            << "/tmp/x.pdf";
        QTest::newRow("R computed none")
            << QByteArray(R"({"filename": "x", "filenameExpr": true})") << false << ""
            << "/w/report.pdf";
        QTest::newRow("no name") << QByteArray("{}") << false << ""
                                 << "/w/summary.pdf";
    }
    void outputPaths()
    {
        QFETCH(QByteArray, definition);
        QFETCH(bool, computed);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(ReportFiles::outputPath(ReportDefinition::parse(definition), computed, name, "/w",
                                         "reports/summary.final.prep"),
                 path);
    }

    void texifyChecks_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");
        const QString notFound = "LaTeX not found. Please adjust the settings in the Options menu.";
        QTest::newRow("no setting") << false << ""
                                    << "LaTeX path is not setup. Please go in the Options.";
        QTest::newRow("empty") << true << "" << notFound;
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
        const QString first = ReportFiles::randomName();
        QCOMPARE(first.size(), 12);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]{12}$").match(first).hasMatch());
        QVERIFY(ReportFiles::randomName() != first);
    }

    // Every kind, R's values and elements added by R, compiled; the step
    // waits for R first.
    void everyKindCompiles()
    {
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
        const QString output = m_r->workingDirectory() + "/out/every.pdf";
        QCOMPARE(report()->reportFile(), output);
        QVERIFY(report()->viewButton()->isVisible() && report()->saveButton()->isVisible());
        const QString text = pdfText(output);
        for (const char *expected :
             {"Rapport annuel", "R VALUE", "Résultats", "Une réunion à Besançon.",
              "Value <[[x]]> and bold from R, café", "A box", "Numbers", "AB", "Added by R",
              "Text added by R.", "(1)"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     qPrintable(expected + ("\n---\n" + text)));

        QFile final(f.runner->programFolder() + "/report2-rep.tex");
        QVERIFY(final.open(QIODevice::ReadOnly));
        QVERIFY(final.readAll().contains("\\title{Title from R}"));

        // View, and save the report and its LaTeX text.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        report()->viewButton()->click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened, QUrl::fromLocalFile(output));
        for (QPushButton *save : {report()->saveButton(), report()->saveTexButton()}) {
            const QString target =
                f.dir.filePath(save == report()->saveButton() ? "saved.pdf" : "saved.tex");
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                dialog->selectFile(target);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            save->click();
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QVERIFY(
                saved.read(16).startsWith(save == report()->saveButton() ? "%PDF" : "\\document"));
        }

        // The added elements were used once: the next document is without them.
        f.runner->setNextSequence("main.pseq", "rep");
        report()->continueButton()->click();
        QVERIFY(waitForEnd("Report finished!"));
        QVERIFY(!pdfText(output).contains("Text added by R."));
    }

    // A LaTeX error is a failure: its messages are in the details, and the
    // report already at the output path stays.
    void failureKeepsTheOldReport()
    {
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
        QVERIFY(waitForEnd("The report could not be created: LaTeX reported errors. \"Show "
                           "details\" shows its messages."));
        QVERIFY(!report()->viewButton()->isVisible() && !report()->saveButton()->isVisible());
        QVERIFY2(report()->details()->toPlainText().contains("Undefined control sequence"),
                 qPrintable(report()->details()->toPlainText()));
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        report()->detailsButton()->click();
        QVERIFY(report()->details()->isVisible());
        QCOMPARE(report()->detailsButton()->text(), QStringLiteral("Hide details"));
        report()->continueButton()->click();
        QVERIFY(!report()->continueButton()->isEnabled());
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
    }

    // A file name R fails to compute gives report.pdf; the step waited for
    // R, which was busy preparing the program, and went on by itself.
    void nameFromFailingExpression()
    {
        open(R"j({"filename": "stop('no name')", "filenameExpr": true, "toc": false})j", "");
        QVERIFY(report());
        QCOMPARE(report()->state(), SequenceReport::WaitingForR);
        QCOMPARE(report()->statusText(), QStringLiteral("Waiting for R..."));
        QVERIFY(!report()->continueButton()->isVisible());
        QVERIFY(waitForEnd("Report finished!"));
        QCOMPARE(report()->reportFile(), m_r->workingDirectory() + "/report.pdf");
        QVERIFY(QFileInfo(report()->reportFile()).isFile());
    }

    // A compile that would never end ends, with pdflatex, when the user
    // cancels it, when the program is closed (Back, Restart) and when the
    // step is reset; only the cancel is the end of the step's visit.
    void endingACompile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("program closed") << "close";
        QTest::newRow("step reset") << "reset";
    }
    void endingACompile()
    {
        QFETCH(QString, how);
        open(
            R"({"toc": false, "elements": [{"type": "text", "data": {"text": "\\def\\a{\\a}\\a"}}]})");
        QTRY_VERIFY_WITH_TIMEOUT(report(), 30000);
        QSignalSpy ended(report(), &ISequence::ended);
        const QString folder = f.runner->programFolder();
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
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(folder).isEmpty(), 20000);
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
        QTemporaryDir mountPoint;
        const QString disk = mountPoint.path();
        const SmallDisk small(disk, 1024);
        if (!small.whyNot().isEmpty())
            QSKIP(qPrintable(small.whyNot()));
        const QString output = disk + "/report.pdf";
        open(QStringLiteral(R"({"filename": "%1", "toc": false})").arg(output).toUtf8());
        QVERIFY(waitForEnd("Report finished!"));
        const QByteArray pdf = contents(output);
        QVERIFY(pdf.startsWith("%PDF"));
        write(disk + "/saved.pdf", "an older report");
        write(disk + "/saved.tex", "an older text");
        QVERIFY(small.fill());

        for (QPushButton *save : {report()->saveButton(), report()->saveTexButton()}) {
            const QString target =
                disk + (save == report()->saveButton() ? "/saved.pdf" : "/saved.tex");
            const QByteArray before = contents(target);
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                    dialog->setOption(QFileDialog::DontConfirmOverwrite);
                    dialog->selectFile(target);
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            });
            save->click();
            QCOMPARE(contents(target), before);
            QCOMPARE(boxes.shown.size(), 1);
            QVERIFY2(boxes.shown.first().contains("No space left on device"),
                     qPrintable(boxes.shown.first()));
        }

        f.runner->setNextSequence("main.pseq", "rep");
        QSignalSpy ended(report(), &ISequence::ended);
        report()->continueButton()->click();
        const QString failed =
            QStringLiteral("The report could not be saved to %1: No space left on device")
                .arg(output);
        QVERIFY(waitForEnd(failed));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).value<ISequence::Outcome>(), ISequence::Failed);
        QCOMPARE(contents(output), pdf);
        QVERIFY(!report()->viewButton()->isVisible());
    }
};

ORVO_TEST_MAIN(TestReport)
#include "tst_report.moc"

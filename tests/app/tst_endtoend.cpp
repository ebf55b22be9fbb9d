/*
 * Drives a real Client through whole programs and checks the outcome in its widgets, its console
 * text and the files in the output folder. Each test writes the settings first, then constructs a
 * Client, opens a package through its ProgramManager or the home page, and polls the pages with a
 * timeout, because R answers later than the call that started it. The forms test goes one step
 * further: it records the user's answers, replays them in a separate process and compares both
 * script outputs. The tests share the stored settings and the one RManager instance, which is why
 * R is stopped at the end of each of them.
 */
#include "Client.h"
#include "CommandLine.h"
#include "GUIConsole.h"
#include "IGuiWidget.h"
#include "ISequence.h"
#include "ProgramChooser.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "ScriptProgram.h"
#include "SequenceGui.h"
#include "SequenceReport.h"
#include "TestSupport.h"
#include "Topbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

// The demo program, from the command line to its end page, with the real R.
class TestEndToEnd : public QObject
{
    Q_OBJECT

    static void configure(const QString &outputFolder)
    {
        // A default QSettings is the application's own store, which outlives a test. Clearing it
        // first drops keys left by an earlier test or run, so a Client constructed afterwards
        // finds these three values and nothing else. Call this before constructing the Client.
        QSettings settings;
        settings.clear();
        settings.setValue("rpath", QStringLiteral(R_EXECUTABLE));
        settings.setValue("outputfolder", outputFolder);
        settings.setValue("latexpath", QStringLiteral(TEXIFY));
    }

private slots:
    // A failed test leaves no program open for the next.
    void cleanup() { RManager::getInstance()->stop(); }

    // Follows one program from opening to closing. The order matters: the widgets and the console
    // are read on the end page, because "Main menu" then empties the list and deletes the program
    // folder.
    void demoRunsToItsEnd()
    {
        // Declared before the Client, and therefore destroyed after it: the output folder still
        // exists while the Client is being torn down.
        QTemporaryDir output;
        configure(output.path());
        Client client;
        QByteArray program = QByteArrayLiteral("orvo");
        QByteArray package = QByteArrayLiteral(DEMO_PACKAGE);
        // The entries point into the two byte arrays above, which must stay alive and unchanged
        // while argv is used. The parser is given the arguments without the program name, so only
        // entry 1 goes in.
        char *argv[] = {program.data(), package.data(), nullptr};
        ProgramManager *runner = client.runner();
        runner->open(CommandLine::parse({QString::fromLocal8Bit(argv[1])}).package);

        // Checked without waiting: opening unpacks the package and sets both titles before it
        // returns. Only what R does has to be waited for.
        QVERIFY(runner->isOpen());
        QCOMPARE(client.windowTitle(), QStringLiteral("ORVO demo - ORVO"));
        QCOMPARE(client.topbar()->title()->text(), QStringLiteral("ORVO demo"));
        // Kept in a local because the path is needed again after the program has closed, to see
        // that the folder is gone.
        const QString programFolder = runner->programFolder();
        QVERIFY(QFileInfo(programFolder + "/scripts/hello.R").isFile());
        // The unpacked folder holds the scripts, but main.pseq must not be left in it.
        QVERIFY(!QFileInfo::exists(programFolder + "/main.pseq"));

        // Waits for R, then walks: true, false with a return point through the
        // side sequence.
        // The report, with what the analysis added, at its output path.
        QTRY_VERIFY_WITH_TIMEOUT(
            client.viewer()->findChild<SequenceReport *>() &&
                client.viewer()->findChild<SequenceReport *>()->continueButton()->isVisible(),
            120000);
        // Fetched after the wait, so it is not null here: when the wait fails, the macro returns
        // from the test.
        auto *report = client.viewer()->findChild<SequenceReport *>();
        QCOMPARE(report->statusText(), QStringLiteral("Report finished!"));
        QCOMPARE(report->reportFile(), output.filePath("demo/demo-report.pdf"));
        // The PDF is checked by its text: the "-" makes pdftotext write to standard output instead
        // of a file. The tool must be installed, since waitForFinished also returns false for a
        // process that did not start.
        QProcess pdftotext;
        pdftotext.start("pdftotext", {report->reportFile(), "-"});
        QVERIFY(pdftotext.waitForFinished());
        const QString pdf = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // The expected texts are UTF-8 in this source, so they are decoded before the search; the
        // accented ones would not match otherwise. In the message, the inner parentheses build a
        // QString first, as a character pointer and a literal cannot be added.
        for (const char *text :
             {"Demo report", "Means by number of cylinders", "Added by the analysis", "20 models;",
              "Résumé en français", "Besançon", "(1)"})
            QVERIFY2(pdf.contains(QString::fromUtf8(text)), qPrintable(text + ("\n---\n" + pdf)));
        QTest::mouseClick(report->continueButton(), Qt::LeftButton);
        // The page is tested for null before its name is read, because the expression is evaluated
        // again and again while the viewer changes pages.
        QTRY_VERIFY_WITH_TIMEOUT(client.viewer()->currentPage() &&
                                     client.viewer()->currentPage()->objectName() == "SequenceEnd",
                                 60000);
        QCOMPARE(client.pages()->currentIndex(), int(Client::ViewerPage));
        // Takes the first label found under the end page, so the title has to stay the first one.
        auto *title = client.viewer()->currentPage()->findChild<QLabel *>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Program finished!"));

        QStandardItemModel *items = client.viewer()->items();
        // The failing script has a row and so does the report after it: an error in a script does
        // not end the walk.
        QCOMPARE(items->rowCount(), 4);
        QCOMPARE(items->item(0)->text(), QStringLiteral("Long analysis"));
        QCOMPARE(items->item(1)->text(), QStringLiteral("A script that fails"));
        QCOMPARE(items->item(2)->text(), QStringLiteral("Report"));
        QCOMPARE(items->item(3)->text(), QStringLiteral("The end"));
        // The title is text for the reader; the key is what marks this row as the end page.
        QCOMPARE(items->item(3)->data(ProgramViewer::keyRole).toString(),
                 QStringLiteral("__special:end"));

        // Read once the end page is there, so the output of the earlier scripts is already in it.
        // The later console checks use this same copy.
        const QString console = client.console()->output()->toPlainText();
        QVERIFY(console.contains("Hello from the ORVO demo"));
        QVERIFY(console.contains("[Condition sequence...]"));
        // The error stays on the top bar although the program went on to its end, because one of
        // its scripts fails on purpose.
        QVERIFY(client.topbar()->hasError());
        QCOMPARE(client.topbar()->message()->text(), QStringLiteral("Error in R!"));
        QVERIFY(QFileInfo(output.filePath("demo/side-analysis.txt")).isFile());
        QVERIFY(QFileInfo(output.filePath("demo/analysis.txt")).isFile());
        QVERIFY(console.contains("[User script: scripts/analysis.R]"));
        // The slope is printed after being read back from the workbook, so this one line depends
        // on both writing and reading it.
        QVERIFY2(console.contains("Slope for 8 cylinders, read back from slopes.xlsx: -2.192"),
                 qPrintable(console));
        QVERIFY(QFileInfo(output.filePath("demo/slopes.xlsx")).isFile());
        QVERIFY(console.contains("the demo script failed on purpose"));
        // overrideCursor() is null when no override is active; a busy cursor that was set and not
        // restored would show up here.
        QVERIFY(!QApplication::overrideCursor());

        // "Main menu": the program folder goes, the output folder stays.
        auto *mainMenu = client.viewer()->currentPage()->findChild<QPushButton *>();
        // This is the first button found on the page. Comparing its text before the click makes a
        // changed button order fail here instead of pressing something else.
        QCOMPARE(mainMenu->text(), QStringLiteral("Main menu"));
        QTest::mouseClick(mainMenu, Qt::LeftButton);
        QVERIFY(!runner->isOpen());
        QVERIFY(!QFileInfo::exists(programFolder));
        QVERIFY(QFileInfo(output.filePath("demo")).isDir());
        QCOMPARE(client.pages()->currentIndex(), int(Client::ChooserPage));
        QCOMPARE(client.windowTitle(), QStringLiteral("ORVO"));
        QCOMPARE(client.topbar()->title()->text(), QStringLiteral("Select a program"));
        QVERIFY(!client.topbar()->hasError());
        // The same model object as before closing: the viewer has to empty it, not replace it, or
        // this pointer would be stale.
        QCOMPARE(items->rowCount(), 0);
        RManager::getInstance()->stop();
    }

    // The demo opened from the home page, listed, and run again from its row.
    void homePageListsAndRunsTheDemo()
    {
        QTemporaryDir output;
        configure(output.path());
        // The list of programs outlasts a run, so its database is deleted before the Client is
        // constructed; the zero rows expected below depend on it. The result is ignored because
        // the file need not exist.
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                      "/client.db");
        Client client;
        client.show();
        QVERIFY(QTest::qWaitForWindowExposed(&client));
        ProgramManager *runner = client.runner();
        ProgramChooser *chooser = client.chooser();
        QCOMPARE(client.pages()->currentIndex(), int(Client::ChooserPage));
        QCOMPARE(chooser->model()->rowCount(), 0);

        // Must exist before the click: the file dialog is modal, and the click does not return
        // until the dialog has been answered. A failed QVERIFY in the handler leaves only the
        // handler, but still marks the test as failed.
        TestSupport::ModalBoxes boxes([](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            dialog->selectFile(QStringLiteral(DEMO_PACKAGE));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(chooser->openButton(), Qt::LeftButton);
        QVERIFY(runner->isOpen());
        QCOMPARE(client.topbar()->title()->text(), QStringLiteral("ORVO demo"));
        // Opening a program adds it to the home page's list at once, while the switch to the
        // viewer page comes later and is waited for.
        QCOMPARE(chooser->model()->rowCount(), 1);
        QCOMPARE(chooser->model()->index(0, 0).data().toString(), QStringLiteral("ORVO demo"));
        QTRY_COMPARE_WITH_TIMEOUT(client.pages()->currentIndex(), int(Client::ViewerPage), 30000);

        runner->returnToMainMenu();
        QVERIFY(!runner->isOpen());
        QCOMPARE(client.pages()->currentIndex(), int(Client::ChooserPage));

        QTableView *table = chooser->table();
        // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
        // table itself.
        const QRect row = table->visualRect(chooser->model()->index(0, 0));
        // A double click: press and release, then the second press.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(runner->isOpen());
        QCOMPARE(client.topbar()->title()->text(), QStringLiteral("ORVO demo"));
        QTRY_COMPARE_WITH_TIMEOUT(client.pages()->currentIndex(), int(Client::ViewerPage), 30000);
        runner->returnToMainMenu();
        RManager::getInstance()->stop();
    }

    // A program using a package R lacks: the user is told before it starts,
    // and may close it or go on.
    void missingPackagesAsked()
    {
        QTemporaryDir output;
        configure(output.path());
        Client client;
        client.show();
        const QString package = output.filePath("uses.kel");
        // The call sits behind if (FALSE), so R never evaluates it. The package must therefore be
        // found by reading the script, and the program can still run to its end without it.
        QVERIFY(writeScriptProgram(package, "if (FALSE) orvoNoSuchPackage::f()\n"));
        ProgramManager *runner = client.runner();

        // The order of the answers matters: the first pass leaves the program closed so that the
        // second can open it again, and the second leaves it running for the wait after the loop.
        for (const char *answer : {"Close the program", "Continue anyway"}) {
            QString informative;
            // Created anew in each pass, so its list of boxes starts empty. The informative text
            // is copied out because the box is on its way out once a button is clicked.
            TestSupport::ModalBoxes boxes([&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                QVERIFY(box);
                informative = box->informativeText();
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == QLatin1String(answer))
                        button->click();
                }
            });
            runner->open(package);
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.isEmpty(), 30000);
            // Comparing the whole list also proves that no second box came up. An entry is the
            // title and the text, joined by a bar.
            QCOMPARE(boxes.shown, QStringList{"Missing R packages|This program uses R packages "
                                              "that R does not have: orvoNoSuchPackage."});
            QVERIFY(informative.contains("install.packages(\"orvoNoSuchPackage\")"));
        }
        // Closed, then reopened and run to its end.
        QTRY_VERIFY_WITH_TIMEOUT(client.viewer()->currentPage() &&
                                     client.viewer()->currentPage()->objectName() == "SequenceEnd",
                                 30000);
        runner->returnToMainMenu();
        RManager::getInstance()->stop();
    }

    // The forms demo: the form as R fills it, refused until it is complete
    // and R accepts the age, a field added by R, and a script that prints
    // what was submitted.
    void formsDemoRunsToItsEnd()
    {
        QTemporaryDir output;
        configure(output.path());
        Client client;
        client.show();
        // What the user submits is recorded, to be run again unattended.
        client.recordAnswers(output.filePath("answers.json"));
        ProgramManager *runner = client.runner();
        runner->open(QStringLiteral(FORMS_PACKAGE));
        QTRY_VERIFY_WITH_TIMEOUT(client.viewer()->findChild<SequenceGui *>() &&
                                     client.viewer()->findChild<SequenceGui *>()->state() ==
                                         SequenceGui::Ready,
                                 30000);
        SequenceGui *form = client.viewer()->findChild<SequenceGui *>();
        // Looks the field up by its id on each call. It does not test for null, so use it for
        // fields that are already on the form.
        const auto field = [&](const char *id) {
            return form->widget(QLatin1String(id))->findChild<QLineEdit *>();
        };
        QCOMPARE(field("analyst")->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(form->widget("method")->findChild<QComboBox *>()->currentText(),
                 QStringLiteral("Generalised linear model"));

        // The first submission stops at the unchecked box and the error shows at once. The second,
        // with the box checked, gets as far as the age, which R refuses, so that message has to be
        // waited for.
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QVERIFY(form->errorLabel()->isVisible());
        QCOMPARE(form->widget("agree")->message()->text(),
                 QStringLiteral("Please check this field"));
        form->widget("agree")->findChild<QCheckBox *>()->click();
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->widget("age")->message()->isVisible(), 30000);
        QCOMPARE(form->widget("age")->message()->text(), QStringLiteral("Incorrect value."));

        // The 21 comes back in the script's output below as the youngest age.
        field("age")->setText("21");
        // The slider let go at 90: its code sets alpha.
        auto *slider = form->widget("confidence")->findChild<QSlider *>();
        // Pressing and releasing emit sliderPressed and sliderReleased, which setValue() alone
        // does not. Letting go at 90 puts 0.1 in alpha, and the script later prints both.
        slider->setSliderDown(true);
        slider->setValue(90);
        slider->setSliderDown(false);
        QTRY_COMPARE_WITH_TIMEOUT(field("alpha")->text(), QStringLiteral("0.1"), 30000);
        // R adds the reviewer field and a message on the analyst field, so both are awaited before
        // submitting. The reviewer's name is not typed here; it arrives with the field.
        QTest::mouseClick(form->widget("more")->findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->widget("reviewer"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(form->widget("analyst")->message()->isVisible(), 30000);
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(client.viewer()->currentPage()->objectName() == "SequenceEnd",
                                 30000);
        const QString console = client.console()->output()->toPlainText();
        for (const char *line :
             {"Analyst:    Ada Lovelace", "Reviewer:   Grace Hopper",
              "Ages:       21 (youngest), 18 to 65", "Confidence: 90 % (alpha 0.1 )",
              "Method:     glm ; test two", "Variables:  mpg, wt", "Start:      01 March 2026"})
            QVERIFY2(console.contains(QLatin1String(line)), qPrintable(console));
        QVERIFY(!client.topbar()->hasError());
        runner->returnToMainMenu();
        RManager::getInstance()->stop();

        // The button and the slider ran R code: the visit is recorded as what
        // the user did, in order, and repeats to the same script output.
        QFile recorded(output.filePath("answers.json"));
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // Under the form's file name lies an array of visits, and each visit is an array of
        // actions. If the file does not parse, the chain ends in an empty array and the checks
        // below fail.
        const QJsonArray actions = QJsonDocument::fromJson(recorded.readAll())
                                       .object()
                                       .value("study.pgui")
                                       .toArray()
                                       .first()
                                       .toArray();
        // contains() compares whole objects, so an action with an extra key or another type of
        // value would not match.
        QVERIFY(actions.contains(QJsonObject{{"press", "more"}}));
        QVERIFY(actions.contains(QJsonObject{{"set", "reviewer"}, {"value", "Grace Hopper"}}));
        // Numbers as JSON numbers, also in pairs.
        QVERIFY(actions.contains(QJsonObject{{"set", "ages"}, {"value", QJsonArray{18, 65}}}));
        // Runs the same package with the recorded answers in a process of its own. It writes to a
        // separate folder, so its files do not mix with those of the visit above.
        QProcess unattended;
        unattended.start(QStringLiteral(ORVO),
                         {"--run", FORMS_PACKAGE, "--answers", output.filePath("answers.json"),
                          "--output", output.filePath("again")});
        QVERIFY(unattended.waitForFinished(120000));
        QVERIFY2(unattended.exitCode() == 0, unattended.readAllStandardError().constData());
        QFile log(output.filePath("again/forms/run.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString repeated = QString::fromUtf8(log.readAll());
        // Cuts out the part printed by the script, since the text around it differs between
        // console and log. With "Analyst:" at 100 and "Checked:" at 400 it takes 320 characters,
        // from 100 to 419, which is 12 past the label "Checked:".
        const auto scriptOutput = [](const QString &text) {
            return text.mid(text.indexOf("Analyst:"),
                            text.indexOf("Checked:") + 20 - text.indexOf("Analyst:"));
        };
        QCOMPARE(scriptOutput(repeated), scriptOutput(console));
    }
};

ORVO_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

#include "Client.h"
#include "DevelopmentBar.h"
#include "GUIConsole.h"
#include "IGuiWidget.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "SequenceGui.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

// A program run from its folder with the real R, as its author runs it with
// `orvo --dev`: checked, reloaded from the changed files in the same R.
class TestDevRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_output;

    static bool write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // A script that leaves a value in R's workspace, then a form.
    static bool writeProgram(const QString &folder, const QByteArray &start)
    {
        return write(folder + "/manifest.json",
                     R"({"name": "Work in progress", "kelVersion": 20000, "start": ")" + start +
                         R"("})") &&
               write(folder + "/main.pseq", R"({"start": "s", "steps": [
                   {"id": "s", "type": "start", "nextStep": "setup"},
                   {"id": "setup", "name": "Setup", "type": "rscript", "nextStep": "ask",
                    "data": {"file": "setup.R"}},
                   {"id": "ask", "name": "Ask", "type": "gui", "data": {"file": "ask.pgui"}}]})") &&
               write(folder + "/setup.R", "kept <- 'from the first run'\n") &&
               write(folder + "/ask.pgui", R"({"widgets": [
                   {"id": "name", "type": "text", "data": {"label": "Name"}}]})");
    }

    static SequenceGui *readyForm(Client &client)
    {
        auto *form = qobject_cast<SequenceGui *>(client.viewer()->currentPage());
        return form && form->state() == SequenceGui::Ready ? form : nullptr;
    }

    static QStringList labels(QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

private slots:
    void init()
    {
        QSettings settings;
        settings.clear();
        settings.setValue("rpath", QStringLiteral(R_EXECUTABLE));
        settings.setValue("outputfolder", m_output.path());
    }
    void cleanup() { RManager::getInstance()->stop(); }

    // The form file changes on disk: the reload shows it anew, and R's
    // workspace is the one the first run filled.
    void reloadKeepsTheWorkspace()
    {
        QTemporaryDir folder;
        QVERIFY(writeProgram(folder.path(), "main.pseq"));
        // Mentioned by no step: a warning, for the console.
        QVERIFY(write(folder.filePath("notes.txt"), "to do\n"));
        Client client;
        client.runFolder(folder.path());
        QTRY_VERIFY_WITH_TIMEOUT(readyForm(client), 30000);
        ProgramManager *runner = client.runner();
        QVERIFY(runner->isFolderRun());
        QVERIFY(labels(readyForm(client)).contains("Name"));
        const QString console = client.console()->output()->toPlainText();
        QVERIFY2(console.contains("notes.txt: warning: "), qPrintable(console));
        DevelopmentBar *bar = client.developmentBar();
        QVERIFY(!bar->isVisible());

        // Saved as many editors save: written beside, renamed over it.
        QVERIFY(write(folder.filePath("ask.pgui.new"), R"({"widgets": [
            {"id": "name", "type": "text", "data": {"label": "Your name"}},
            {"id": "kept", "type": "text", "data": {"label": "Kept", "isR": true,
                                                    "value": "kept"}}]})"));
        QVERIFY(QFile::remove(folder.filePath("ask.pgui")));
        QVERIFY(QFile::rename(folder.filePath("ask.pgui.new"), folder.filePath("ask.pgui")));
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
        // The program goes on meanwhile.
        QVERIFY(readyForm(client)->isEnabled());
        QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(readyForm(client) && readyForm(client)->widget("kept"), 30000);
        SequenceGui *form = readyForm(client);
        QVERIFY(labels(form).contains("Your name"));
        QCOMPARE(form->widget("kept")->findChild<QLineEdit *>()->text(),
                 QStringLiteral("from the first run"));
        QCOMPARE(client.pages()->currentIndex(), int(Client::ViewerPage));
        // One form view, the new one; its step is in the list again.
        QCOMPARE(client.viewer()->findChildren<SequenceGui *>().size(), 1);
        QCOMPARE(client.viewer()->items()->rowCount(), 1);

        // A second change is offered again: the renamed file is watched.
        QVERIFY(write(folder.filePath("ask.pgui"), R"({"widgets": []})"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
        runner->returnToMainMenu();
    }

    // A program with errors does not start; once fixed, a reload starts it.
    void errorsKeepItFromStarting()
    {
        QTemporaryDir folder;
        QVERIFY(writeProgram(folder.path(), "missing.pseq"));
        Client client;
        client.runFolder(folder.path());
        DevelopmentBar *bar = client.developmentBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 30000);
        const QString problems = bar->problems()->toPlainText();
        QVERIFY2(problems.contains("error: ") && problems.contains("missing.pseq"),
                 qPrintable(problems));
        QCOMPARE(client.pages()->currentIndex(), int(Client::MessagePage));
        QVERIFY(!client.runner()->isOpen());

        QVERIFY(writeProgram(folder.path(), "main.pseq"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->message()->text().contains("changed"), 10000);
        QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(readyForm(client), 30000);
        QVERIFY(client.runner()->isOpen());
        client.runner()->returnToMainMenu();
    }
};

ORVO_TEST_MAIN(TestDevRun)
#include "tst_devrun.moc"

#include "ISequence.h"
#include "PackageWriter.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "SequenceCondition.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

namespace {
// A step view that records what the runner does with it.
class ProbeView : public ISequence
{
public:
    ProbeView(ProgramManager &runner, const StepReference &reference)
        : m_runner(runner)
        , m_reference(reference)
    {
        setObjectName(QStringLiteral("probe:") + reference.viewKey());
    }
    void start() override
    {
        ++starts;
        for (const auto &pending : m_runner.takePendingCommands(this))
            runCommand(pending.command, pending.arguments);
    }
    void runCommand(const QString &command, const QVariantList &arguments) override
    {
        received.append(command + QLatin1Char(' ') +
                        QVariant(arguments).toStringList().join(QLatin1Char(',')));
    }
    int starts = 0;
    QStringList received;

private:
    ProgramManager &m_runner;
    StepReference m_reference;
};

QByteArray steps(const QString &start, const QStringList &stepObjects)
{
    return QStringLiteral("{\"start\": \"%1\", \"steps\": [%2]}")
        .arg(start, stepObjects.join(QLatin1Char(',')))
        .toUtf8();
}

QString step(const QString &id, const QString &type, const QString &next = QString(),
             const QString &data = QStringLiteral("{}"))
{
    return QStringLiteral("{\"id\": \"%1\", \"name\": \"Step %1\", \"type\": \"%2\", "
                          "\"nextStep\": \"%3\", \"data\": %4}")
        .arg(id, type, next, data);
}
} // namespace

class TestRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;
    std::unique_ptr<RManager> m_r;
    std::unique_ptr<ProgramViewer> m_viewer;
    std::unique_ptr<ProgramManager> m_runner;
    std::unique_ptr<QSignalSpy> m_errors;

    QString package(const QVector<PackageWriter::Entry> &entries,
                    const QByteArray &manifest = R"({"name": "Test", "start": "main.pseq"})")
    {
        QVector<PackageWriter::Entry> all{{"manifest.json", manifest}};
        all += entries;
        const QString path = m_dir.filePath(QStringLiteral("program%1.kel").arg(++m_count));
        PackageWriter::write(path, all);
        return path;
    }
    // Opens a program and walks into it without waiting for R.
    void run(const QString &path)
    {
        m_runner->open(path);
        QVERIFY(m_runner->isOpen());
        QVERIFY(m_runner->isWaitingForR());
        m_runner->finishInit();
    }
    QString current() const
    {
        QWidget *page = m_viewer->currentPage();
        return page ? page->objectName() : QString();
    }
    ProbeView *probe(const QString &key) const
    {
        return m_viewer->findChild<ProbeView *>(QStringLiteral("probe:") + key);
    }
    QStringList errors() const
    {
        QStringList texts;
        for (const QList<QVariant> &call : *m_errors)
            texts << call.first().toString();
        return texts;
    }
    QStringList sidebar() const
    {
        QStringList names;
        for (int row = 0; row < m_viewer->items()->rowCount(); ++row)
            names << m_viewer->items()->item(row)->text();
        return names;
    }

private slots:
    void init()
    {
        m_r = std::make_unique<RManager>();
        m_r->setOutputFolder(m_dir.filePath("output"));
        QDir().mkpath(m_dir.filePath("output"));
        m_viewer = std::make_unique<ProgramViewer>();
        m_runner = std::make_unique<ProgramManager>(m_r.get(), m_viewer.get());
        m_runner->setViewFactory(StepGui, [](ProgramManager &runner, const StepDefinition &,
                                             const StepReference &reference) {
            return new ProbeView(runner, reference);
        });
        m_errors = std::make_unique<QSignalSpy>(m_runner.get(), &ProgramManager::errorReported);
    }
    void cleanup()
    {
        m_runner->close();
        m_runner.reset();
        m_viewer.reset();
        m_r.reset();
    }

    void startStepIsNeverShown()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start")})}}));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        QCOMPARE(sidebar(), QStringList{"End of program"});
        QVERIFY(m_runner->stepStack().isEmpty());
        QVERIFY(errors().isEmpty());
    }

    void sequenceStepReturnsToTheStepAfterIt()
    {
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "call"),
                                  step("call", "sequence", "after", R"({"file": "sub/b.pseq"})"),
                                  step("after", "gui")})},
                     {"sub/b.pseq", steps("bs", {step("bs", "start", "b1"), step("b1", "gui")})}}));
        QCOMPARE(current(), QStringLiteral("probe:sub/b.pseq/b1"));
        m_runner->next();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/after"));
        m_runner->next();
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        QCOMPARE(sidebar(), (QStringList{"Step b1", "Step after", "End of program"}));
        QVERIFY(errors().isEmpty());
    }

    void setNextSequenceShowsTheStepThenComesBack()
    {
        run(package(
            {{"main.pseq", steps("s", {step("s", "start", "form"), step("form", "gui", "after"),
                                       step("after", "gui"), step("jump", "start", "target"),
                                       step("target", "gui")})}}));
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/form"));
        m_runner->RCommand("setNextSequence", {QStringList{"main.pseq", "jump"}});
        QCOMPARE(m_runner->stepStack().size(), 2);
        m_runner->next();
        // A Start step named this way leads on to its "nextStep".
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/target"));
        m_runner->next();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/after"));
    }

    void missingPiecesAreReportedAndSkipped()
    {
        run(package(
            {{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "nowhere")})}}));
        m_runner->RCommand("setNextSequence", {QStringList{"gone.pseq", "x"}});
        m_runner->next();
        QCOMPARE(errors(), (QStringList{"Could not find sequence: gone.pseq/x.",
                                        "Could not go to step main.pseq/nowhere.",
                                        "Could not find step: main.pseq/nowhere."}));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
    }

    void unknownStepTypeAndMissingViewKinds()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start", "odd"), step("odd", "Gui", "r"),
                                               step("r", "report")})}}));
        QCOMPARE(errors(),
                 (QStringList{"Unknow sequence.",
                              "Could not show step main.pseq/r: this version of ORVO cannot show "
                              "report steps."}));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
    }

    void revisitingAFormReusesItsView()
    {
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "form"), step("form", "gui", "form")})}}));
        ProbeView *form = probe("main.pseq/form");
        QCOMPARE(form->starts, 1);
        m_runner->next();
        m_runner->next();
        QCOMPARE(probe("main.pseq/form"), form);
        QCOMPARE(form->starts, 3);
        QCOMPARE(sidebar(), QStringList{"Step form"});
        QCOMPARE(m_viewer->list()->selectionModel()->selectedIndexes().size(), 1);
    }

    void commandRouting()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "b"),
                                               step("b", "gui")})}}));
        ProbeView *a = probe("main.pseq/a");
        m_runner->RCommand("gui.setValue", {"this", "x", "1"});
        m_runner->RCommand("report.addText", {"current", "1", "t"});
        m_runner->RCommand("gui.hide", {QStringList{"main.pseq", "a"}, "y"});
        m_runner->RCommand("script.setProgress", {"TRUE", "5", "m"});
        QCOMPARE(a->received, (QStringList{"gui.setValue x,1", "report.addText 1,t", "gui.hide y",
                                           "script.setProgress TRUE,5,m"}));

        // Commands for a step not reached yet wait, in order, for its start.
        m_runner->RCommand("gui.setValue", {QStringList{"main.pseq", "b"}, "first"});
        m_runner->RCommand("gui.show", {QStringList{"main.pseq", "b"}, "second"});
        m_runner->RCommand("gui.show", {QStringList{"main.pseq", "never"}, "dropped"});
        QCOMPARE(m_runner->pendingCount(), 3);
        m_runner->next();
        QCOMPARE(probe("main.pseq/b")->received,
                 (QStringList{"gui.setValue first", "gui.show second"}));
        QCOMPARE(m_runner->pendingCount(), 1);

        m_runner->RCommand("gui.show", {});
        m_runner->RCommand("gui.show", {QStringList{"only-one"}});
        m_runner->RCommand("gui.show", {"that"});
        m_runner->RCommand("setNextSequence", {"main.pseq", "b"});
        m_runner->RCommand("plot.draw", {"x"});
        QCOMPARE(errors(), (QStringList{"gui.show: Wrong arguments.", "gui.show: Wrong arguments.",
                                        "gui.show: Wrong arguments.",
                                        "orvo.setNextSequence: Wrong arguments.",
                                        "plot.draw: Function does not exists."}));
        m_runner->close();
        QCOMPARE(m_runner->pendingCount(), 0);
    }

    void commandsWithoutAStep()
    {
        m_runner->RCommand("gui.show", {"this", "x"});
        m_runner->RCommand("script.setProgress", {"TRUE"});
        QCOMPARE(errors(), (QStringList{"gui.show: Wrong arguments.",
                                        "script.setProgress: Wrong arguments."}));
    }

    void longChainsDoNotExhaustTheStack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("start steps") << "start";
        QTest::newRow("missing steps") << "missing";
        QTest::newRow("sequence steps") << "sequence";
    }
    void longChainsDoNotExhaustTheStack()
    {
        QFETCH(QString, kind);
        const int length = 20000;
        QStringList chain{step("s", "start", "n0")};
        QVector<PackageWriter::Entry> files;
        for (int i = 0; i < length; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            const QString next = QStringLiteral("n%1").arg(i + 1);
            if (kind == "start")
                chain << step(id, "start", next);
            else if (kind == "sequence")
                chain << step(id, "sequence", next, R"({"file": "leaf.pseq"})");
        }
        chain << step(QStringLiteral("n%1").arg(length), "gui");
        files.append({"main.pseq", steps("s", chain)});
        files.append({"leaf.pseq", steps("l", {step("l", "start")})});
        if (kind == "missing") {
            // The chain lies on the stack as return points of forced steps.
            run(package(files));
            m_errors->clear();
            for (int i = 0; i < length; ++i)
                m_runner->setNextSequence("main.pseq", QStringLiteral("gone%1").arg(i));
            m_runner->next();
            QCOMPARE(errors().size(), length);
            QCOMPARE(current(), QStringLiteral("SequenceEnd"));
            return;
        }
        run(package(files));
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/n%1").arg(length));
        QVERIFY(errors().isEmpty());
    }

    void loopsWithoutAViewAreCut()
    {
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "again"),
                                  step("again", "sequence", "", R"({"file": "main.pseq"})")})}}));
        QCOMPARE(errors().size(), 1);
        QVERIFY(errors().first().contains("go round"));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
    }

    void admissionErrors_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QString>("message");
        QTest::newRow("no start") << QByteArray(R"({"name": "x"})") << QByteArray("{}")
                                  << "No starting sequence defined.";
        QTest::newRow("missing start file") << QByteArray(R"({"start": "other.pseq"})")
                                            << QByteArray("{}") << "Invalid starting sequence.";
        QTest::newRow("no start step")
            << QByteArray(R"({"start": "main.pseq"})") << QByteArray(R"({"steps": []})")
            << "Could not find a starting step in sequence.";
        QTest::newRow("newer") << QByteArray(R"({"start": "main.pseq", "kelVersion": 20001})")
                               << QByteArray("{}")
                               << "This program was made with a newer version of ORVO and can't "
                                  "be executed.";
    }
    void admissionErrors()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, sequence);
        QFETCH(QString, message);
        QString shown;
        TestSupport::whenModalShown([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QSignalSpy titles(m_runner.get(), &ProgramManager::titleChanged);
        m_runner->open(package({{"main.pseq", sequence}}, manifest));
        QCOMPARE(shown, message);
        QVERIFY(!m_runner->isOpen());
        QCOMPARE(titles.count(), 0);
    }

    void secondProgramIsRefused()
    {
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}});
        run(path);
        QString shown;
        TestSupport::whenModalShown([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            shown = box->text() + "|" + box->detailedText();
            box->button(QMessageBox::Ok)->click();
        });
        m_runner->open(path);
        QCOMPARE(shown, QStringLiteral("A program is already opened!|"));
        QVERIFY(probe("main.pseq/a"));
    }

    void closeAndViewer()
    {
        QSignalSpy lists(m_runner.get(), &ProgramManager::listTypeChanged);
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}},
                    R"({"start": "main.pseq", "settings": {"listType": "history"}})"));
        QCOMPARE(lists.first().first().toInt(), 2);
        QVERIFY(m_viewer->findChild<QWidget *>("sidebar")->isHidden());
        const QString folder = m_runner->programFolder();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo(m_dir.filePath("output/program%1").arg(m_count)).isDir());
        m_runner->close();
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo(m_dir.filePath("output/program%1").arg(m_count)).isDir());
        QCOMPARE(m_viewer->items()->rowCount(), 0);
        QCOMPARE(current(), QStringLiteral("sequenceWait"));
    }

    void endViewActions()
    {
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "e"), step("e", "end")})}});
        run(path);
        QCOMPARE(sidebar(), QStringList{"Step e"});
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        QList<QPushButton *> buttons = m_viewer->currentPage()->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 3);
        for (QPushButton *button : buttons)
            QCOMPARE(button->objectName(), QStringLiteral("nicebutton"));
        // R never prepared a program folder: nothing to open.
        QTest::mouseClick(buttons[2], Qt::LeftButton);

        QSignalSpy chooser(m_runner.get(), &ProgramManager::chooserPageRequested);
        QTest::mouseClick(buttons[1], Qt::LeftButton); // Restart
        QCOMPARE(chooser.count(), 1);
        QVERIFY(m_runner->isOpen());
        QVERIFY(m_runner->isWaitingForR());
        m_runner->finishInit();
        buttons = m_viewer->currentPage()->findChildren<QPushButton *>();
        QSignalSpy select(m_runner.get(), &ProgramManager::selectShown);
        QSignalSpy titles(m_runner.get(), &ProgramManager::titleChanged);
        QTest::mouseClick(buttons[0], Qt::LeftButton); // Main menu
        QVERIFY(!m_runner->isOpen());
        QCOMPARE(select.count(), 1);
        QCOMPARE(titles.first().first().toString(), QString());
    }

    void conditionsWithR_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("isTrue");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("text TRUE") << "\"TRUE\"" << true;
        QTest::newRow("text true") << "'tRuE'" << true;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("two TRUEs") << "c(TRUE, TRUE)" << false;
        QTest::newRow("error") << "stop('no')" << false;
    }
    void conditionsWithR()
    {
        QFETCH(QString, expression);
        QFETCH(bool, isTrue);
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        const QString data = QStringLiteral("{\"r\": \"%1\", \"nextStepOnFalse\": \"no\"}")
                                 .arg(QString(expression).replace('"', "\\\""));
        m_runner->open(package(
            {{"main.pseq", steps("s", {step("s", "start", "c"), step("c", "condition", "yes", data),
                                       step("yes", "gui"), step("no", "gui", "")})}}));
        QTRY_VERIFY_WITH_TIMEOUT(current().startsWith("probe:"), 30000);
        QCOMPARE(current(), isTrue ? QStringLiteral("probe:main.pseq/yes")
                                   : QStringLiteral("probe:main.pseq/no"));
        QVERIFY(!QApplication::overrideCursor());
        // The condition has no sidebar item.
        QCOMPARE(sidebar().size(), 1);
        if (!isTrue) {
            // The false branch ends; the condition's own "nextStep" follows.
            m_runner->next();
            QCOMPARE(current(), QStringLiteral("probe:main.pseq/yes"));
        }
        m_r->stop();
    }

    void conditionWaitsForRAndKeepsTheCursorBalanced()
    {
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        m_runner->open(
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "c"),
                                               step("c", "condition", "yes", R"({"r": "TRUE"})"),
                                               step("yes", "gui")})}}));
        QTRY_COMPARE_WITH_TIMEOUT(current(), QStringLiteral("probe:main.pseq/a"), 30000);
        m_r->execute("Sys.sleep(1)", "[test]");
        m_runner->next();
        auto *condition = qobject_cast<SequenceCondition *>(m_viewer->currentPage());
        QVERIFY(condition);
        QCOMPARE(condition->statusText(), QStringLiteral("Waiting for R..."));
        QTRY_COMPARE_WITH_TIMEOUT(current(), QStringLiteral("probe:main.pseq/yes"), 30000);
        QVERIFY(!QApplication::overrideCursor());

        // R stopping in the middle of an evaluation takes the wait cursor down.
        m_runner->close();
        m_runner->open(package({{"main.pseq", steps("s", {step("s", "start", "c"),
                                                          step("c", "condition", "yes",
                                                               R"({"r": "{Sys.sleep(30); TRUE}"})"),
                                                          step("yes", "gui")})}}));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::overrideCursor(), 30000);
        m_r->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->status() != RManager::Started, 10000);
        QVERIFY(!QApplication::overrideCursor());
    }

    // What the last run's R code still says while the next program waits for
    // R is not taken for the next program's.
    void staleCommandsAreDropped()
    {
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
        m_r->execute("Sys.sleep(1); orvo.setNextSequence(orvo.step('main.pseq', 'b'))",
                     "[old run]");
        const QSignalSpy errors(m_runner.get(), &ProgramManager::errorReported);
        m_runner->open(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui"),
                                                          step("b", "gui")})}}));
        QVERIFY(m_runner->isWaitingForR());
        QTRY_COMPARE_WITH_TIMEOUT(current(), QStringLiteral("probe:main.pseq/a"), 30000);
        QCOMPARE(errors.count(), 0);
        m_r->stop();
    }
};

ORVO_TEST_MAIN(TestRunner)
#include "tst_runner.moc"

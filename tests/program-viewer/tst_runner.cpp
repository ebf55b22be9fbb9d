/*
 * Drives ProgramManager through small packages written for the test at hand, then compares what
 * came of it: the current page, the sidebar, the error texts, the reported failures and the code
 * sent to R. R is played by a FakeRSession, which completes a statement only when the test calls
 * finishNext() or finishAll(), so a test can stop between two statements and look. Form steps are
 * shown by ProbeView, which records its starts and commands, while end and condition steps get
 * their real views. QtTest calls init() before and cleanup() after a test function and each of its
 * data rows; the session must exist before the runner and outlive it. conditionsWithR() alone
 * swaps the scripted session for a real R process.
 */
#include "FakeRSession.h"
#include "ISequence.h"
#include "RManager.h"
#include "RunnerFixture.h"
#include "SequenceCondition.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRandomGenerator>

#include <memory>

namespace {
// A step view that records what the runner does with it.
class ProbeView : public ISequence
{
public:
    // The object name carries the step's key, for example "probe:main.pseq/a". Both probe() and
    // the comparisons with current() find a view by that name.
    ProbeView(ProgramManager &runner, const StepReference &reference)
        : m_runner(runner)
    {
        setObjectName(QStringLiteral("probe:") + reference.viewKey());
    }
    // Commands that arrived before this view existed wait in the runner, and the view has to fetch
    // them itself. Without this loop commandRouting() would find nothing received on step b.
    void start() override
    {
        ++starts;
        for (const auto &pending : m_runner.takePendingCommands(this))
            runCommand(pending.command, pending.arguments);
    }
    // Writes a command down as its name, a space and the arguments joined by commas. The runner
    // has already taken off the argument that names the target, so "gui.setValue" with {"this",
    // "x", "1"} is recorded as "gui.setValue x,1".
    void runCommand(const QString &command, const QVariantList &arguments) override
    {
        received.append(command + QLatin1Char(' ') +
                        QVariant(arguments).toStringList().join(QLatin1Char(',')));
    }
    // Counts showings rather than views: a view that is shown again is started again.
    int starts = 0;
    QStringList received;

private:
    ProgramManager &m_runner;
};

} // namespace

using namespace StepFiles;

// The runner's navigation, routing and failures, and the condition and end
// steps, on a scripted R.
class TestRunner : public QObject
{
    Q_OBJECT

    RunnerFixture f;
    // The runner inside f works on this session through a plain pointer. Members are destroyed in
    // reverse order, so this one would go before f; cleanup() therefore takes f down explicitly
    // first.
    std::unique_ptr<FakeRSession> m_r;

    // Takes the session as a parameter so that conditionsWithR() can build the same fixture on a
    // real R.
    void setUp(IRSession *r)
    {
        f.setUp(r);
        // Only form steps are given a probe. No factory is set here for report steps, which
        // unknownStepTypeAndMissingViewKinds() relies on. The new view ends up below the viewer,
        // where probe() looks for it.
        f.runner->setViewFactory(StepGui, [](ProgramManager &runner, const StepDefinition &,
                                             const StepReference &reference) {
            return new ProbeView(runner, reference);
        });
    }
    // The default manifest starts at main.pseq, so a test that passes none must put a file of that
    // name in its entries.
    QString package(const QVector<PackageWriter::Entry> &entries,
                    const QByteArray &manifest = R"({"name": "Test", "start": "main.pseq"})")
    {
        return f.package(entries, manifest);
    }
    // Opens a program and walks into it; R prepares it at once.
    void run(const QString &path)
    {
        // A failing QVERIFY leaves only this helper, not the test that called it. finishAll() also
        // answers statements that are added while it runs, so a program that evaluates conditions
        // for ever must be opened directly and stepped with finishNext().
        f.runner->open(path);
        QVERIFY(f.runner->isOpen());
        m_r->finishAll();
    }
    QString current() const { return f.current(); }
    ProbeView *probe(const QString &key) const
    {
        // Gives null when no view was made for that step, so a test can also use it to ask whether
        // a step was ever shown.
        return f.viewer->findChild<ProbeView *>(QStringLiteral("probe:") + key);
    }
    QStringList errors() const { return f.errorTexts(); }
    QStringList sidebar() const { return f.sidebar(); }

private slots:
    void init()
    {
        m_r = std::make_unique<FakeRSession>();
        setUp(m_r.get());
    }
    void cleanup()
    {
        // The order matters: the runner still points to the session while it is being torn down.
        f.tearDown();
        m_r.reset();
        // Override cursors are stacked for the whole application, so a wait cursor left behind by
        // one test would still be there in the next.
        QVERIFY(!QApplication::overrideCursor());
    }

    void startStepIsNeverShown()
    {
        // The start step names no successor, so the walk falls through to the end page while the
        // program is being opened. The stack is empty there because nothing is left to return to.
        run(package({{"main.pseq", steps("s", {step("s", "start")})}}));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        QCOMPARE(sidebar(), QStringList{"End of program"});
        QVERIFY(f.runner->stepStack().isEmpty());
        QVERIFY(errors().isEmpty());
    }

    // Walks s, call, then bs and b1 in the other file. As b1 has no "nextStep", the runner goes
    // back to main.pseq and takes the "nextStep" of the calling step, which is "after".
    void sequenceStepReturnsToTheStepAfterIt()
    {
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "call"),
                                  step("call", "sequence", "after", R"({"file": "sub/b.pseq"})"),
                                  step("after", "gui")})},
                     {"sub/b.pseq", steps("bs", {step("bs", "start", "b1"), step("b1", "gui")})}}));
        QCOMPARE(current(), QStringLiteral("probe:sub/b.pseq/b1"));
        f.runner->next();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/after"));
        f.runner->next();
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        // Start and sequence steps leave no item; only steps that were shown appear, in the order
        // they were reached.
        QCOMPARE(sidebar(), (QStringList{"Step b1", "Step after", "End of program"}));
        // A name too long for the sidebar is shown whole on hover.
        QCOMPARE(f.viewer->items()->item(0)->toolTip(), QStringLiteral("Step b1"));
        QVERIFY(errors().isEmpty());
    }

    void setNextSequenceShowsTheStepThenComesBack()
    {
        run(package(
            {{"main.pseq", steps("s", {step("s", "start", "form"), step("form", "gui", "after"),
                                       step("after", "gui"), step("jump", "start", "target"),
                                       step("target", "gui")})}}));
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/form"));
        // The forced step does not replace the form's own "nextStep". Two places are now to be
        // visited, "jump" first and "after" once that branch has ended, hence the stack size of 2.
        f.runner->RCommand("setNextSequence", {QStringList{"main.pseq", "jump"}});
        QCOMPARE(f.runner->stepStack().size(), 2);
        f.runner->next();
        // A Start step named this way leads on to its "nextStep".
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/target"));
        f.runner->next();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/after"));
    }

    void missingPiecesAreReportedAndSkipped()
    {
        run(package(
            {{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "nowhere")})}}));
        f.runner->RCommand("setNextSequence", {QStringList{"gone.pseq", "x"}});
        f.runner->next();
        // The forced step is tried first and yields one message, then the form's own "nextStep"
        // yields two. Neither stops the program: with nothing left to visit the runner shows the
        // end page.
        QCOMPARE(errors(), (QStringList{"Could not find sequence: gone.pseq/x.",
                                        "Could not go to step main.pseq/nowhere.",
                                        "Could not find step: main.pseq/nowhere."}));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
    }

    void unknownStepTypeAndMissingViewKinds()
    {
        // Step types are matched by exact case, so "Gui" is unknown while "report" is a known type
        // without a view. After the first error the walk still follows "nextStep" to r, which is
        // why both messages appear from a single opening.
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
        // The form is its own "nextStep", so each next() comes back to it: one start from opening
        // and two from next() make 3. The view, its sidebar item and the selection must stay
        // single however often the step is visited.
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "form"), step("form", "gui", "form")})}}));
        ProbeView *form = probe("main.pseq/form");
        QCOMPARE(form->starts, 1);
        f.runner->next();
        f.runner->next();
        QCOMPARE(probe("main.pseq/form"), form);
        QCOMPARE(form->starts, 3);
        QCOMPARE(sidebar(), QStringList{"Step form"});
        QCOMPARE(f.viewer->list()->selectionModel()->selectedIndexes().size(), 1);
    }

    void commandRouting()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "b"),
                                               step("b", "gui")})}}));
        ProbeView *a = probe("main.pseq/a");
        // The first argument names the target step: "this", "current", or a list of file and step
        // id. Step a is the current one, so all three forms lead to it. "script.setProgress"
        // carries no target, goes to the current step and keeps all its arguments.
        f.runner->RCommand("gui.setValue", {"this", "x", "1"});
        f.runner->RCommand("report.addText", {"current", "1", "t"});
        f.runner->RCommand("gui.hide", {QStringList{"main.pseq", "a"}, "y"});
        f.runner->RCommand("script.setProgress", {"TRUE", "5", "m"});
        QCOMPARE(a->received, (QStringList{"gui.setValue x,1", "report.addText 1,t", "gui.hide y",
                                           "script.setProgress TRUE,5,m"}));

        // Commands for a step not reached yet wait, in order, for its start.
        f.runner->RCommand("gui.setValue", {QStringList{"main.pseq", "b"}, "first"});
        f.runner->RCommand("gui.show", {QStringList{"main.pseq", "b"}, "second"});
        f.runner->RCommand("gui.show", {QStringList{"main.pseq", "never"}, "dropped"});
        // Two commands wait for b and one for a step that does not exist. The runner cannot tell
        // the difference yet, so it keeps the last one without an error.
        QCOMPARE(f.runner->pendingCount(), 3);
        f.runner->next();
        QCOMPARE(probe("main.pseq/b")->received,
                 (QStringList{"gui.setValue first", "gui.show second"}));
        // Starting b takes only b's commands; the one for "never" stays until the program is
        // closed.
        QCOMPARE(f.runner->pendingCount(), 1);

        // Five calls that cannot be routed: no target at all, a list without a step id, a word
        // that is neither "this" nor "current", a sequence given as two texts instead of one list,
        // and an unknown function. Each gives exactly one error and adds nothing to the waiting
        // commands.
        f.runner->RCommand("gui.show", {});
        f.runner->RCommand("gui.show", {QStringList{"only-one"}});
        f.runner->RCommand("gui.show", {"that"});
        f.runner->RCommand("setNextSequence", {"main.pseq", "b"});
        f.runner->RCommand("plot.draw", {"x"});
        QCOMPARE(errors(), (QStringList{"gui.show: Wrong arguments.", "gui.show: Wrong arguments.",
                                        "gui.show: Wrong arguments.",
                                        "orvo.setNextSequence: Wrong arguments.",
                                        "plot.draw: Function does not exists."}));
        f.runner->close();
        QCOMPARE(f.runner->pendingCount(), 0);
    }

    void commandsWithoutAStep()
    {
        // No program is open here, so there is no current step that "this" or a progress report
        // could mean. Both are answered with an error instead of being kept for later.
        f.runner->RCommand("gui.show", {"this", "x"});
        f.runner->RCommand("script.setProgress", {"TRUE"});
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
    // The runner must walk steps in a loop: with a nested call per step, 20000 of them in one go
    // could use up the call stack. Such a chain must also not be mistaken for a program that goes
    // in circles, so the walk has to reach the form at its end without an error.
    void longChainsDoNotExhaustTheStack()
    {
        QFETCH(QString, kind);
        const int length = 20000;
        QStringList chain{step("s", "start", "n0")};
        QVector<PackageWriter::Entry> files;
        for (int i = 0; i < length; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            const QString next = QStringLiteral("n%1").arg(i + 1);
            // For "start" n0 leads straight to n1 and so on. For "sequence" each step enters
            // leaf.pseq, whose only step ends at once, and returns to the next one. For "missing"
            // nothing is added, so n0 does not exist.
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
            // Opening has already reported the missing n0. Clearing the list leaves just the
            // errors of the forced steps to be counted.
            f.errors->clear();
            for (int i = 0; i < length; ++i)
                f.runner->setNextSequence("main.pseq", QStringLiteral("gone%1").arg(i));
            // A single next() has to work through all 20000 forced steps, none of which exists,
            // and report each once before it arrives at the end page.
            f.runner->next();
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
        // The sequence step enters its own file, whose start step leads back to it, so no step
        // with a view is ever reached. The runner has to notice this by itself, say so once and go
        // to the end; otherwise open() would never return.
        run(package({{"main.pseq",
                      steps("s", {step("s", "start", "again"),
                                  step("again", "sequence", "", R"({"file": "main.pseq"})")})}}));
        QCOMPARE(errors().size(), 1);
        QVERIFY(errors().first().contains("go round"));
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
    }

    // Each row is a package that must be refused, with the message for the user and the technical
    // details that go with it. The details are empty when the message already says everything.
    void admissionErrors_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("details");
        QTest::newRow("no start") << QByteArray(R"({"name": "x"})") << QByteArray("{}")
                                  << "No starting sequence defined."
                                  << "";
        // The details place the error at the end of the text: the manifest is 36 characters long,
        // with a comma just before its closing brace.
        QTest::newRow("manifest not JSON")
            << QByteArray(R"({"name": "x", "start": "main.pseq",})") << QByteArray("{}")
            << "No starting sequence defined."
            << "manifest.json: object is missing after a comma at offset 36";
        // The package holds only main.pseq, so the start file named here cannot be found in it.
        QTest::newRow("missing start file") << QByteArray(R"({"start": "other.pseq"})")
                                            << QByteArray("{}") << "Invalid starting sequence."
                                            << "other.pseq: not in the package";
        QTest::newRow("no start step")
            << QByteArray(R"({"start": "main.pseq"})") << QByteArray(R"({"steps": []})")
            << "Could not find a starting step in sequence."
            << "";
        // The sequence text is 13 characters long and breaks off there, which gives the offset in
        // the details.
        QTest::newRow("start file not JSON")
            << QByteArray(R"({"start": "main.pseq"})") << QByteArray(R"({"start": "s")")
            << "Could not find a starting step in sequence."
            << "main.pseq: unterminated string at offset 13";
        // The sequence is an empty object and would fail for want of a start step too. That the
        // version message comes out instead shows that the version is checked first.
        QTest::newRow("newer") << QByteArray(R"({"start": "main.pseq", "kelVersion": 20001})")
                               << QByteArray("{}")
                               << "This program was made with a newer version of ORVO and can't "
                                  "be executed."
                               << "";
    }
    void admissionErrors()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, sequence);
        QFETCH(QString, message);
        QFETCH(QString, details);
        // Connected before open(), so that a title set even briefly for a refused program would be
        // counted. A refused program must not reach R either.
        QSignalSpy titles(f.runner.get(), &ProgramManager::titleChanged);
        f.runner->open(package({{"main.pseq", sequence}}, manifest));
        QCOMPARE(f.failures->count(), 1);
        QCOMPARE(f.failures->first(), (QVariantList{message, details}));
        QVERIFY(!f.runner->isOpen());
        QCOMPARE(titles.count(), 0);
        QVERIFY(m_r->written.isEmpty());
    }

    void secondProgramIsRefused()
    {
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}});
        run(path);
        f.runner->open(path);
        QCOMPARE(f.failures->count(), 1);
        // The refusal must leave the first program as it was, so its view is still looked up
        // afterwards.
        QCOMPARE(f.failures->first(), (QVariantList{"A program is already opened!", QString()}));
        QVERIFY(probe("main.pseq/a"));
    }

    // An opened program waits for R to be ready, then has R prepare it.
    void waitsForRThenPreparesIt()
    {
        // R has to be unready before open(), otherwise the runner would prepare the program at
        // once and never show the waiting page.
        m_r->setStatus(IRSession::Starting);
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}});
        QSignalSpy messages(f.runner.get(), &ProgramManager::messagePageRequested);
        f.runner->open(path);
        QVERIFY(f.runner->isWaitingForR());
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Waiting for R..."));
        m_r->setStatus(IRSession::Started);
        QVERIFY(!f.runner->isWaitingForR());
        // Becoming ready triggers one statement, the preparation, which names both the output
        // folder and the folder the program was unpacked to. The paths are looked for as R string
        // literals, the form in which they stand in the code.
        QCOMPARE(m_r->written.size(), 1);
        QCOMPARE(m_r->written[0].label, QStringLiteral("[Internal Script]"));
        QVERIFY(m_r->written[0].code.contains(RProtocol::rStringLiteral(
            f.dir.filePath(QStringLiteral("output/program%1")).arg(f.packages()))));
        QVERIFY(
            m_r->written[0].code.contains(RProtocol::rStringLiteral(f.runner->programFolder())));
        // The form is already shown although the test has not completed the preparation: only
        // steps that need a result from R wait for one.
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/a"));

        // What R still says for the last run while the next one waits is dropped.
        f.runner->close();
        // Again unready, with the same program open a second time. Both messages below would be
        // valid for it by file and step name, so they must be dropped because of the state the
        // runner is in, not because of what they say.
        m_r->setStatus(IRSession::Starting);
        f.runner->open(path);
        m_r->say("setNextSequence", {QStringList{"main.pseq", "a"}});
        m_r->say("gui.show", {"this", "x"});
        QVERIFY(f.errors->isEmpty());
        QCOMPARE(f.runner->pendingCount(), 0);
    }

    // Two opens of one program, here or in two ORVOs, never share a folder.
    void programFoldersOfTheirOwn()
    {
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})},
                     {"data/values.csv", "1,2\n"}});
        run(path);
        FakeRSession otherR;
        // Sharing the output folder puts both runners in the position of two windows with the same
        // settings. The program folders must then differ by name while lying side by side in one
        // directory.
        otherR.setOutputFolder(m_r->outputFolder());
        ProgramManager other(&otherR);
        other.open(path);
        QVERIFY(other.isOpen());
        QVERIFY(other.programFolder() != f.runner->programFolder());
        QCOMPARE(QFileInfo(other.programFolder()).dir(),
                 QFileInfo(f.runner->programFolder()).dir());
        QVERIFY(otherR.written[0].code.contains(RProtocol::rStringLiteral(other.programFolder())));
        other.close();
        QVERIFY(!QFileInfo::exists(other.programFolder()));
        // Closing the second program deletes its own folder only; the files of the first are still
        // in use.
        QVERIFY(QFileInfo(f.runner->programFolder() + "/data/values.csv").isFile());
    }

    void outputFolderThatCannotBeMade()
    {
        // An ordinary file stands where the output folder should be, so no directory can be
        // created below it. This fails in the same way whatever rights the user running the test
        // has.
        QFile file(f.dir.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_r->setOutputFolder(file.fileName());
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}});
        f.runner->open(path);
        QVERIFY(!f.runner->isOpen());
        QCOMPARE(f.failures->count(), 1);
        QCOMPARE(f.failures->first().first().toString(),
                 "The program's output folder could not be created: " + file.fileName() +
                     QStringLiteral("/program%1").arg(f.packages()));
        QVERIFY(m_r->written.isEmpty());
        // With no folder set at all the user gets a different message. The runner is not open
        // after the first failure, so this second open() is judged afresh and not refused as a
        // second program.
        m_r->setOutputFolder(QString());
        f.runner->open(path);
        QCOMPARE(f.failures->last().first().toString(),
                 QStringLiteral("No output folder is set: choose one in the options."));
    }

    // A large program is unpacked beside the window; meanwhile it counts as
    // open, and closing stops the unpacking.
    void largeProgramsAreUnpackedBeside()
    {
        // The limit of 0 sends the package to the background whatever its size. The 8 MiB entry
        // gives the unpacking enough to do that the checks right after open() still find it
        // running.
        f.runner->setBackgroundExtraction(0);
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})},
                     {"data/big.bin", QByteArray(8 << 20, 'x')}});
        QSignalSpy messages(f.runner.get(), &ProgramManager::messagePageRequested);
        f.runner->open(path);
        QVERIFY(f.runner->isExtracting());
        QVERIFY(!f.runner->isOpen());
        QVERIFY(messages.first().first().toString().startsWith("Unpacking the program... "));
        f.runner->open(path);
        QCOMPARE(f.failures->count(), 1);
        QCOMPARE(f.failures->first().first().toString(),
                 QStringLiteral("A program is already opened!"));
        // The end of the unpacking is delivered through the event loop, which this macro keeps
        // running while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(f.runner->isOpen(), 30000);
        QVERIFY(!f.runner->isExtracting());
        m_r->finishAll();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/a"));
        QCOMPARE(QFileInfo(f.runner->programFolder() + "/data/big.bin").size(), 8 << 20);

        f.runner->close();
        f.runner->open(path);
        // Noted now, while the program is being unpacked, because the check after close() needs
        // the path.
        const QString folder = f.runner->programFolder();
        QVERIFY(f.runner->isExtracting());
        f.runner->close();
        QVERIFY(!f.runner->isExtracting());
        QVERIFY(!QFileInfo::exists(folder));
        // Gives a late notice from the stopped unpacking the chance to arrive. It must not open a
        // program that was closed.
        QCoreApplication::processEvents();
        QVERIFY(!f.runner->isOpen());
    }

    // An unpacking that fails brings the user back to the program list; what
    // the last run's R says meanwhile does not reach the new program.
    void failedUnpackingGoesBack()
    {
        f.runner->setBackgroundExtraction(0);
        QByteArray noise(8 << 20, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each run. Random bytes hardly compress, so this
        // entry makes up nearly the whole package and its middle lies inside the entry's data.
        QRandomGenerator random(7);
        for (char &byte : noise)
            byte = char(random.bounded(256));
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})},
                     {"data/noise.bin", noise}});
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Only the content of the large entry is damaged, so the start file can still be read
            // and the error comes up during the unpacking, not when the package is opened. The
            // block closes the file, which writes the change out before the runner reads it.
            file.seek(file.size() / 2);
            file.write("damage");
        }
        QSignalSpy chooser(f.runner.get(), &ProgramManager::chooserPageRequested);
        f.runner->open(path);
        QVERIFY(f.runner->isExtracting());
        const QString folder = f.runner->programFolder();
        // Spoken through the session, as R would do it, while the program is still being unpacked.
        // Neither message may show up as an error or as a waiting command.
        m_r->say("gui.show", {"this", "x"});
        m_r->say("setNextSequence", {QStringList{"main.pseq", "a"}});
        QTRY_VERIFY_WITH_TIMEOUT(!f.runner->isExtracting(), 30000);
        QVERIFY(!f.runner->isOpen());
        QCOMPARE(chooser.count(), 1);
        QCOMPARE(f.failures->count(), 1);
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(f.errors->isEmpty());
        QCOMPARE(f.runner->pendingCount(), 0);
    }

    void closeAndViewer()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}},
                    R"({"start": "main.pseq", "settings": {"listType": "history"}})"));
        // isHidden() tells whether the widget itself was hidden, so the check holds even if the
        // test's window is never shown.
        QVERIFY(f.viewer->findChild<QWidget *>("sidebar")->isHidden());
        const QString folder = f.runner->programFolder();
        QVERIFY(QFileInfo(folder).isDir());
        const QString output = f.dir.filePath("output/program%1").arg(f.packages());
        QVERIFY(QFileInfo(output).isDir());
        // The two folders have different lifetimes: the unpacked program goes when it is closed,
        // while the output folder stays, as it holds the user's results.
        f.runner->close();
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QFileInfo(output).isDir());
        QCOMPARE(f.viewer->items()->rowCount(), 0);
        QCOMPARE(current(), QStringLiteral("sequenceWait"));
    }

    // Without a view host the runner shows nothing and says so.
    void withoutAHost()
    {
        // The form cannot be shown and is skipped, then the end step that the runner adds itself
        // fails in the same way under its own key, "__special:end". The walk must stop there
        // instead of trying the end again.
        f.runner->setViewHost(nullptr);
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui")})}}));
        QCOMPARE(errors(),
                 (QStringList{"Could not show step main.pseq/a: this version of ORVO cannot show "
                              "form steps.",
                              "Could not show step __special:end: this version of ORVO cannot "
                              "show end steps."}));
        f.runner->close();
        QCOMPARE(current(), QStringLiteral("sequenceWait"));
    }

    void endViewActions()
    {
        const QString path =
            package({{"main.pseq", steps("s", {step("s", "start", "e"), step("e", "end")})}});
        run(path);
        // An end step written in the program uses the same page as the built-in end, but its
        // sidebar item carries the step's own name instead of "End of program".
        QCOMPARE(sidebar(), QStringList{"Step e"});
        QCOMPARE(current(), QStringLiteral("SequenceEnd"));
        QList<QPushButton *> buttons = f.viewer->currentPage()->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 3);
        for (QPushButton *button : buttons)
            QCOMPARE(button->objectName(), QStringLiteral("nicebutton"));
        // R never prepared a program folder: nothing to open.
        QTest::mouseClick(buttons[2], Qt::LeftButton);

        QSignalSpy chooser(f.runner.get(), &ProgramManager::chooserPageRequested);
        QTest::mouseClick(buttons[1], Qt::LeftButton); // Restart
        QCOMPARE(chooser.count(), 1);
        QVERIFY(f.runner->isOpen());
        m_r->finishAll();
        // The restart opened the program anew and with it a new end page, so the buttons found
        // earlier must not be used any more.
        buttons = f.viewer->currentPage()->findChildren<QPushButton *>();
        QSignalSpy select(f.runner.get(), &ProgramManager::selectShown);
        QSignalSpy titles(f.runner.get(), &ProgramManager::titleChanged);
        QTest::mouseClick(buttons[0], Qt::LeftButton); // Main menu
        QVERIFY(!f.runner->isOpen());
        QCOMPARE(select.count(), 1);
        // The empty title comes from closing the program and takes its name off the window.
        QCOMPARE(titles.first().first().toString(), QString());
    }

    void conditions_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isTrue");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("true") << "tRuE" << true;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("two TRUEs") << "TRUETRUE" << false;
        // The expression failed: no value, whatever an earlier condition left.
        QTest::newRow("nothing") << "" << false;
    }
    // Covers both branches. For "1" the walk goes from c to "no", and the following next() leads
    // to "yes"; for "tRuE" it goes to "yes" directly.
    void conditions()
    {
        QFETCH(QString, value);
        QFETCH(bool, isTrue);
        // Plays the remains of an earlier condition that was true. In the row without a value the
        // answer below sets nothing, and this old value must not decide the new condition.
        m_r->setValue(SequenceCondition::variableName, "TRUE");
        m_r->answer = [value](FakeRSession &r, const FakeRSession::Statement &statement) {
            if (statement.label == QLatin1String("[Condition sequence...]") && !value.isEmpty())
                r.setValue(SequenceCondition::variableName, value);
        };
        run(package({{"main.pseq", steps("s", {step("s", "start", "c"),
                                               step("c", "condition", "yes",
                                                    R"({"r": "x > 1", "nextStepOnFalse": "no"})"),
                                               step("yes", "gui"), step("no", "gui", "")})}}));
        // The runner has already moved on, but the page is deleted only once control returns to
        // the event loop, so its last status text can still be read here.
        auto *condition = f.viewer->findChild<SequenceCondition *>();
        QVERIFY(condition);
        QCOMPARE(m_r->written.last().code, IRSession::variableCommand("seq_condition", "x > 1"));
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/") + (isTrue ? "yes" : "no"));
        QCOMPARE(condition->statusText(), QStringLiteral("Rerouting..."));
        // The condition has no sidebar item.
        QCOMPARE(sidebar().size(), 1);
        if (!isTrue) {
            // The false branch ends; the condition's own "nextStep" follows.
            f.runner->next();
            // A false condition keeps its "nextStep" as the place to return to. "no" has no
            // successor of its own, so the walk comes back to "yes".
            QCOMPARE(current(), QStringLiteral("probe:main.pseq/yes"));
        }
    }

    // A condition reached while R runs earlier code (an "onChange") waits
    // for it, and is decided by the end of its own statement.
    void conditionWaitsForItsOwnStatement()
    {
        run(package({{"main.pseq", steps("s", {step("s", "start", "a"), step("a", "gui", "c"),
                                               step("c", "condition", "yes", R"({"r": "ok"})"),
                                               step("yes", "gui")})}}));
        // Puts a statement in front of the condition's own. The condition is reached while this
        // one is still unfinished.
        m_r->execute("onChange()", "[Interface update]");
        f.runner->next();
        auto *condition = qobject_cast<SequenceCondition *>(f.viewer->currentPage());
        QVERIFY(condition);
        QCOMPARE(condition->statusText(), QStringLiteral("Waiting for R..."));
        // Completes onChange() only. The condition then sends its own statement and puts up the
        // wait cursor.
        m_r->finishNext();
        QCOMPARE(condition->state(), SequenceCondition::Evaluating);
        QVERIFY(QApplication::overrideCursor());
        // A status notification while its statement runs decides nothing.
        m_r->setStatus(IRSession::Started);
        QCOMPARE(condition->state(), SequenceCondition::Evaluating);
        // Set only now, so the value TRUE can come from nothing but the condition's own statement,
        // recognised by its label.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &statement) {
            if (statement.label == QLatin1String("[Condition sequence...]"))
                r.setValue(SequenceCondition::variableName, "TRUE");
        };
        m_r->finishNext();
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/yes"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // A program that loops over conditions does not pile up their pages.
    void conditionPagesGoOnceLeft()
    {
        // Makes a true and b false, so the program goes from a to b and back to a without ever
        // reaching the form x. The preparation is answered as well, which has no effect on the
        // conditions.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &statement) {
            r.setValue(SequenceCondition::variableName,
                       statement.code.contains("first") ? "TRUE" : "FALSE");
        };
        // (Looping for ever: R answers a statement at a time.)
        f.runner->open(package(
            {{"main.pseq",
              steps("s", {step("s", "start", "a"), step("a", "condition", "b", R"({"r": "first"})"),
                          step("b", "condition", "x",
                               R"({"r": "second", )"
                               R"("nextStepOnFalse": "a"})"),
                          step("x", "gui")})}}));
        // The first statement is the preparation and the other 199 are evaluations, about a
        // hundred rounds of the loop. finishNext() returning true shows that there was still a
        // statement to complete.
        for (int round = 0; round < 200; ++round)
            QVERIFY(m_r->finishNext());
        // Pages that were left are deleted through posted events, and no event loop runs in this
        // test, so these are delivered by hand. Only the page of the condition now being evaluated
        // may remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.viewer->findChildren<SequenceCondition *>().size(), 1);
        QVERIFY(qobject_cast<SequenceCondition *>(f.viewer->currentPage()));
    }

    // R going away mid-evaluation takes the wait cursor down; the condition
    // is evaluated again when R is back.
    void conditionRunsAgainWhenRIsBack()
    {
        // Opened directly because run() would complete the condition's statement as well, and the
        // test needs R to fail in the middle of it.
        f.runner->open(package(
            {{"main.pseq",
              steps("s", {step("s", "start", "c"), step("c", "condition", "yes", R"({"r": "ok"})"),
                          step("yes", "gui")})}}));
        // Completes the preparation, which leaves the condition's statement sent but unanswered.
        m_r->finishNext();
        auto *condition = qobject_cast<SequenceCondition *>(f.viewer->currentPage());
        QVERIFY(QApplication::overrideCursor());
        m_r->setStatus(IRSession::Error);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(condition->statusText(), QStringLiteral("Waiting for R..."));
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &) {
            r.setValue(SequenceCondition::variableName, "TRUE");
        };
        m_r->setStatus(IRSession::Started);
        m_r->finishAll();
        // The new R was prepared for the program before the condition ran.
        QCOMPARE(m_r->written.size(), 4);
        QCOMPARE(m_r->written[2].label, QStringLiteral("[Internal Script]"));
        QCOMPARE(current(), QStringLiteral("probe:main.pseq/yes"));
    }

    // The condition end to end: the expression's value as the real R
    // renders it decides.
    void conditionsWithR_data()
    {
        // The runner sees only the text R makes of a value, so the text "TRUE" counts like the
        // logical one. Two values do not count as true, and stop() leaves no value at all.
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
        // init() has already built the fixture on the scripted session. It is taken down and built
        // again on the real R before that is started, so the runner is there to follow the start.
        f.tearDown();
        RManager r;
        r.setRPath(R_EXECUTABLE);
        setUp(&r);
        r.start();
        // The expression is placed inside a JSON string, so its quotes need a backslash: "TRUE"
        // with quotes becomes \"TRUE\" in the step's data.
        const QString data = QStringLiteral("{\"r\": \"%1\", \"nextStepOnFalse\": \"no\"}")
                                 .arg(QString(expression).replace('"', "\\\""));
        f.runner->open(package(
            {{"main.pseq", steps("s", {step("s", "start", "c"), step("c", "condition", "yes", data),
                                       step("yes", "gui"), step("no", "gui", "")})}}));
        QTRY_VERIFY_WITH_TIMEOUT(current().startsWith("probe:"), 30000);
        QCOMPARE(current(), isTrue ? QStringLiteral("probe:main.pseq/yes")
                                   : QStringLiteral("probe:main.pseq/no"));
        // The runner must be gone before the local R it points to. The fixture is then set up on
        // the scripted session again, because cleanup() expects one to tear down.
        f.tearDown();
        r.stop();
        setUp(m_r.get());
    }
};

ORVO_TEST_MAIN(TestRunner)
#include "tst_runner.moc"

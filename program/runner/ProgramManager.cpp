/*
 * Opens a program, from a package or from its folder, and walks the user through its steps. An
 * open runs through prepareFolders(), startOpened(), finishOpen() and finishInit() to begin(), and
 * may pause for an unpacking thread, for R to be ready or for the R package check; a signal
 * resumes it each time. From then on next() drives the walk over m_stack, whose top is the current
 * file and step and whose lower entries are the sequences to return to. Views come from the
 * registered factories and are handed to the host. close() takes all this down again, and every
 * restart goes through it.
 */
#include "ProgramManager.h"

#include "IRSession.h"
#include "IStepView.h"
#include "IViewHost.h"
#include "Platform.h"
#include "ProgramContents.h"
#include "ProgramFolders.h"
#include "RPackageUsage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <iterator>

// The key an end view is presented under, whether the program has an end step or simply ran out of
// steps.
const QString ProgramManager::endKey = QStringLiteral("__special:end");

namespace {
// The R variable that carries the answer of the package check: checkPackages() has R fill it and
// packagesChecked() reads it back.
const QString missingPackagesVariable = QStringLiteral("orvo_missing_packages");

// The packages the program's R scripts use, read from where they were unpacked.
QStringList packagesOfScripts(const QStringList &entryNames, const QString &programFolder)
{
    // Only the entry names and the folder are filled in: they are what finding the scripts and
    // reading their text is given here.
    ProgramContents contents;
    contents.entryNames = entryNames;
    contents.payloadFolder = programFolder;
    QSet<QString> packages;
    for (const QString &script : contents.rScripts()) {
        for (const QString &package : RPackageUsage::packages(contents.payloadText(script)))
            packages.insert(package);
    }
    // A set has no fixed order; sorted, the packages are listed the same way at every run.
    QStringList sorted(packages.begin(), packages.end());
    sorted.sort();
    return sorted;
}
} // namespace

ProgramManager::ProgramManager(IRSession *r, IViewHost *host, QObject *parent)
    : QObject(parent)
    , m_r(r)
    , m_host(host)
    , m_packageCheck(r)
{
    connect(m_r, &IRSession::serverStatusChanged, this, &ProgramManager::RStatusChanged);
    connect(m_r, &IRSession::newRCommand, this, &ProgramManager::RCommand);
    connect(&m_packageCheck, &RRequest::finished, this, &ProgramManager::packagesChecked);
    connect(&m_folderCheck, &ProgramFolderCheck::finished, this, &ProgramManager::folderChecked);
    // The unpacking thread only stores a number; this timer reads it every 100 ms on the manager's
    // own thread, where the signals for the window are sent.
    m_extractionTick.setInterval(100);
    connect(&m_extractionTick, &QTimer::timeout, this, &ProgramManager::showExtractionProgress);
}

// The unpacking thread uses the package and members of this object, so it must have ended before
// they go.
ProgramManager::~ProgramManager()
{
    stopExtraction();
}

// Ends an unpacking and waits for it. The thread sees m_extractionStop the next time it reports
// progress, so this blocks until then. With m_extraction null afterwards, a finished signal still
// queued finds nothing to do.
void ProgramManager::stopExtraction()
{
    if (!m_extraction)
        return;
    m_extractionStop = true;
    m_extractionTick.stop();
    m_extraction->wait();
    delete std::exchange(m_extraction, nullptr);
}

// A second factory for the same type replaces the first. Steps of a type without one are reported
// by createView() and passed over.
void ProgramManager::setViewFactory(StepType type, ViewFactory factory)
{
    m_factories.insert(type, std::move(factory));
}

void ProgramManager::open(const QString &path)
{
    // While a program is unpacked it counts as open.
    const AdmissionError refused = ProgramAdmission::checkPath(path, m_open || m_extraction);
    if (!refused.isNull()) {
        emit programFailed(refused.text, refused.details);
        return;
    }
    // restart() looks at m_folderRun to choose how to open again. A folder check still running is
    // dropped, or its result would arrive on top of this program.
    m_folderRun = false;
    m_folderCheck.cancel();
    if (prepareFolders(path))
        startOpened(ProgramAdmission::openPackage(path));
}

// Only starts the check; the program itself is opened in folderChecked() when the result is there.
void ProgramManager::openFolder(const QString &folder)
{
    if (m_open || m_extraction) {
        emit programFailed(ProgramAdmission::alreadyOpened, QString());
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        emit programFailed(tr("Could not find the program folder."), folder);
        return;
    }
    // Both are set before the check, so that reload() can try again after one that failed.
    m_folderRun = true;
    m_programPath = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    emit messagePageRequested(tr("Checking the program..."));
    m_folderCheck.start(m_programPath, m_r->rPath());
}

// Checks the folder again and leaves the running program alone until the result is known. It does
// nothing for a program opened from a package, or while a check is still running.
void ProgramManager::reload()
{
    if (!m_folderRun || m_folderCheck.isRunning())
        return;
    // Nothing is open, as after a first check that found errors, so this is an ordinary open.
    if (!m_open) {
        openFolder(m_programPath);
        return;
    }
    emit messagePageRequested(tr("Checking the program..."));
    m_folderCheck.start(m_programPath, m_r->rPath());
}

// Decides what a finished check leads to. Unreadable folders and errors stop here, before the
// package or the program folder of an open program is touched. Remarks do not stop: with two
// remarks and no error a notice goes out and the program is opened or reloaded.
void ProgramManager::folderChecked()
{
    if (!m_folderCheck.readError().isEmpty()) {
        emit checkFailed(m_folderCheck.readError());
        return;
    }
    const QVector<CheckProblem> &problems = m_folderCheck.problems();
    QVector<CheckProblem> remarks;
    std::copy_if(
        problems.begin(), problems.end(), std::back_inserter(remarks),
        [](const CheckProblem &problem) { return problem.severity != CheckProblem::Error; });
    if (!remarks.isEmpty())
        emit noticeReported(tr("The check of %1 found:\n%2")
                                .arg(m_programPath, ProgramCheck::text(remarks).trimmed()));
    if (ProgramCheck::count(problems, CheckProblem::Error) > 0) {
        emit checkFailed(ProgramCheck::text(problems));
        return;
    }
    if (m_open && m_shown) {
        applyReload();
        return;
    }
    // Not under way yet (waiting for R, or for an answer about R packages):
    // it starts again, with what was just checked.
    close();
    // close() cancels the folder check but leaves its contents and m_programPath as they were, and
    // both are needed here.
    if (prepareFolders(m_programPath))
        startOpened(admitChecked());
}

// Wraps what the check has read in a package without an archive, so a program from a folder passes
// the same admission as a packed one, and the step files run are the ones that were checked.
ProgramAdmission::Opened ProgramManager::admitChecked() const
{
    auto package = std::make_unique<ProgramPackage>();
    package->openContents(m_folderCheck.contents());
    return ProgramAdmission::admit(std::move(package));
}

// Replaces the files of the running program and shows the current step again. Admission and
// copying come first, because until then the old package, sequences and views are still in place
// and a failure can simply be reported.
void ProgramManager::applyReload()
{
    const ProgramContents &contents = m_folderCheck.contents();
    ProgramAdmission::Opened opened = admitChecked();
    if (!opened.error.isNull()) {
        emit checkFailed(opened.error.text + QLatin1Char('\n') + opened.error.details);
        return;
    }
    QString error;
    if (!contents.copyPayloadTo(m_programFolder, &error)) {
        emit checkFailed(error);
        return;
    }
    // Files the author removed go from the program folder too.
    for (const QString &name : m_package->entryNames()) {
        // The old package is still held at this point: its entry names tell which files came from
        // the earlier state. An empty path means the name is not one that is written below the
        // folder.
        const QString relative = ProgramPackage::payloadPath(name);
        if (!contents.hasEntry(name) && !ProgramPackage::isStepFile(name) && !relative.isEmpty())
            QFile::remove(m_programFolder + QLatin1Char('/') + relative);
    }
    m_package = std::move(opened.package);
    // The cached sequences were parsed from the old package and would hide the new files.
    m_sequences.clear();
    // Views of the old files would show them again when their steps come
    // back; the pending commands stay for the views to come.
    m_views.clear();
    if (m_host)
        m_host->clear();
    announce(opened.manifest);
    emit viewerPageRequested();

    // A copy, because showStep() and showEnd() assign m_shown while this one is still in use.
    const StepReference current = *m_shown;
    // An empty file is what showEnd() leaves when the program had run out of steps.
    if (current.file.isEmpty()) {
        showEnd();
        return;
    }
    const SequenceDefinition *definition = sequence(current.file);
    const StepDefinition *step = definition ? definition->step(current.step) : nullptr;
    // showStep() asks for another round only by setting this flag, and no loop of next() is
    // running here to see it. It is cleared first so that the test below reflects this step alone.
    m_nextRequested = false;
    if (step)
        showStep(*step, current);
    // A step that is gone is reported, and the walk goes on beneath it.
    if (!step || m_nextRequested)
        next();
}

// Sets up the folders an open needs and reports the reason itself when it returns false. The
// caller then has nothing to undo.
bool ProgramManager::prepareFolders(const QString &path)
{
    m_pending.clear();
    // Once per manager: the root is created and leftovers of earlier runs are removed at the first
    // open only.
    if (m_temporaryRoot.isEmpty()) {
        m_temporaryRoot = ProgramFolders::temporaryRoot(Platform::temporaryFolder());
        QDir().mkpath(m_temporaryRoot);
        ProgramFolders::removeLeftovers(m_temporaryRoot);
    }
    // Stored before anything can fail, so restart() knows the path even after a refused open.
    m_programPath = path;
    const QString output = ProgramFolders::programOutputFolder(m_r->outputFolder(), path);
    if (m_r->outputFolder().isEmpty()) {
        emit programFailed(tr("No output folder is set: choose one in the options."), QString());
        return false;
    }
    if (!ProgramFolders::createProgramOutputFolder(m_r->outputFolder(), path)) {
        // R would work wherever ORVO was started, and the results be lost.
        emit programFailed(tr("The program's output folder could not be created: %1").arg(output),
                           tr("Choose an output folder you can write to in the options."));
        return false;
    }
    // A folder of this open's own: another ORVO running the same program, or
    // closing it, never touches it.
    ProgramFolders::Lease lease = ProgramFolders::createProgramFolder(m_temporaryRoot, path);
    if (lease.folder.isEmpty()) {
        emit programFailed(tr("The program could not be unpacked: no folder could be created in "
                              "%1.")
                               .arg(m_temporaryRoot),
                           QString());
        return false;
    }
    m_programFolder = lease.folder;
    // The lock is kept as long as the folder is in use; releaseProgramFolder() lets go of it.
    m_folderLock = std::move(lease.lock);
    return true;
}

// Checks that the walk has somewhere to begin (a start sequence, which can be read, with a start
// step) before any payload is written. Each failure goes through abandonOpen(), which removes the
// folder made by prepareFolders().
void ProgramManager::startOpened(ProgramAdmission::Opened opened)
{
    if (!opened.error.isNull()) {
        abandonOpen(opened.error.text, opened.error.details);
        return;
    }
    m_package = std::move(opened.package);
    const Manifest &manifest = opened.manifest;

    if (manifest.start().isEmpty()) {
        // The details are worked out as an argument, so they are read from the package before
        // abandonOpen() discards it.
        abandonOpen(tr("No starting sequence defined."),
                    m_package->stepFileProblem(QStringLiteral("manifest.json")));
        return;
    }
    const SequenceDefinition *start = sequence(manifest.start());
    if (!start) {
        abandonOpen(tr("Invalid starting sequence."), m_package->stepFileProblem(manifest.start()));
        return;
    }
    const QString startStep = start->start();
    if (startStep.isEmpty()) {
        abandonOpen(tr("Could not find a starting step in sequence."),
                    m_package->stepFileProblem(manifest.start()));
        return;
    }
    // Kept in a member because finishOpen() may run much later, when the unpacking thread is done.
    m_opening = {manifest, startStep};
    if (m_folderRun) {
        QString error;
        if (!m_folderCheck.contents().copyPayloadTo(m_programFolder, &error)) {
            abandonOpen(error, m_programPath);
            return;
        }
        finishOpen(true);
        return;
    }
    // The declared size only chooses between unpacking here and in a thread. The limits are
    // counted on the real bytes, so a wrong header costs at most a window that does not respond
    // for a while.
    if (m_package->declaredPayloadSize() < m_backgroundExtraction) {
        finishOpen(m_package->extractTo(m_programFolder));
        return;
    }
    // A large payload is unpacked beside the window, which stays responsive
    // and shows how far it got. Nothing else touches the package meanwhile.
    m_extractionStop = false;
    m_extractionProgress = 0;
    // The thread holds a plain pointer to the package, which stays valid because close() stops the
    // thread before it discards the package.
    m_extraction = QThread::create([this, package = m_package.get(), folder = m_programFolder] {
        m_extractionSucceeded = package->extractTo(folder, [this](qint64 written, qint64 declared) {
            // 50 bytes written of 200 declared give 25. More may be written than was declared,
            // hence the cap at 100, and a declared size of 0 shows 0 instead of dividing by it.
            m_extractionProgress =
                declared > 0 ? int(qMin(100 * written / declared, qint64(100))) : 0;
            return !m_extractionStop;
        });
    });
    // A finished signal still queued from an unpacking that was stopped
    // belongs to that one, not to this.
    connect(m_extraction, &QThread::finished, this, [this, generation = ++m_extractionGeneration] {
        if (generation == m_extractionGeneration && m_extraction)
            finishExtraction();
    });
    m_extractionTick.start();
    // Shows 0% at once instead of leaving the old page up until the first tick.
    showExtractionProgress();
    // The top bar's back button cancels it.
    emit titleChanged(manifest.name());
    emit programShown(manifest.name());
    // Started last, when the finished signal is connected and the progress page is up.
    m_extraction->start();
}

void ProgramManager::showExtractionProgress()
{
    emit messagePageRequested(tr("Unpacking the program... %1%").arg(m_extractionProgress.load()));
}

void ProgramManager::finishExtraction()
{
    m_extractionTick.stop();
    // The finished signal is sent from the thread shortly before it really ends, and a QThread
    // must not be deleted while it runs.
    m_extraction->wait();
    delete std::exchange(m_extraction, nullptr);
    if (!m_extractionSucceeded) {
        // The window showed the unpacking: back to where the user came from.
        emit titleChanged(QString());
        emit chooserPageRequested();
        emit selectShown();
    }
    // On failure this reports the package's error and cleans up; the page was changed above, so
    // the message appears over the chooser.
    finishOpen(m_extractionSucceeded);
}

// The common end of all three ways the payload gets to the program folder: copied, unpacked at
// once, or unpacked in a thread.
void ProgramManager::finishOpen(bool extracted)
{
    if (!extracted) {
        abandonOpen(m_package->errorString(), m_programPath);
        return;
    }
    m_package->closeArchive();
    const Manifest manifest = std::exchange(m_opening.manifest, Manifest());
    // Reads the scripts from the program folder, so it has to come after the payload is written.
    m_usedPackages = packagesOfScripts(m_package->entryNames(), m_programFolder);

    // The walk begins on the start step but does not show it: next() moves from the top of the
    // stack to its nextStep. With s1 as start step and s2 after it, the first next() shows s2 and
    // leaves s2 on the stack.
    m_stack = {{manifest.start(), m_opening.startStep}};
    m_open = true;
    m_forcedNext = false;
    announce(manifest);

    m_waitingForR = false;
    if (m_r->isReady()) {
        finishInit();
    } else {
        // RStatusChanged() calls finishInit() when R is ready. Until then RCommand() ignores what
        // R sends.
        m_waitingForR = true;
        emit messagePageRequested(tr("Waiting for R..."));
    }
}

// Tells the window and the host about the program, at an open and again after a reload. The logo
// is a payload file, so the program folder must be filled by then.
void ProgramManager::announce(const Manifest &manifest)
{
    emit titleChanged(manifest.name());
    if (!manifest.topLogo().isEmpty())
        emit logoShown(m_programFolder + QLatin1Char('/') + manifest.topLogo());
    emit programShown(manifest.name());
    if (m_host)
        m_host->setListType(manifest.listType());
}

// Undoes an open that failed half way. The signal comes last, so a receiver finds neither package
// nor program folder left over.
void ProgramManager::abandonOpen(const QString &text, const QString &details)
{
    m_sequences.clear();
    discardPackage();
    releaseProgramFolder();
    emit programFailed(text, details);
}

void ProgramManager::releaseProgramFolder()
{
    // An empty path must not get this far: QDir("") is the current directory, and that would be
    // deleted. The lock is released only after the folder is gone.
    if (!m_programFolder.isEmpty())
        QDir(m_programFolder).removeRecursively();
    m_programFolder.clear();
    m_folderLock.reset();
}

void ProgramManager::discardPackage()
{
    if (m_package) {
        m_package->closeArchive();
        m_package->clear();
    }
    m_package.reset();
}

// Follows R through stops and restarts. A program waiting to begin goes through the whole of
// finishInit(); one already under way only has its new R prepared, and its place in the steps is
// kept.
void ProgramManager::RStatusChanged()
{
    if (m_r->status() != IRSession::Started) {
        // The next R starts with nothing of the open program.
        m_rPrepared = false;
        return;
    }
    if (!m_r->isReady())
        return;
    if (m_waitingForR) {
        finishInit();
    } else if (m_open && !m_rPrepared) {
        // Before any step goes on in it: the steps wait for R to be ready.
        prepareR();
        emit noticeReported(tr("R started again while the program was open. R's workspace was "
                               "lost; the program goes on in the new R."));
    }
}

void ProgramManager::prepareR()
{
    m_r->initProgram(ProgramFolders::programOutputFolder(m_r->outputFolder(), m_programPath),
                     m_programFolder);
    // Keeps a later status change of the same R from preparing it a second time. It is reset when
    // R leaves the started state.
    m_rPrepared = true;
}

void ProgramManager::finishInit()
{
    if (!m_open) {
        emit programFailed(tr("No document opened. (PM:finishInit"), QString());
        return;
    }
    m_waitingForR = false;
    prepareR();
    // When a check was sent, packagesChecked() or startAnyway() calls begin() instead.
    if (!checkPackages())
        begin();
}

void ProgramManager::begin()
{
    emit viewerPageRequested();
    next();
}

// Returns whether an answer from R is awaited. False means no script uses a package that would
// need installing, so the caller goes on at once.
bool ProgramManager::checkPackages()
{
    if (m_usedPackages.isEmpty())
        return false;
    // Otherwise a check that fails could leave the answer of an earlier one to be read as its own.
    m_r->forgetVariable(missingPackagesVariable);
    emit messagePageRequested(tr("Checking R packages..."));
    // Behind the preparation. R lost on the way is prepared again when it is
    // back, and asked again.
    m_packageCheck.send(
        IRSession::variableCommand(missingPackagesVariable,
                                   RPackageUsage::missingExpression(m_usedPackages)),
        QStringLiteral("[Checking R packages]"), RRequest::GiveUp, RRequest::AtOnce);
    return true;
}

void ProgramManager::packagesChecked(IRSession::StatementEnd end)
{
    // Setting m_waitingForR is what makes RStatusChanged() run finishInit() again.
    if (end == IRSession::Lost) {
        // The new R runs the whole preparation again, the check included.
        m_waitingForR = true;
        emit messagePageRequested(tr("Waiting for R..."));
        return;
    }
    // Empty parts are skipped so that "" gives an empty list, not a list with one empty name.
    const QStringList missing =
        m_r->variable(missingPackagesVariable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A check that did not finish properly says nothing about the packages, so the program begins
    // as if none were missing.
    if (missing.isEmpty() || end != IRSession::Finished) {
        begin();
    } else if (m_missingAccepted == m_programPath) {
        // The user already chose to start this program without them, so it is only mentioned.
        emit noticeReported(tr("R packages missing: %1.").arg(missing.join(QStringLiteral(", "))));
        begin();
    } else {
        m_packagesAsked = true;
        emit packagesMissing(missing, RPackageUsage::installCommand(missing));
    }
}

void ProgramManager::startAnyway()
{
    // Counts only while the question is open: a second call, or one after close(), does nothing.
    if (!std::exchange(m_packagesAsked, false))
        return;
    // Outlives close(), so a restart of the same program does not ask again.
    m_missingAccepted = m_programPath;
    begin();
}

// Goes on to the next step that has something to show. A view may call this from within its own
// start(), while the loop below is still running; that call only sets m_nextRequested and returns,
// and the loop takes the next round.
void ProgramManager::next()
{
    if (m_held)
        return;
    m_nextRequested = true;
    if (m_navigating)
        return;
    m_navigating = true;
    int hops = 0;
    while (m_nextRequested) {
        m_nextRequested = false;
        // maxHops rounds may run, and the one after them is stopped. This catches steps that lead
        // to each other in a circle without any that waits for the user.
        if (++hops > maxHops) {
            reportError(tr("The program's steps go round without reaching a step to show; "
                           "it was stopped after %1 steps.")
                            .arg(maxHops));
            // With an empty stack a later next() shows the end again instead of going back into
            // the circle.
            m_stack.clear();
            m_forcedNext = false;
            showEnd();
            break;
        }
        advance();
    }
    m_navigating = false;
}

// One step of the walk. Where the walk goes on at once, it asks for the next
// round instead of calling itself, so no chain of steps can exhaust the stack.
void ProgramManager::advance()
{
    // Every sequence has been left, so the program is over.
    if (m_stack.isEmpty()) {
        showEnd();
        return;
    }
    // Taken off first: a path that does not put a reference back leaves this sequence, and the
    // next round works on the one beneath.
    StepReference reference = m_stack.takeLast();
    // The flag belongs to the reference it was pushed with, found or not;
    // left standing, a missing target would force its return point to be
    // shown again, for ever.
    const bool forced = std::exchange(m_forcedNext, false);
    const SequenceDefinition *definition = sequence(reference.file);
    if (!definition) {
        reportError(tr("Could not find sequence: %1.").arg(reference.viewKey()));
        m_nextRequested = true;
        return;
    }
    const StepDefinition *step = definition->step(reference.step);
    if (!step) {
        reportError(tr("Could not find step: %1.").arg(reference.viewKey()));
        m_nextRequested = true;
        return;
    }
    // A step named by setNextSequence() is itself the one to show, where otherwise the step after
    // the reference is.
    if (forced) {
        m_stack.append(reference);
        showStep(*step, reference);
        return;
    }
    // The sequence ends here and its reference stays off the stack. With a:s5 beneath b:s9 and
    // nothing after s9, the next round goes from s5 to the step after it in a.
    if (step->nextStep.isEmpty()) {
        m_nextRequested = true;
        return;
    }
    reference.step = step->nextStep;
    // On the stack before it is shown, because "this" and the script commands refer to the top of
    // the stack while the step runs.
    m_stack.append(reference);
    const StepDefinition *following = definition->step(reference.step);
    if (!following) {
        reportError(tr("Could not go to step %1.").arg(reference.viewKey()));
        m_nextRequested = true;
        return;
    }
    showStep(*following, reference);
}

// Shows the end, either of an end step or, with a null step, of a program that ran out of steps.
// programEnded() goes out even when no view could be made.
void ProgramManager::showEnd(const StepDefinition *step)
{
    StepDefinition endOfProgram;
    endOfProgram.name = tr("End of program");
    endOfProgram.type = StepEnd;
    if (!step) {
        step = &endOfProgram;
        // The empty reference marks an end without a step of its own, which applyReload()
        // recognises.
        m_shown = StepReference();
    }
    if (IStepView *view = createView(*step, {})) {
        emit stepShown(step->name);
        present(view, step, endKey);
    }
    emit programEnded();
}

// Makes the view of a step with the factory for its type. Without a factory or a host it reports
// the step and returns null, and showStep() then passes over it.
IStepView *ProgramManager::createView(const StepDefinition &step, const StepReference &reference)
{
    const ViewFactory factory = m_factories.value(step.type);
    if (!factory || !m_host) {
        static const QHash<int, QString> kinds{{StepGui, QStringLiteral("form")},
                                               {StepScript, QStringLiteral("script")},
                                               {StepReport, QStringLiteral("report")},
                                               {StepCondition, QStringLiteral("condition")},
                                               {StepEnd, QStringLiteral("end")}};
        reportError(tr("Could not show step %1: this version of ORVO cannot show %2 steps.")
                        .arg(step.type == StepEnd && reference.file.isEmpty() ? endKey
                                                                              : reference.viewKey(),
                             kinds.value(step.type)));
        return nullptr;
    }
    return factory(*this, step, reference);
}

void ProgramManager::present(IStepView *view, const StepDefinition *step, const QString &key)
{
    // The host has the view before it starts, so whatever start() puts on the page comes after it.
    m_host->addView(view, step, key);
    view->start();
}

void ProgramManager::showStep(const StepDefinition &step, const StepReference &reference)
{
    // Start and sequence steps show nothing, so m_shown keeps the last step that did. A reload
    // returns to that one.
    if (step.type != StepStart && step.type != StepSequence)
        m_shown = reference;
    switch (step.type) {
    case StepStart:
        m_nextRequested = true;
        return;
    case StepGui:
    case StepScript:
    case StepReport: {
        // A step visited again gets its old view, with what it holds, and is started anew.
        if (IStepView *view = findView(reference)) {
            // Shown first: a view that must wait (for R, or while R works)
            // puts the waiting page over itself as it starts.
            activateView(view);
            emit stepShown(step.name);
            view->start();
            return;
        }
        IStepView *view = createView(step, reference);
        if (!view) {
            m_nextRequested = true;
            return;
        }
        // Registered before it starts, because takePendingCommands() finds the commands of a view
        // through its key in m_views.
        m_views.insert(reference.viewKey(), view);
        emit stepShown(step.name);
        present(view, &step, reference.viewKey());
        return;
    }
    case StepCondition:
        // A new view at every visit, without a place in the list of steps.
        if (IStepView *view = createView(step, reference))
            present(view, nullptr, QString());
        else
            m_nextRequested = true;
        return;
    case StepSequence: {
        const QString file = step.dataText(QStringLiteral("file"));
        // The calling step stays on the stack beneath, to be continued when the other sequence
        // ends. A file that cannot be read is pushed with an empty step; the next round reports it
        // and drops it again.
        const SequenceDefinition *other = sequence(file);
        m_stack.append({file, other ? other->start() : QString()});
        m_nextRequested = true;
        return;
    }
    case StepEnd:
        showEnd(&step);
        return;
    // This is where StepUnknown ends up: it is reported and the walk goes on.
    default:
        reportError(tr("Unknow sequence."));
        m_nextRequested = true;
        return;
    }
}

// Pushes a step to be shown at the next call of next(), without moving there itself. From a:s2,
// pushing b:s7 shows s7 next; when b ends, the walk goes on after s2.
void ProgramManager::setNextSequence(const QString &file, const QString &step)
{
    m_stack.append({file, step});
    m_forcedNext = true;
}

// Parses a sequence at its first use and caches it; null when it cannot be had, which is tried
// again at the next call. The pointers hold until m_sequences is cleared.
const SequenceDefinition *ProgramManager::sequence(const QString &file)
{
    const auto cached = m_sequences.find(file);
    if (cached != m_sequences.end())
        return cached->second.get();
    if (!m_package)
        return nullptr;
    std::optional<SequenceDefinition> parsed = m_package->sequence(file);
    if (!parsed)
        return nullptr;
    // Each definition has its own allocation, so a pointer held by advance() does not depend on
    // how the map stores its entries.
    auto &slot = m_sequences[file];
    slot = std::make_unique<SequenceDefinition>(std::move(*parsed));
    return slot.get();
}

IStepView *ProgramManager::findView(const StepReference &reference) const
{
    return m_views.value(reference.viewKey());
}

// Hands over the commands that arrived before the view existed, in the order R sent them, and
// removes them. Those for other steps stay in the queue.
QVector<StepCommand> ProgramManager::takePendingCommands(IStepView *view)
{
    const QString key = m_views.key(view);
    QVector<StepCommand> taken;
    // A view that was not entered in m_views, such as that of a condition or an end, has no key
    // and gets nothing.
    if (key.isNull())
        return taken;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->target.viewKey() == key) {
            taken.append(it->command);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void ProgramManager::showMessage(const QString &text)
{
    if (m_host)
        m_host->showMessage(text);
}

void ProgramManager::activateView(IStepView *view)
{
    if (m_host)
        m_host->activateView(view);
}

void ProgramManager::reportError(const QString &text)
{
    emit errorReported(text);
}

// The step a "gui." or "report." command addresses: a reference (a list of
// file and step) or "this"/"current" for the step on top of the stack.
bool ProgramManager::targetOf(const QVariant &argument, StepReference *reference) const
{
    if (argument.userType() == QMetaType::QStringList) {
        const QStringList pair = argument.toStringList();
        if (pair.size() != 2)
            return false;
        *reference = {pair.at(0), pair.at(1)};
        return true;
    }
    // A word needs a current step to stand for, so it is refused while the stack is empty.
    const QString word = argument.toString();
    if ((word != QLatin1String("this") && word != QLatin1String("current")) || m_stack.isEmpty())
        return false;
    *reference = m_stack.last();
    return true;
}

// Sends a command from R to its receiver by the start of its name. Wrong arguments and unknown
// commands are reported as errors and change nothing.
void ProgramManager::RCommand(const QString &command, const QVariantList &arguments)
{
    // While an opened program is unpacked or waits for R, what R says belongs
    // to code of an earlier run (a script still running when the user
    // restarted).
    if (m_waitingForR || m_extraction)
        return;
    if (command == QLatin1String("setNextSequence")) {
        const QStringList pair =
            arguments.size() == 1 && arguments.first().userType() == QMetaType::QStringList
                ? arguments.first().toStringList()
                : QStringList();
        if (pair.size() != 2) {
            reportError(tr("orvo.setNextSequence: Wrong arguments."));
            return;
        }
        setNextSequence(pair.at(0), pair.at(1));
        return;
    }
    if (command.startsWith(QLatin1String("gui.")) || command.startsWith(QLatin1String("report."))) {
        StepReference target;
        if (arguments.isEmpty() || !targetOf(arguments.first(), &target)) {
            reportError(command + tr(": Wrong arguments."));
            return;
        }
        // The first argument was the target, so the view receives only the rest. A step not
        // reached yet has no view, and its command waits in m_pending until the view takes it.
        const QVariantList rest = arguments.mid(1);
        if (IStepView *view = findView(target))
            view->runCommand(command, rest);
        else
            m_pending.append({target, {command, rest}});
        return;
    }
    if (command.startsWith(QLatin1String("script."))) {
        if (m_stack.isEmpty()) {
            reportError(command + tr(": Wrong arguments."));
            return;
        }
        // Script commands name no step, so they go to the one on top of the stack; without a view
        // there they are dropped.
        if (IStepView *view = findView(m_stack.last()))
            view->runCommand(command, arguments);
        return;
    }
    reportError(command + tr(": Function does not exists."));
}

// Takes the open program down; calling it with nothing open is fine. The unpacking is stopped
// first, because its thread writes to the program folder and uses the package. m_programPath,
// m_folderRun and m_missingAccepted are kept for restart().
void ProgramManager::close()
{
    stopExtraction();
    m_folderCheck.cancel();
    m_shown.reset();
    m_pending.clear();
    // The views first: a report still compiling in the program folder is
    // ended before the folder goes.
    m_views.clear();
    if (m_host)
        m_host->clear();
    releaseProgramFolder();
    discardPackage();
    m_open = false;
    m_waitingForR = false;
    // An answer still on its way must not begin a program that is closed.
    m_packageCheck.cancel();
    m_packagesAsked = false;
    m_usedPackages.clear();
    m_sequences.clear();
    m_outputOwners.clear();
    m_held = false;
    emit errorsErased();
}

namespace {
// One key for the spellings of one file.
QString outputKey(const QString &path)
{
    // From the same working directory, out/../a.pdf and a.pdf give the same key.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

// The step file that claimed an output path, or an empty string when none has. A later
// setOutputOwner() for the same path replaces the owner, and close() forgets them all.
QString ProgramManager::outputOwner(const QString &path) const
{
    return m_outputOwners.value(outputKey(path));
}

void ProgramManager::setOutputOwner(const QString &path, const QString &stepFile)
{
    m_outputOwners.insert(outputKey(path), stepFile);
}

void ProgramManager::returnToMainMenu()
{
    close();
    emit titleChanged(QString());
    emit chooserPageRequested();
    emit selectShown();
}

void ProgramManager::restart()
{
    close();
    emit chooserPageRequested();
    // m_programPath and m_folderRun have outlived close(). A folder is read and checked again, so
    // changes made to it since take effect.
    if (m_folderRun)
        openFolder(m_programPath);
    else
        open(m_programPath);
}

#pragma once

#include "IRSession.h"
#include "ProgramAdmission.h"
#include "ProgramFolderCheck.h"
#include "ProgramPackage.h"
#include "RRequest.h"
#include "StepNavigator.h"
#include "StepReference.h"

#include <QHash>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLockFile;
class IStepView;
class IViewHost;

// Runs one program at a time: opens its package, walks its steps over a
// stack of step references, shows one view per step and hands R's commands
// to the views they address. It shows nothing itself: views come from the
// factories of their step kinds and go to the view host, and whatever the
// user must be told goes out as a signal.
class ProgramManager : public QObject, public StepNavigator
{
    Q_OBJECT

public:
    struct PendingCommand
    {
        StepReference target;
        StepCommand command;
    };
    // Makes the view of a step of one kind.
    using ViewFactory = std::function<IStepView *(
        ProgramManager &runner, const StepDefinition &step, const StepReference &reference)>;

    static const QString endKey;
    // How many steps one call of next() may pass without showing one before
    // the program is taken to be looping.
    static constexpr int maxHops = 100000;

    // Runs programs in `r`; the view host is set by whoever shows the steps.
    explicit ProgramManager(IRSession *r, IViewHost *host = nullptr, QObject *parent = nullptr);
    ~ProgramManager() override;

    void setViewFactory(StepType type, ViewFactory factory);
    // Without a host no step can be shown; the host must outlive the runner
    // or be taken back first.
    void setViewHost(IViewHost *host) { m_host = host; }

    void open(const QString &path);
    // Runs the program in `folder` as it stands, for its author: checked
    // first as orvo-pack checks it (errors keep it from starting, see
    // checkFailed), its payload copied into a program folder of its own.
    void openFolder(const QString &folder);
    // Reads and checks the folder's program again. A program that has shown
    // a step shows its current step anew from the changed files, in the same
    // R with its workspace; the views of the other steps are made anew when
    // they are reached. A program that did not get that far starts again.
    // Nothing happens unless the last program came from a folder.
    void reload();
    void finishInit();
    // Goes on with a program that uses R packages R does not have, after
    // packagesMissing; it will fail where it needs them.
    void startAnyway();
    void next() override;
    void setNextSequence(const QString &file, const QString &step) override;
    void returnToMainMenu() override;
    void restart() override;
    void close();
    // The walk stays where it is: steps that end go no further until the
    // program is opened again. For a run that has already failed.
    void hold() { m_held = true; }
    void reportError(const QString &text) override;
    void showConsole() override { emit consoleRequested(); }

    const SequenceDefinition *sequence(const QString &file);
    IStepView *findView(const StepReference &reference) const;
    QVector<StepCommand> takePendingCommands(IStepView *view) override;
    void showMessage(const QString &text) override;
    void activateView(IStepView *view) override;

    // Packages whose payload declares at least this many bytes are unpacked
    // on a thread of their own (16 MB).
    void setBackgroundExtraction(qint64 bytes) { m_backgroundExtraction = bytes; }

    bool isOpen() const { return m_open; }
    bool isFolderRun() const { return m_folderRun; }
    bool isExtracting() const { return m_extraction != nullptr; }
    bool isWaitingForR() const { return m_waitingForR; }
    ProgramPackage *package() const { return m_package.get(); }
    QString programFolder() const override { return m_programFolder; }
    QString outputOwner(const QString &path) const override;
    void setOutputOwner(const QString &path, const QString &stepFile) override;
    const QVector<StepReference> &stepStack() const { return m_stack; }
    int pendingCount() const { return m_pending.size(); }
    IRSession *r() const { return m_r; }

public slots:
    void RStatusChanged();
    void RCommand(const QString &command, const QVariantList &arguments);

signals:
    // A program could not be opened or started: shown in a modal error box.
    void programFailed(const QString &text, const QString &details);
    void titleChanged(const QString &programName);
    void messagePageRequested(const QString &text);
    void viewerPageRequested();
    void chooserPageRequested();
    void programShown(const QString &name);
    void logoShown(const QString &path);
    void selectShown();
    void errorReported(const QString &text);
    void consoleRequested();
    // Something the user should know, for the R console.
    void noticeReported(const QString &text);
    void errorsErased();
    // The program's folder has errors (`problems`, as orvo-pack --check
    // lists them): it was not started, or not reloaded.
    void checkFailed(const QString &problems);
    // Before the first step: R lacks packages the program uses. The program
    // waits for startAnyway() or close().
    void packagesMissing(const QStringList &packages, const QString &installCommand);
    // A step with a view is shown (again), under its name in the list of steps.
    void stepShown(const QString &name);
    // The program reached its end: an end step, the end of its steps, or a
    // walk stopped for going round for ever.
    void programEnded();

private:
    // R's working directory, workspace and program folder for the open program.
    void prepareR();
    // Asks R which of the used packages it lacks; false when there is
    // nothing to ask and the first step can come at once.
    bool checkPackages();
    void packagesChecked(IRSession::StatementEnd end);
    // Shows the viewer and the first step.
    void begin();
    // Makes the folders of a program opened from `path`; false (and
    // programFailed) when one cannot be made.
    bool prepareFolders(const QString &path);
    // Starts an admitted package: its start step, then its payload.
    void startOpened(ProgramAdmission::Opened opened);
    void folderChecked();
    // The checked folder's program in place of the one shown.
    void applyReload();
    // The program the last folder check read, admitted as a package would be.
    ProgramAdmission::Opened admitChecked() const;
    // Names the program in the window and on the top bar.
    void announce(const Manifest &manifest);
    // The rest of open() once the payload is unpacked (or failed to be).
    void finishOpen(bool extracted);
    void finishExtraction();
    // Stops an unpacking under way and waits for its thread.
    void stopExtraction();
    void showExtractionProgress();
    void advance();
    void showStep(const StepDefinition &step, const StepReference &reference);
    // The end page, for an end step or, without one, the end of the program.
    void showEnd(const StepDefinition *step = nullptr);
    // A new view for the step from its kind's factory; none (and an error
    // line) when there is no factory or nowhere to show it.
    IStepView *createView(const StepDefinition &step, const StepReference &reference);
    // Hands a new view to the host and starts it.
    void present(IStepView *view, const StepDefinition *step, const QString &key);
    void discardPackage();
    // Removes the open's program folder, then gives up its lock.
    void releaseProgramFolder();
    // An open that cannot go on: forgets what it read and made, and says why.
    void abandonOpen(const QString &text, const QString &details);
    bool targetOf(const QVariant &argument, StepReference *reference) const;

    IRSession *m_r;
    IViewHost *m_host;
    QHash<int, ViewFactory> m_factories;
    QVector<PendingCommand> m_pending;
    bool m_forcedNext = false;
    std::map<QString, std::unique_ptr<SequenceDefinition>> m_sequences;
    QHash<QString, IStepView *> m_views;
    QVector<StepReference> m_stack;
    bool m_open = false;
    QString m_programPath;
    // The program comes from a folder (openFolder), not a package.
    bool m_folderRun = false;
    ProgramFolderCheck m_folderCheck;
    // The step shown last (an empty reference for the end of the program);
    // none before the first.
    std::optional<StepReference> m_shown;
    std::unique_ptr<ProgramPackage> m_package;
    QString m_temporaryRoot;
    QString m_programFolder;
    std::unique_ptr<QLockFile> m_folderLock;
    // Report outputs by their clean absolute paths, and the step files that
    // wrote them.
    QHash<QString, QString> m_outputOwners;
    bool m_waitingForR = false;
    // The R packages the open program's R scripts use, besides R's own.
    QStringList m_usedPackages;
    // Asks R for the missing packages.
    RRequest m_packageCheck;
    // packagesMissing went out and no answer came yet.
    bool m_packagesAsked = false;
    // The program the user chose to run without its missing packages.
    QString m_missingAccepted;
    // The R running now was prepared for the open program.
    bool m_rPrepared = false;
    // What open() found, kept while the payload is unpacked.
    struct Opening
    {
        Manifest manifest;
        QString startStep;
    } m_opening;
    qint64 m_backgroundExtraction = 16LL << 20;
    QThread *m_extraction = nullptr;
    int m_extractionGeneration = 0;
    QTimer m_extractionTick;
    std::atomic<int> m_extractionProgress{0};
    std::atomic<bool> m_extractionStop{false};
    bool m_extractionSucceeded = false;
    // next() runs as a loop: a "go on" asked for while it runs is a flag.
    bool m_navigating = false;
    bool m_nextRequested = false;
    bool m_held = false;
};

#pragma once

#include "ProgramPackage.h"
#include "ProgramViewer.h"
#include "StepNavigator.h"
#include "StepReference.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

class ISequence;
class ProgramViewer;
class RManager;

// Runs one program at a time: opens its package, walks its steps over a
// stack of step references, shows one view per step and hands R's commands
// to the views they address.
class ProgramManager : public QObject, public StepNavigator
{
    Q_OBJECT

public:
    struct PendingCommand
    {
        QString command;
        QString file;
        QString step;
        QVariantList arguments;
    };
    // Makes the view of a form, script or report step.
    using ViewFactory = std::function<ISequence *(
        ProgramManager &runner, const StepDefinition &step, const StepReference &reference)>;

    static const QString endKey;
    // How many steps one call of next() may pass without showing one before
    // the program is taken to be looping.
    static constexpr int maxHops = 100000;

    // The runner of the main window (its viewer and R).
    static ProgramManager *getInstance();
    ProgramManager(RManager *r, ProgramViewer *viewer, QObject *parent = nullptr);
    ~ProgramManager() override;

    void setViewFactory(StepType type, ViewFactory factory);
    // The viewer that shows the steps (the main window's, when it is made).
    void setViewer(ProgramViewer *viewer) { m_viewer = viewer; }

    void open(const QString &path);
    void finishInit();
    void next() override;
    void setNextSequence(const QString &file, const QString &step) override;
    void returnToMainMenu() override;
    void restart() override;
    void close();
    void reportError(const QString &text) override;

    const SequenceDefinition *sequence(const QString &file);
    ISequence *findView(const StepReference &reference) const;
    QVector<PendingCommand> takePendingCommands(ISequence *view);

    bool isOpen() const { return m_open; }
    bool isWaitingForR() const { return m_waitingForR; }
    ProgramPackage *package() const { return m_package.get(); }
    QString programFolder() const override { return m_programFolder; }
    const QVector<StepReference> &stepStack() const { return m_stack; }
    int pendingCount() const { return m_pending.size(); }
    RManager *r() const { return m_r; }

public slots:
    void RStatusChanged();
    void RCommand(const QString &command, const QVariantList &arguments);

signals:
    void titleChanged(const QString &programName);
    void messagePageRequested(const QString &text);
    void viewerPageRequested();
    void chooserPageRequested();
    void programShown(const QString &name);
    void logoShown(const QString &path);
    void selectShown();
    void listTypeChanged(int mode);
    void errorReported(const QString &text);
    void errorsErased();

private:
    void advance();
    void showStep(const StepDefinition &step, const StepReference &reference);
    // The end page, for an end step or, without one, the end of the program.
    void showEnd(const StepDefinition *step = nullptr);
    void discardPackage();
    bool targetOf(const QVariant &argument, StepReference *reference) const;

    RManager *m_r;
    QPointer<ProgramViewer> m_viewer;
    QHash<int, ViewFactory> m_factories;
    QVector<PendingCommand> m_pending;
    bool m_forcedNext = false;
    std::map<QString, std::unique_ptr<SequenceDefinition>> m_sequences;
    QHash<QString, ISequence *> m_views;
    QVector<StepReference> m_stack;
    bool m_open = false;
    QString m_programPath;
    std::unique_ptr<ProgramPackage> m_package;
    QString m_temporaryRoot;
    QString m_programFolder;
    bool m_waitingForR = false;
    // next() runs as a loop: a "go on" asked for while it runs is a flag.
    bool m_navigating = false;
    bool m_nextRequested = false;
};

#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

class IStepView;

// An R command addressed to a step, without the step reference.
struct StepCommand
{
    QString command;
    QVariantList arguments;
};

// What step views may ask of the program runner.
class StepNavigator
{
public:
    virtual ~StepNavigator() = default;

    // The current step is finished; go on.
    virtual void next() = 0;
    // Show (file, step) when the current step finishes, then come back.
    virtual void setNextSequence(const QString &file, const QString &step) = 0;
    virtual void returnToMainMenu() = 0;
    virtual void restart() = 0;
    // An error line in the R console, with the top bar's notice.
    virtual void reportError(const QString &text) = 0;
    // Shows the R console, where R's own messages are.
    virtual void showConsole() = 0;
    // The commands R sent to `view`'s step before it was shown, in the order
    // they came; they are the view's from now on.
    virtual QVector<StepCommand> takePendingCommands(IStepView *view) = 0;
    // The page where views wait, with `text`.
    virtual void showMessage(const QString &text) = 0;
    // Makes a view shown before current again.
    virtual void activateView(IStepView *view) = 0;
    // Where the open program's files were extracted.
    virtual QString programFolder() const = 0;
    // The step file of the report step that wrote the output at `path` last
    // while this program is open; empty for none.
    virtual QString outputOwner(const QString &path) const = 0;
    virtual void setOutputOwner(const QString &path, const QString &stepFile) = 0;
};

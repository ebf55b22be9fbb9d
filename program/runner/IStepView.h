#pragma once

#include <QString>
#include <QVariantList>

// A step as the runner drives it: started every time it is shown, and handed
// the R commands addressed to it. Step views of the window are widgets
// (ISequence); the runner needs none of that.
class IStepView
{
public:
    virtual ~IStepView() = default;

    // Enter the step; called every time the step is shown.
    virtual void start() = 0;
    // Return to the idle state and freeze the inputs.
    virtual void reset() = 0;
    // Apply one R command addressed to this step.
    virtual void runCommand(const QString &command, const QVariantList &arguments) = 0;
};

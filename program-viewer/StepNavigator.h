#pragma once

#include <QString>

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
};

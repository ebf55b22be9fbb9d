#pragma once

#include <QString>

class IStepView;
struct StepDefinition;

// Where the runner's step views are shown, and who owns them.
class IViewHost
{
public:
    virtual ~IViewHost() = default;

    // Takes `view` and makes it current. With a step definition it is listed
    // (a step reached) under `key`; conditions come without one.
    virtual void addView(IStepView *view, const StepDefinition *step, const QString &key) = 0;
    // Makes a view added before current again.
    virtual void activateView(IStepView *view) = 0;
    // The page where views wait, with `text`, in place of the current view.
    virtual void showMessage(const QString &text) = 0;
    // The program's list type (0, 1 or 2: no list of steps).
    virtual void setListType(int mode) = 0;
    // Deletes every view.
    virtual void clear() = 0;
};

#pragma once

#include "IStepView.h"

#include <QWidget>

// The base of every step view of the window. The runner creates a view,
// hands it to the viewer and starts it; R commands addressed to the step
// reach runCommand. Whoever watches the program (the window, an unattended
// run) learns from `ended` how each visit of a step ended.
class ISequence : public QWidget, public IStepView
{
    Q_OBJECT

public:
    // How a visit of a step ended: its work is done, it failed, or it was
    // stopped before its end (interrupted, or R went away with it).
    enum Outcome { Done, Failed, Stopped };
    Q_ENUM(Outcome)

    using QWidget::QWidget;

    void start() override {}
    void reset() override {}
    void runCommand(const QString &command, const QVariantList &arguments) override
    {
        Q_UNUSED(command)
        Q_UNUSED(arguments)
    }
    // What the user's "Continue" does, on a step that waits for the user
    // after it ended; nothing on the others.
    virtual void proceed() {}

signals:
    // Told once per visit, before the program goes on; `message` says what
    // failed or stopped.
    void ended(ISequence::Outcome outcome, const QString &message);
    // R failed on code the step needed (a report's field): the step goes on
    // without what the code should have given, and `message` says which code
    // and what R said.
    void rErrorReported(const QString &message);
};

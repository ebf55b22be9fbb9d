#pragma once

#include <QVariantList>
#include <QWidget>

// The base of every step view. The runner creates a view, hands it to the
// viewer and starts it; R commands addressed to the step reach runCommand.
class ISequence : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Enter the step; called every time the step is shown.
    virtual void start() {}
    // Return to the idle state and freeze the inputs.
    virtual void reset() {}
    // Apply one R command addressed to this step.
    virtual void runCommand(const QString &command, const QVariantList &arguments)
    {
        Q_UNUSED(command)
        Q_UNUSED(arguments)
    }
};

#pragma once

#include "IStepView.h"

#include <QWidget>

// The base of every step view of the window. The runner creates a view,
// hands it to the viewer and starts it; R commands addressed to the step
// reach runCommand.
class ISequence : public QWidget, public IStepView
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    void start() override {}
    void reset() override {}
    void runCommand(const QString &command, const QVariantList &arguments) override
    {
        Q_UNUSED(command)
        Q_UNUSED(arguments)
    }
};

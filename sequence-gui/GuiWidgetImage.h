#pragma once

#include "GuiWidgetLabel.h"

// A picture ("image") of the program, or of R's output: a path that names no
// file as it stands is looked up in R's working directory.
class GuiWidgetImage : public GuiWidgetLabel
{
    Q_OBJECT

public:
    using GuiWidgetLabel::GuiWidgetLabel;

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;

private:
    // Shows the picture at `path`; an unreadable one shows nothing.
    void load(const QString &path);
};

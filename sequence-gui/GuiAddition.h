#pragma once

#include "FormDefinition.h"

#include <QVariantList>

// What R's "gui.add..." commands mean: the definition of the widget to add.
// The arguments are those after the step reference: position, id, label,
// value, then the kind's own.
class GuiAddition
{
public:
    // Whether `command` adds a widget ("gui.addChoice" and "gui.addChoices"
    // add choices to one).
    static bool isAddition(const QString &command);
    // The new widget's definition: the kind from the command name ("combo"
    // is the combobox, an unknown word a label), the position from the
    // first argument (0 unless it is a single text), and the kind's data.
    // Arguments the command lacks leave their keys out.
    static WidgetDefinition definition(const QString &command, const QVariantList &arguments);
};

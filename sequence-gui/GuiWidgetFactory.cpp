/*
 * Maps the integer type code of a form definition to a newly built widget. Only construction
 * happens here: the caller receives an object without a definition and has to call its setup()
 * before the widget has a value or limits to work with. The result is typed as the base interface,
 * so callers need none of the concrete headers.
 */
#include "GuiWidgetFactory.h"

#include "FormDefinition.h"
#include "GuiWidgetButton.h"
#include "GuiWidgetCheckbox.h"
#include "GuiWidgetCombo.h"
#include "GuiWidgetDate.h"
#include "GuiWidgetDoubleFloat.h"
#include "GuiWidgetDoubleNumeric.h"
#include "GuiWidgetFileFolder.h"
#include "GuiWidgetFloat.h"
#include "GuiWidgetGrid.h"
#include "GuiWidgetImage.h"
#include "GuiWidgetLabel.h"
#include "GuiWidgetNumeric.h"
#include "GuiWidgetRadio.h"
#include "GuiWidgetSelect.h"
#include "GuiWidgetSlider.h"
#include "GuiWidgetText.h"
#include "GuiWidgetTextarea.h"

IGuiWidget *GuiWidgetFactory::create(int type, IRSession *r, QWidget *parent)
{
    switch (type) {
    case FormDefinition::Text:
        return new GuiWidgetText(r, parent);
    case FormDefinition::TextArea:
        return new GuiWidgetTextarea(r, parent);
    case FormDefinition::Numeric:
        return new GuiWidgetNumeric(r, parent);
    case FormDefinition::Float:
        return new GuiWidgetFloat(r, parent);
    case FormDefinition::DoubleNumeric:
        return new GuiWidgetDoubleNumeric(r, parent);
    case FormDefinition::DoubleFloat:
        return new GuiWidgetDoubleFloat(r, parent);
    case FormDefinition::Slider:
        return new GuiWidgetSlider(r, parent);
    case FormDefinition::Image:
        return new GuiWidgetImage(r, parent);
    // Both codes share one class, because GuiWidgetFileFolder::choose() reads the type from the
    // definition to decide which dialog to open.
    case FormDefinition::File:
    case FormDefinition::Folder:
        return new GuiWidgetFileFolder(r, parent);
    case FormDefinition::ComboBox:
        return new GuiWidgetCombo(r, parent);
    case FormDefinition::Radio:
        return new GuiWidgetRadio(r, parent);
    case FormDefinition::Select:
        return new GuiWidgetSelect(r, parent);
    case FormDefinition::CheckBox:
        return new GuiWidgetCheckbox(r, parent);
    case FormDefinition::Button:
        return new GuiWidgetButton(r, parent);
    case FormDefinition::Date:
        return new GuiWidgetDate(r, parent);
    case FormDefinition::Grid:
        return new GuiWidgetGrid(r, parent);
    // The switch is on an int, so a new FormDefinition code without a case of its own compiles and
    // shows up as a label.
    default:
        return new GuiWidgetLabel(r, parent);
    }
}

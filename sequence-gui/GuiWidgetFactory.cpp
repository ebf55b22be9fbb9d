#include "GuiWidgetFactory.h"

#include "FormDefinition.h"
#include "GuiWidgetDoubleFloat.h"
#include "GuiWidgetDoubleNumeric.h"
#include "GuiWidgetFloat.h"
#include "GuiWidgetLabel.h"
#include "GuiWidgetNumeric.h"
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
    default:
        return new GuiWidgetLabel(r, parent);
    }
}

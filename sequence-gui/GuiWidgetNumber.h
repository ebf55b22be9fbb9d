#pragma once

#include "GuiCode.h"
#include "GuiWidgetText.h"

// One number typed into a field: an integer (GuiWidgetNumeric) or a decimal
// (GuiWidgetFloat). The field takes only what a number of the form can hold
// while typing; R gets a number literal, or NA when there is none.
class GuiWidgetNumber : public GuiWidgetText
{
    Q_OBJECT

public:
    GuiWidgetNumber(GuiCode::NumberForm form, IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    QString assignmentCode() const override;

protected:
    QString refusal() const override;

private:
    // Whether the normalised text `value` lies below (sign -1) or above
    // (sign 1) the bound under `key`; an unreadable number counts as 0.
    bool beyond(const QString &value, const char *key, int sign) const;

    GuiCode::NumberForm m_form;
};

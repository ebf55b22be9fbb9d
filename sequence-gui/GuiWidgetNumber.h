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
    QJsonValue answer() const override;

protected:
    QString refusal() const override;
    // A JSON number, or a text the field lets the user type.
    QString answerText(const QJsonValue &answer, QString *text) const override;

private:
    GuiCode::NumberForm m_form;
};

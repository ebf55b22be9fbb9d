/*
 * Narrows the text widget to a single number in the form given at construction. The same form
 * drives the typing pattern, the checks, the R literal and the JSON answer, so they agree on what
 * counts as a number.
 */
#include "GuiWidgetNumber.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

GuiWidgetNumber::GuiWidgetNumber(GuiCode::NumberForm form, IRSession *r, QWidget *parent)
    : GuiWidgetText(r, parent)
    , m_form(form)
{
    // The field is the validator's parent and deletes it. The validator limits typing, not
    // setText(), so refusal() checks the text again.
    field()->setValidator(new QRegularExpressionValidator(GuiCode::pattern(form), field()));
}

void GuiWidgetNumber::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    // An expression leaves the field empty until R's value arrives.
    if (has("value") && !boolean("isR"))
        field()->setText(text("value"));
    m_triggers = true;
}

QString GuiWidgetNumber::assignmentCode() const
{
    return GuiCode::assignment(m_definition->id, GuiCode::numberValue(field()->text(), m_form));
}

QString GuiWidgetNumber::refusal() const
{
    const QString value = GuiCode::normalised(field()->text(), m_form);
    // The first message that isn't empty is shown, so order sets priority. All four checks run
    // before the loop starts, so the limit checks also receive values that aren't numbers.
    for (const QString &refused : {GuiWidgetText::refusal(), GuiCode::notANumber(value, m_form),
                                   GuiCode::belowMinimum(value, m_form, text("min")),
                                   GuiCode::aboveMaximum(value, m_form, text("max"))}) {
        if (!refused.isEmpty())
            return refused;
    }
    return QString();
}

QString GuiWidgetNumber::answerText(const QJsonValue &answer, QString *text) const
{
    return GuiAnswer::numberText(answer, m_form, text);
}

// A number when the field holds one, else the text as it stands.
QJsonValue GuiWidgetNumber::answer() const
{
    return GuiAnswer::numberAnswer(field()->text(), m_form);
}

#include "GuiWidgetNumber.h"

#include "FormDefinition.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

GuiWidgetNumber::GuiWidgetNumber(GuiCode::NumberForm form, IRSession *r, QWidget *parent)
    : GuiWidgetText(r, parent)
    , m_form(form)
{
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

bool GuiWidgetNumber::beyond(const QString &value, const char *key, int sign) const
{
    const QString bound = text(key);
    if (bound.isEmpty())
        return false;
    if (m_form == GuiCode::Integer) {
        const qint64 a = value.toLongLong();
        const qint64 b = GuiCode::normalised(bound, m_form).toLongLong();
        return sign < 0 ? a < b : a > b;
    }
    const double a = value.toDouble();
    const double b = GuiCode::normalised(bound, m_form).toDouble();
    return sign < 0 ? a < b : a > b;
}

QString GuiWidgetNumber::refusal() const
{
    const QString required = GuiWidgetText::refusal();
    if (!required.isEmpty())
        return required;
    const QString value = GuiCode::normalised(field()->text(), m_form);
    if (value.isEmpty())
        return QString();
    // Text put in by R or by "gui.setValue" was never checked while typing.
    if (!GuiCode::isMissing(value) && !GuiCode::isNumber(value, m_form))
        return tr("This value is not a number.");
    if (beyond(value, "min", -1))
        return tr("This value must be greater than ") + text("min");
    if (beyond(value, "max", 1))
        return tr("This value must be lesser than ") + text("max");
    return QString();
}

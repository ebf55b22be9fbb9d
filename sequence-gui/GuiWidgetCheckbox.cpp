/*
 * Offers one check box whose state goes to R as text and into answers as a JSON boolean. The
 * user's clicks reach changedNow through stateChanged, while commands, captured R values and
 * answers set the box inside quietly.
 */
#include "GuiWidgetCheckbox.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "IRSession.h"

#include <QCheckBox>

GuiWidgetCheckbox::GuiWidgetCheckbox(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_box(new QCheckBox(this))
{
    m_box->setObjectName(QStringLiteral("widget"));
    buildFrame({m_box});
    connect(m_box, &QCheckBox::stateChanged, this, &GuiWidgetCheckbox::changedNow);
}

void GuiWidgetCheckbox::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    // "value" has two roles: as plain text it is the label beside the box, but with "isR" it is an
    // expression whose result decides whether the box is checked.
    if (has("value") && !boolean("isR"))
        m_box->setText(text("value"));
    m_triggers = true;
}

bool GuiWidgetCheckbox::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    quietly([&] {
        // Everything except "", "0" and "false" in any letter case checks the box, so "FALSE"
        // unchecks it but "no" checks it.
        m_box->setChecked(!value.isEmpty() && value != QLatin1String("0") &&
                          value.toLower() != QLatin1String("false"));
    });
    return true;
}

void GuiWidgetCheckbox::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { m_box->setChecked(m_r->variableIsTrue(m_internalName)); });
}

QString GuiWidgetCheckbox::assignmentCode() const
{
    // A character string, as it always was, not a logical.
    return GuiCode::assignment(m_definition->id, m_box->isChecked() ? QStringLiteral("\"TRUE\"")
                                                                    : QStringLiteral("\"FALSE\""));
}

QString GuiWidgetCheckbox::refusal() const
{
    // An unchecked box counts as unfilled, so a required one can only be accepted when checked.
    return boolean("required") && !m_box->isChecked() ? tr("Please check this field") : QString();
}

QJsonValue GuiWidgetCheckbox::answer() const
{
    return m_box->isChecked();
}

QString GuiWidgetCheckbox::setAnswer(const QJsonValue &value)
{
    // The type is tested first because toBool gives false for other types: the text "TRUE" or the
    // number 1 would silently uncheck the box.
    if (!value.isBool())
        return tr("%1 is not true or false").arg(GuiAnswer::named(value));
    quietly([&] { m_box->setChecked(value.toBool()); });
    return QString();
}

#include "GuiWidgetText.h"

#include "FormDefinition.h"
#include "GuiCode.h"
#include "RProtocol.h"

#include <QLineEdit>

GuiWidgetText::GuiWidgetText(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_field(new QLineEdit(this))
{
    m_field->setObjectName(QStringLiteral("widget"));
    m_row = buildFrame({m_field});
    connect(m_field, &QLineEdit::textChanged, this, &GuiWidgetText::changed);
}

void GuiWidgetText::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    const int maxCharacters = text("maxCharacters").toInt();
    if (maxCharacters > 0)
        m_field->setMaxLength(maxCharacters);
    // Shown until R's value arrives, when it is an expression.
    if (has("value"))
        m_field->setText(text("value"));
    m_triggers = true;
}

bool GuiWidgetText::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    quietly([&] { m_field->setText(value); });
    return true;
}

void GuiWidgetText::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { m_field->setText(captured()); });
}

QString GuiWidgetText::assignmentCode() const
{
    return GuiCode::assignment(m_definition->id, RProtocol::rStringLiteral(m_field->text()));
}

QString GuiWidgetText::refusal() const
{
    return boolean("required") && m_field->text().isEmpty() ? tr("Please fill this field")
                                                            : QString();
}

QJsonValue GuiWidgetText::answer() const
{
    return m_field->text();
}

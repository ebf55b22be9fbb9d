#include "GuiWidgetTextarea.h"

#include "FormDefinition.h"
#include "GuiCode.h"
#include "RProtocol.h"

#include <QTextEdit>

GuiWidgetTextarea::GuiWidgetTextarea(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_editor(new QTextEdit(this))
{
    m_editor->setObjectName(QStringLiteral("widget"));
    m_editor->setFixedHeight(120);
    buildFrame({m_editor}, true);
    connect(m_editor, &QTextEdit::textChanged, this, &GuiWidgetTextarea::changed);
}

void GuiWidgetTextarea::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    // A text that looks like markup is shown as rich text.
    if (has("value"))
        m_editor->setText(text("value"));
    m_triggers = true;
}

bool GuiWidgetTextarea::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    quietly([&] { m_editor->setText(value); });
    return true;
}

void GuiWidgetTextarea::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { m_editor->setPlainText(captured()); });
}

QString GuiWidgetTextarea::assignmentCode() const
{
    return GuiCode::assignment(m_definition->id,
                               RProtocol::rStringLiteral(m_editor->toPlainText()));
}

QString GuiWidgetTextarea::refusal() const
{
    return boolean("required") && m_editor->toPlainText().isEmpty() ? tr("Please fill this field")
                                                                    : QString();
}

QJsonValue GuiWidgetTextarea::answer() const
{
    return m_editor->toPlainText();
}

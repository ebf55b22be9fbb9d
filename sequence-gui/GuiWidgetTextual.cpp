/*
 * Carries a typed text between the form file, R and the editor, which subclasses reach through a
 * few virtual methods. Programmatic changes run with the triggers off, so only the user's typing
 * starts "onChange".
 */
#include "GuiWidgetTextual.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "RProtocol.h"

void GuiWidgetTextual::setup(const WidgetDefinition *definition)
{
    // Switches the triggers off, so the initial text below does not count as a change; they go on
    // last.
    setupFrame(definition, true);
    // Shown until R's value arrives, when it is an expression.
    if (has("value"))
        setEditorText(text("value"));
    m_triggers = true;
}

bool GuiWidgetTextual::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    quietly([&] { setEditorText(value); });
    return true;
}

void GuiWidgetTextual::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { setEditorPlainText(captured()); });
}

QString GuiWidgetTextual::assignmentCode() const
{
    return GuiCode::assignment(m_definition->id, RProtocol::rStringLiteral(editorText()));
}

QString GuiWidgetTextual::refusal() const
{
    // Only an empty text is refused: a single space passes.
    return boolean("required") && editorText().isEmpty() ? tr("Please fill this field") : QString();
}

QJsonValue GuiWidgetTextual::answer() const
{
    return editorText();
}

QString GuiWidgetTextual::answerText(const QJsonValue &answer, QString *text) const
{
    return GuiAnswer::text(answer, text);
}

QString GuiWidgetTextual::setAnswer(const QJsonValue &value)
{
    QString text;
    QString refused = answerText(value, &text);
    // Both checks come before the editor is touched, so a refusal leaves the old text.
    if (refused.isEmpty())
        refused = heldRefusal(value, text);
    // Has to be the plain setter, as heldRefusal() judged the text as plain.
    if (refused.isEmpty())
        quietly([&] { setEditorPlainText(text); });
    return refused;
}

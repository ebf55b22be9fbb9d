/*
 * Holds the logic shared by the kinds of choice list, reaching the list itself only through
 * virtual functions that each kind supplies. Setup fills the list from the definition; for choices
 * given by R, valueCaptureCode writes a call whose result comes back through runCommand as
 * "gui.addChoices". The captured value is chosen after that, since a value can only match choices
 * already present. Answers are checked against the list before they are chosen.
 */
#include "GuiWidgetChoices.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "IRSession.h"
#include "RProtocol.h"

void GuiWidgetChoices::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, takesRequired());
    // Missing or unsuitable data turns into an empty list, and the loop then adds nothing. The
    // loop runs before the initial value is chosen, so that there is something to match.
    const QVariantList choices = definition->data.value(QStringLiteral("choices")).toList();
    for (const QVariant &choice : choices) {
        const QVariantMap map = choice.toMap();
        append(map.value(QStringLiteral("value")).toString(),
               map.value(QStringLiteral("text")).toString());
    }
    // Also when it is an expression: it then simply matches nothing.
    if (has("value"))
        choose(text("value"));
    m_triggers = true;
}

bool GuiWidgetChoices::isR() const
{
    // The two expressions count only together; with just one of them filled in, R is not asked for
    // choices.
    return boolean("isR") || (!text("choicesTexts").isEmpty() && !text("choicesValues").isEmpty());
}

QString GuiWidgetChoices::valueCaptureCode(const QString &internalName)
{
    if (!isR())
        return QString();
    m_internalName = internalName;
    // Drops what was held under this name, so that a result of an earlier capture is not taken for
    // the new one.
    m_r->forgetVariable(internalName);
    // The code may hold the value's capture, the call for the choices, or both. The three texts go
    // into one arg call, which replaces all places in a single pass: a "%1" inside a user's
    // expression stays as it is. Enclosing each expression keeps its comments and statements
    // within its own argument.
    QString code;
    if (boolean("isR"))
        code += IRSession::variableCommand(internalName, text("value"));
    // R sends the choices to this step, before the capture pass ends.
    if (!text("choicesTexts").isEmpty() && !text("choicesValues").isEmpty())
        code += QStringLiteral("gui.addChoices(\"this\", %1, %2, %3);")
                    .arg(RProtocol::rStringLiteral(m_definition->id),
                         GuiCode::enclosed(text("choicesValues")),
                         GuiCode::enclosed(text("choicesTexts")));
    return code;
}

void GuiWidgetChoices::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { choose(captured()); });
}

QString GuiWidgetChoices::assignmentCode() const
{
    // value(0) gives an empty string for an empty list, where first() would read past its end.
    // With nothing chosen, R therefore gets "".
    return GuiCode::assignment(m_definition->id, RProtocol::rStringLiteral(chosen().value(0)));
}

QJsonValue GuiWidgetChoices::answer() const
{
    const QStringList values = chosen();
    // Undefined keeps "nothing chosen" apart from a choice whose value is the empty text.
    return values.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(values.first());
}

QString GuiWidgetChoices::offered(const QJsonValue &value) const
{
    QString text;
    const QString refused = GuiAnswer::text(value, &text);
    if (!refused.isEmpty())
        return refused;
    for (int i = 0; i < count(); ++i) {
        if (valueAt(i) == text)
            return QString();
    }
    return tr("%1 is not one of the choices").arg(GuiAnswer::named(value));
}

QString GuiWidgetChoices::setAnswer(const QJsonValue &value)
{
    const QString refused = offered(value);
    // The check comes first because choose reports nothing when no choice matches. An accepted
    // answer is known to be a string, so toString loses nothing.
    if (refused.isEmpty())
        quietly([&] { choose(value.toString()); });
    return refused;
}

bool GuiWidgetChoices::setValue(const QVariant &argument)
{
    // The exact type is required, as toString would turn a number into text and might match a
    // choice by accident.
    if (argument.userType() != QMetaType::QString)
        return false;
    quietly([&] { choose(argument.toString()); });
    return true;
}

bool GuiWidgetChoices::runCommand(const QString &command, const QVariantList &arguments)
{
    // True when there are exactly the wanted number of arguments and each is a single text.
    const auto texts = [&](int wanted) {
        if (arguments.size() != wanted)
            return false;
        for (const QVariant &argument : arguments) {
            if (argument.userType() != QMetaType::QString)
                return false;
        }
        return true;
    };
    if (command == QLatin1String("gui.setValue"))
        return arguments.size() == 1 && setValue(arguments.first());
    // "gui.addChoices" comes in two shapes. Two single texts are handled here; two lists fail
    // texts(2) and go on to the next branch. "gui.addChoice" has only the first shape, so other
    // arguments are refused at once.
    if (command == QLatin1String("gui.addChoice") ||
        (command == QLatin1String("gui.addChoices") && texts(2))) {
        if (!texts(2))
            return false;
        // Empty vectors from R arrive as two empty texts: no choice.
        if (command == QLatin1String("gui.addChoices") && arguments.at(0).toString().isEmpty() &&
            arguments.at(1).toString().isEmpty())
            return true;
        // Not quietly: the first choice added to an empty list is a change.
        append(arguments.at(0).toString(), arguments.at(1).toString());
        return true;
    }
    if (command == QLatin1String("gui.addChoices")) {
        if (arguments.size() != 2 || arguments.at(0).userType() != QMetaType::QStringList ||
            arguments.at(1).userType() != QMetaType::QStringList)
            return false;
        const QStringList values = arguments.at(0).toStringList();
        const QStringList shown = arguments.at(1).toStringList();
        // Values and texts pair up by position. Unequal lengths are refused before anything is
        // added, so three values with two texts leave the list as it was.
        if (values.size() != shown.size())
            return false;
        for (int i = 0; i < values.size(); ++i)
            append(values.at(i), shown.at(i));
        return true;
    }
    if (command == QLatin1String("gui.setChoiceValue") && texts(2)) {
        // Every choice showing this text gets the new value, as texts may repeat. Finding none
        // still counts as success.
        for (int i = 0; i < count(); ++i) {
            if (textAt(i) == arguments.at(0).toString())
                setValueAt(i, arguments.at(1).toString());
        }
        return true;
    }
    if (command == QLatin1String("gui.setChoiceText") && texts(2)) {
        for (int i = 0; i < count(); ++i) {
            if (valueAt(i) == arguments.at(0).toString())
                setTextAt(i, arguments.at(1).toString());
        }
        return true;
    }
    if (command == QLatin1String("gui.removeChoice") && texts(1)) {
        quietly([&] {
            for (int i = 0; i < count(); ++i) {
                // Only the first match goes; later choices with the same value stay. The return
                // leaves just the lambda, before the loop could go on with shifted indexes.
                if (valueAt(i) == arguments.at(0).toString()) {
                    removeAt(i);
                    return;
                }
            }
        });
        return true;
    }
    if (command == QLatin1String("gui.clearChoices") && arguments.isEmpty()) {
        quietly([&] {
            // Removing from the end leaves the indexes of the remaining choices unchanged.
            while (count() > 0)
                removeAt(count() - 1);
        });
        return true;
    }
    return false;
}

QString GuiWidgetChoices::incorrectText() const
{
    return tr("Incorrect choice.");
}

/*
 * Turns a "gui.add..." command and its positional arguments into a widget definition. The
 * command's name gives the widget type, the first four arguments are common to all types, and
 * entriesOf then says which data key each further argument fills and how its text is converted. A
 * caller checks the command with isAddition first, since definition cuts off the prefix without
 * looking at it.
 */
#include "GuiAddition.h"

#include <QStringList>

namespace {
// How an argument's text becomes a data value. Choices takes two arguments, the values and their
// texts; the others take one.
enum Conversion { Text, Integer, Number, Flag, Choices };

struct Entry
{
    const char *key;
    Conversion conversion;
};

// The data keys that the arguments after the value fill, kind by kind.
QVector<Entry> entriesOf(int type)
{
    // The order in each list below is the order of the command's arguments, so moving an entry
    // shifts the meaning of those after it.
    static const Entry condition{"condition", Text};
    static const Entry onChange{"onChange", Text};
    static const Entry required{"required", Text};
    switch (type) {
    case FormDefinition::Button:
        return {{"onPress", Text}};
    case FormDefinition::Label:
        return {{"fullWidth", Flag},
                {"marginTop", Number},
                {"fontColor", Text},
                {"fontSize", Text},
                {"fontFamily", Text}};
    case FormDefinition::Image:
        return {{"fullWidth", Flag}};
    case FormDefinition::Text:
    case FormDefinition::TextArea:
        return {required, {"max", Number}, condition, onChange};
    case FormDefinition::Numeric:
        return {required, {"min", Integer}, {"max", Integer}, condition, onChange};
    case FormDefinition::Float:
        return {required, {"min", Number}, {"max", Number}, condition, onChange};
    case FormDefinition::DoubleNumeric:
        return {{"value2", Text}, required,  {"min", Integer},
                {"max", Integer}, condition, onChange};
    case FormDefinition::DoubleFloat:
        return {{"value2", Text}, required, {"min", Number}, {"max", Number}, condition, onChange};
    case FormDefinition::Slider:
        return {{"min", Integer}, {"max", Integer}, {"step", Integer}, condition, onChange};
    case FormDefinition::File:
    case FormDefinition::Folder:
    case FormDefinition::CheckBox:
    case FormDefinition::Date:
        return {required, condition, onChange};
    case FormDefinition::ComboBox:
    case FormDefinition::Radio:
    case FormDefinition::Select:
        return {{"choices", Choices}, condition, onChange};
    case FormDefinition::Grid:
        return {{"columns", Integer}, {"rows", Integer}, condition, onChange};
    // Other types have no keys of their own, and further arguments are ignored.
    default:
        return {};
    }
}

// Tests the stored type, not whether it converts: a vector arrives as a QStringList and must not
// pass for a text.
bool isSingleText(const QVariant &argument)
{
    return argument.userType() == QMetaType::QString;
}

// A vector of R, or one text as a list of one.
QStringList textList(const QVariant &argument)
{
    return argument.userType() == QMetaType::QStringList ? argument.toStringList()
                                                         : QStringList{argument.toString()};
}
} // namespace

bool GuiAddition::isAddition(const QString &command)
{
    return command.startsWith(QLatin1String("gui.add")) &&
           command != QLatin1String("gui.addChoice") && command != QLatin1String("gui.addChoices");
}

WidgetDefinition GuiAddition::definition(const QString &command, const QVariantList &arguments)
{
    WidgetDefinition added;
    // "gui.add" has 7 characters, so "gui.addCombo" gives "combo".
    const QString kind = command.mid(7).toLower();
    added.type = kind == QLatin1String("combo") ? FormDefinition::ComboBox
                                                : FormDefinition::widgetType(kind);
    // Clamped before the cast, as the position is 16 bits wide: "40000" becomes 32767 instead of
    // wrapping to a negative number. A text that is no integer gives 0.
    if (!arguments.isEmpty() && isSingleText(arguments.at(0)))
        added.position = qint16(qBound(-32768, arguments.at(0).toString().toInt(), 32767));
    if (arguments.size() >= 2 && isSingleText(arguments.at(1)))
        added.id = arguments.at(1).toString();
    added.data.insert(QStringLiteral("isR"), false);
    added.data.insert(QStringLiteral("isR2"), false);
    // value() yields an invalid QVariant past the end, so a missing label or value becomes an
    // empty text and its key is still there.
    added.data.insert(QStringLiteral("label"), arguments.value(2).toString());
    added.data.insert(QStringLiteral("value"), arguments.value(3).toString());

    int index = 4;
    for (const Entry &entry : entriesOf(added.type)) {
        const int needed = entry.conversion == Choices ? 2 : 1;
        // Stops at the first entry whose arguments are not all there. A Numeric with 7 arguments
        // fills required, min and max from indexes 4 to 6, and leaves out condition and onChange.
        // Choices without their texts stop here too.
        if (index + needed > arguments.size())
            break;
        const QVariant &argument = arguments.at(index);
        const QString key = QLatin1String(entry.key);
        switch (entry.conversion) {
        case Text:
            added.data.insert(key, argument.toString());
            break;
        case Integer:
            added.data.insert(key, argument.toString().toInt());
            break;
        case Number:
            added.data.insert(key, argument.toString().toDouble());
            break;
        case Flag:
            // Case does not matter, so R's TRUE counts; other texts are false.
            added.data.insert(key, argument.toString().toLower() == QLatin1String("true"));
            break;
        case Choices: {
            const QStringList values = textList(argument);
            const QStringList texts = textList(arguments.at(index + 1));
            // Values and texts pair up by index. When their counts differ the key is left out, but
            // this break leaves only the switch: the index still moves on by 2, and condition and
            // onChange are read from their right places.
            if (values.size() != texts.size())
                break;
            QVariantList choices;
            for (int i = 0; i < values.size(); ++i)
                choices.append(QVariantMap{{QStringLiteral("value"), values.at(i)},
                                           {QStringLiteral("text"), texts.at(i)}});
            added.data.insert(key, choices);
            break;
        }
        }
        index += needed;
    }
    return added;
}

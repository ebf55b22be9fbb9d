/*
 * Checks JSON answers and converts them to the text, number or date that a form field takes. The
 * checking methods return an empty string on success and otherwise a message, in which named()
 * shows the offending value. numberAnswer goes the other way, from a field's text to a JSON value.
 * The caller must look at the returned message before it uses the output argument, as wholeNumber
 * and date may set it even when they fail.
 */
#include "GuiAnswer.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {
// How much of a text a message shows.
constexpr int shownCharacters = 40;

// Half of a character whose other half is not beside it.
bool isLoneSurrogate(const QString &text, int index)
{
    // QString holds UTF-16, so a character above U+FFFF takes two units: a high surrogate, then a
    // low one. Each half is checked against the neighbour on its own side.
    const QChar c = text.at(index);
    if (c.isHighSurrogate())
        return index + 1 >= text.size() || !text.at(index + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return index == 0 || !text.at(index - 1).isHighSurrogate();
    return false;
}

QString quoted(const QString &text)
{
    QString shown = QStringLiteral("\"");
    const int length = qMin(int(text.size()), shownCharacters);
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            shown += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || isLoneSurrogate(text, i))
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (length < text.size())
        shown += QStringLiteral("...");
    return shown + QLatin1Char('"');
}

bool isWhole(double number)
{
    // Large numbers such as 1e30 count as whole too; no integer range is checked.
    return std::floor(number) == number;
}
} // namespace

// Arrays are named item by item through recursion, so ["a", 1] keeps its shape. An object is not
// opened, and an undefined value shows as null.
QString GuiAnswer::named(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return quoted(value.toString());
    case QJsonValue::Double:
        return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items << named(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object:
        return tr("an object");
    default:
        return QStringLiteral("null");
    }
}

// `text` is written only when every check has passed.
QString GuiAnswer::text(const QJsonValue &value, QString *text)
{
    if (!value.isString())
        return tr("%1 is not a text").arg(named(value));
    const QString answer = value.toString();
    if (answer.contains(QChar(0)))
        return tr("%1 holds a NUL character, which R cannot take").arg(named(value));
    for (int i = 0; i < answer.size(); ++i) {
        if (isLoneSurrogate(answer, i))
            return tr("%1 holds half of a character (a lone surrogate), which R cannot take")
                .arg(named(value));
    }
    *text = answer;
    return QString();
}

QString GuiAnswer::numberText(const QJsonValue &value, GuiCode::NumberForm form, QString *text)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // JSON has one number type, so 3.0 is accepted as a whole number and written "3" below,
        // while 2.5 is refused.
        if (form == GuiCode::Integer && !isWhole(number))
            return tr("%1 is not a whole number").arg(named(value));
        // In full: the field reads no exponent.
        *text = QLocale::c().toString(
            number, 'f', form == GuiCode::Integer ? 0 : QLocale::FloatingPointShortest);
        return QString();
    }
    // A text is taken as typed, not normalised, if it matches the pattern of `form`. toString()
    // gives "" for other types, hence the isString() checks.
    const QString typed = value.toString();
    if (value.isString() && GuiCode::pattern(form).match(typed).hasMatch()) {
        *text = typed;
        return QString();
    }
    // Reached when `form` refused the text: if it still reads as a decimal, the message can say
    // more exactly what is wrong.
    if (value.isString() && GuiCode::pattern(GuiCode::Decimal).match(typed).hasMatch())
        return tr("%1 is not a whole number").arg(named(value));
    return tr("%1 is not a number").arg(named(value));
}

QString GuiAnswer::wholeNumber(const QJsonValue &value, double *number)
{
    // Plain decimals only: "3.0" passes and gives 3, "2.5" is a number but not whole, and "1e3" or
    // "+3" is no number here.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+([.][0-9]+)?$"));
    if (value.isDouble())
        *number = value.toDouble();
    else if (value.isString() && decimal.match(value.toString()).hasMatch())
        *number = value.toString().toDouble();
    else
        return tr("%1 is not a number").arg(named(value));
    return isWhole(*number) ? QString() : tr("%1 is not a whole number").arg(named(value));
}

QString GuiAnswer::date(const QJsonValue &value, QDate *date)
{
    static const QRegularExpression dayFirst(QStringLiteral("^([0-9]{2})/([0-9]{2})/([0-9]{4})$"));
    static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    // Not a text reads as "", which is no date.
    const QString text = value.toString();
    const QRegularExpressionMatch dayMonthYear = dayFirst.match(text);
    const QRegularExpressionMatch yearMonthDay = iso.match(text);
    // The separators keep the two forms apart, so at most one matches. 03/04/2024 is 3 April:
    // QDate takes year, month, day, hence the captures in reverse.
    if (dayMonthYear.hasMatch())
        *date = QDate(dayMonthYear.captured(3).toInt(), dayMonthYear.captured(2).toInt(),
                      dayMonthYear.captured(1).toInt());
    else if (yearMonthDay.hasMatch())
        *date = QDate(yearMonthDay.captured(1).toInt(), yearMonthDay.captured(2).toInt(),
                      yearMonthDay.captured(3).toInt());
    else
        return tr("%1 is not a date: dates are written dd/MM/yyyy or yyyy-MM-dd").arg(named(value));
    // The patterns check digits only; 31/02/2024 gets this far and is refused here.
    return date->isValid() ? QString() : tr("%1 is not a day of the calendar").arg(named(value));
}

// Text that does not read as a number is kept unchanged as a JSON string, so nothing typed is
// lost.
QJsonValue GuiAnswer::numberAnswer(const QString &text, GuiCode::NumberForm form)
{
    bool isNumber = false;
    const double number = GuiCode::normalised(text, form).toDouble(&isNumber);
    return isNumber ? QJsonValue(number) : QJsonValue(text);
}

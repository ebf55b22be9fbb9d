/*
 * Turns names, numbers and expressions into R source text, and checks number texts against their
 * form and bounds. A field's text passes first through normalised; isMissing and isNumber then
 * judge the result, and numberValue writes a literal or a typed NA from it. The checks that return
 * messages expect text already normalised by the caller, while they normalise the bounds
 * themselves. Nothing is kept between calls except constant patterns and the word list.
 */
#include "GuiCode.h"

#include <QSet>

#include <cmath>

namespace {
// Words R reserves; as names they need backquotes.
bool isReserved(const QString &word)
{
    static const QSet<QString> reserved{QStringLiteral("if"),
                                        QStringLiteral("else"),
                                        QStringLiteral("repeat"),
                                        QStringLiteral("while"),
                                        QStringLiteral("function"),
                                        QStringLiteral("for"),
                                        QStringLiteral("next"),
                                        QStringLiteral("break"),
                                        QStringLiteral("TRUE"),
                                        QStringLiteral("FALSE"),
                                        QStringLiteral("NULL"),
                                        QStringLiteral("Inf"),
                                        QStringLiteral("NaN"),
                                        QStringLiteral("NA"),
                                        QStringLiteral("NA_integer_"),
                                        QStringLiteral("NA_real_"),
                                        QStringLiteral("NA_character_"),
                                        QStringLiteral("NA_complex_"),
                                        QStringLiteral("in"),
                                        QStringLiteral("...")};
    // R also reserves "..1", "..2" and so on, an open series that a fixed word list cannot hold.
    static const QRegularExpression dots(QStringLiteral("^\\.\\.[0-9]+$"));
    return reserved.contains(word) || dots.match(word).hasMatch();
}

// A syntactic R name of ASCII letters, digits, "." and "_", beginning with a
// letter, or with "." not followed by a digit. Names with other letters are
// backquoted: which of them R takes for letters depends on the platform.
bool isSyntactic(const QString &id)
{
    // The lookahead refuses ".2x", which R would begin to read as a number, but lets ".x" and a
    // lone "." through. A leading "_" or digit fails too, so such ids get backquotes.
    static const QRegularExpression name(QStringLiteral("^([A-Za-z]|[.](?![0-9]))[A-Za-z0-9._]*$"));
    return !isReserved(id) && name.match(id).hasMatch();
}
} // namespace

QString GuiCode::name(const QString &id)
{
    if (isSyntactic(id))
        return id;
    QString escaped = id;
    // Backslashes are doubled first. In the other order the backslash put before a backquote would
    // itself be doubled, and the backquote would end the name early. The id a`b becomes `a\`b`.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

QString GuiCode::assignment(const QString &id, const QString &value)
{
    // Only the id is made fit for R here; the value goes in unchanged, so the caller must pass
    // finished R code. The semicolon lets statements follow each other on one line: "my var" and
    // "5L" give `my var` <- 5L;
    return name(id) + QStringLiteral(" <- ") + value + QLatin1Char(';');
}

const QRegularExpression &GuiCode::pattern(NumberForm form)
{
    // Both patterns also match "" and "-", which a field passes through while a number is being
    // typed. A match therefore does not mean that there is a number; isNumber decides that.
    static const QRegularExpression integer(QStringLiteral("^[-]?[\\d\\s']*$"));
    // Only "," and "." separate decimals: R reads "3|5" as TRUE.
    static const QRegularExpression decimal(QStringLiteral("^[-]?[\\d\\s']*[,.]?[\\d\\s]*$"));
    return form == Integer ? integer : decimal;
}

QString GuiCode::normalised(const QString &text, NumberForm form)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    result.remove(QLatin1Char('\''));
    // "1 234,5" becomes "1234.5" as a decimal. For an integer the comma stays, so that isNumber
    // refuses the text instead of reading another number from it.
    if (form == Decimal)
        result.replace(QLatin1Char(','), QLatin1Char('.'));
    return result;
}

bool GuiCode::isMissing(const QString &normalised)
{
    // Trimming catches white space that normalised leaves in, such as a tab: a field holding only
    // that is missing, not wrong.
    const QString trimmed = normalised.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("-");
}

bool GuiCode::isNumber(const QString &normalised, NumberForm form)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression decimal(QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return (form == Integer ? integer : decimal).match(normalised).hasMatch() &&
           inRange(normalised, form);
}

bool GuiCode::inRange(const QString &normalised, NumberForm form)
{
    bool ok = false;
    if (form == Integer) {
        // R's integers; -2^31 is its NA.
        const qint64 value = normalised.toLongLong(&ok);
        // A text too long even for 64 bits sets ok to false, so the value returned with it is not
        // trusted.
        return ok && value >= -2147483647 && value <= 2147483647;
    }
    // The conversion must stay on the left of &&, because it sets ok before ok is read.
    return std::isfinite(normalised.toDouble(&ok)) && ok;
}

QString GuiCode::numberValue(const QString &text, NumberForm form)
{
    const QString number = normalised(text, form);
    // The text enters the code only once isNumber has accepted it. As an integer, "1 234" gives
    // 1234L and "12a" gives NA_integer_; the typed NA keeps the variable's type the same either
    // way.
    if (isMissing(number) || !isNumber(number, form))
        return form == Integer ? QStringLiteral("NA_integer_") : QStringLiteral("NA_real_");
    return form == Integer ? number + QLatin1Char('L') : number;
}

namespace {
// -1, 0 or 1 as `value` is below, at or above `bound`.
int compared(const QString &value, const QString &bound, GuiCode::NumberForm form)
{
    // The bound arrives as the form wrote it, perhaps "1 000", whereas the value is already
    // normalised. With "5" against "1 000" the comparison is 5 to 1000 and gives -1.
    const QString limit = GuiCode::normalised(bound, form);
    if (form == GuiCode::Integer) {
        const qint64 a = value.toLongLong();
        const qint64 b = limit.toLongLong();
        return a < b ? -1 : a > b ? 1 : 0;
    }
    const double a = value.toDouble();
    const double b = limit.toDouble();
    return a < b ? -1 : a > b ? 1 : 0;
}
} // namespace

QString GuiCode::notANumber(const QString &normalised, NumberForm form)
{
    if (normalised.isEmpty() || isMissing(normalised) || isNumber(normalised, form))
        return QString();
    // The typing pattern separates the two messages: 3000000000 as an integer has the right shape
    // but fails inRange, so it is too large, while "abc" does not even have the shape.
    return pattern(form).match(normalised).hasMatch() ? tr("This value is too large.")
                                                      : tr("This value is not a number.");
}

QString GuiCode::belowMinimum(const QString &normalised, NumberForm form, const QString &minimum)
{
    // A value equal to the bound passes, since compared then gives 0. The message shows the bound
    // as it was written, not its normalised text.
    return !normalised.isEmpty() && !minimum.isEmpty() && compared(normalised, minimum, form) < 0
               ? tr("This value must be greater than ") + minimum
               : QString();
}

QString GuiCode::aboveMaximum(const QString &normalised, NumberForm form, const QString &maximum)
{
    return !normalised.isEmpty() && !maximum.isEmpty() && compared(normalised, maximum, form) > 0
               ? tr("This value must be lesser than ") + maximum
               : QString();
}

QString GuiCode::enclosed(const QString &expression)
{
    // The line break before the closing brace matters: after an expression ending in a comment,
    // such as "x # note", a brace on the same line would be part of the comment.
    return QStringLiteral("{\n") + expression + QStringLiteral("\n}");
}

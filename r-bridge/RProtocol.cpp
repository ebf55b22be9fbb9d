#include "RProtocol.h"

#include <QStringList>

const QString RProtocol::promptMarker = QStringLiteral("\u2022%\u00A4");
// A control character inside: printed as a string (options() shown in the
// console) it comes out escaped, so only R's own prompt carries it.
const QString RProtocol::continuationMarker = QStringLiteral("\u2022%+\u0001\u00A4");
const QString RProtocol::beginCommand = QStringLiteral("S");
const QString RProtocol::endCommand = QStringLiteral("E");
const QString RProtocol::argumentSeparator = QStringLiteral("<\u00A7>");
const QChar RProtocol::messageEnd = QChar(0x00A4);
const QChar RProtocol::bullet = QChar(0x2022);

const QRegularExpression &RProtocol::messagePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[\u2022]%([a-zA-Z.]+)[:]([^\u00A4]+)[\u00A4]"));
    return pattern;
}

const QRegularExpression &RProtocol::partialMessagePattern()
{
    static const QRegularExpression pattern(QStringLiteral("[\u2022](%[^\u00A4]*)?$"));
    return pattern;
}

QVariantList RProtocol::decodeArguments(const QString &argumentText)
{
    static const QString vectorPrefix = QStringLiteral("vector:");
    static const QString stringPrefix = QStringLiteral("string:");
    QVariantList arguments;
    const QStringList parts = argumentText.split(argumentSeparator, Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        if (part.startsWith(vectorPrefix))
            arguments.append(decodeVector(part.mid(vectorPrefix.size())));
        else if (part.startsWith(stringPrefix))
            arguments.append(part.mid(stringPrefix.size()));
        else
            arguments.append(part);
    }
    return arguments;
}

QStringList RProtocol::decodeVector(const QString &text)
{
    static const QString quoteEscape = QStringLiteral("{{quote}}");
    QStringList items;
    QString item;
    bool inside = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            if (inside)
                items.append(item.replace(quoteEscape, QStringLiteral("\"")));
            item.clear();
            inside = !inside;
        } else if (inside) {
            item.append(c);
        }
    }
    return items;
}

QString RProtocol::rStringLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    // Line breaks as escapes: the statement stays one line, and a carriage
    // return is not turned into a line feed on the way.
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString RProtocol::variableCommand(const QString &name, const QString &expression)
{
    // The expression is evaluated at top level, so it sees and assigns the
    // workspace; an error there reports nothing.
    return QStringLiteral("orvo.reportValue(%1, eval(parse(text = %2)));")
        .arg(rStringLiteral(name), rStringLiteral(expression));
}

// Both are written with escapes only: R shows a line that fails to parse in
// its error message, and that must not read as a message. They go to R's own
// output, past any sink() the program left open.
QString RProtocol::beginStatement(const QString &token, qint64 id)
{
    return QStringLiteral("base::cat(\"\\u2022%S:%1<\\u00a7>%2\\u00a4\", "
                          "file = base::getConnection(1L));")
        .arg(token)
        .arg(id);
}

QString RProtocol::endStatement(const QString &token, qint64 id)
{
    return QStringLiteral("base::cat(\"\\u2022%E:%1<\\u00a7>%2<\\u00a7>\", "
                          "base::nchar(base::getOption(\"prompt\"), allowNA = TRUE), \"\\u00a4\", "
                          "sep = \"\", file = base::getConnection(1L))")
        .arg(token)
        .arg(id);
}

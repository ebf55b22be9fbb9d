/*
 * Turns LaTeX source into text pandoc can convert, builds its command line and reads its log back.
 * The functions are static and hold no data between calls beyond their compiled patterns. The text
 * from input() goes to pandoc's standard input, and the same text must be given to
 * skippedPreambleCommands() with the log, because the log's line numbers refer to it. The answer
 * of knowsEmbedResources() is what arguments() expects as its last parameter.
 */
#include "PandocConversion.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

QString PandocConversion::input(const QString &latex, const QStringList &folders,
                                const QDate &today, const QString &language)
{
    static const QRegularExpression detokenized(QStringLiteral("\\\\detokenize\\{([^{}]*)\\}"));
    // The lookahead keeps longer command names that begin with \today untouched; white space after
    // the command goes with it, as TeX drops spaces after a command name.
    static const QRegularExpression todayCommand(QStringLiteral("\\\\today(?![A-Za-z@])\\s*"));
    QString date;
    // The locale is named explicitly so the user's own settings don't matter: 3 May 2024 becomes
    // "3 mai 2024", "3 May 2024" or, for any other language, "May 3, 2024".
    if (language == QLatin1String("french"))
        date = QLocale(QLocale::French).toString(today, QStringLiteral("d MMMM yyyy"));
    else if (language == QLatin1String("british"))
        date = QLocale(QLocale::English).toString(today, QStringLiteral("d MMMM yyyy"));
    else
        date = QLocale(QLocale::English).toString(today, QStringLiteral("MMMM d, yyyy"));
    QString text = latex;
    // Must come before the folders are removed: the pattern below wants the folder right after the
    // opening brace, where \detokenize{ may still stand.
    text.replace(detokenized, QStringLiteral("\\1"));
    // With folder /tmp/a, \includegraphics[width=5cm]{/tmp/a/p.png} becomes
    // \includegraphics[width=5cm]{p.png}; escape() makes dots and other special characters in the
    // folder match literally.
    for (const QString &folder : folders)
        text.replace(
            QRegularExpression(QStringLiteral("(\\\\includegraphics(?:\\[[^\\]]*\\])?\\{)") +
                               QRegularExpression::escape(folder + QLatin1Char('/'))),
            QStringLiteral("\\1"));
    text.replace(todayCommand, date);
    return numberEquations(text);
}

// pandoc numbers no equations: each gets LaTeX's number, in order, and the
// references to its label get the number too.
QString PandocConversion::numberEquations(const QString &text)
{
    // The lazy match ends at the nearest \end{equation}, so two equations are not taken as one;
    // equation* does not match and gets no number.
    static const QRegularExpression equation(
        QStringLiteral("\\\\begin\\{equation\\}(.*?)\\\\end\\{equation\\}"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression label(QStringLiteral("\\\\label\\{([^{}]*)\\}"));
    QHash<QString, QString> numbers;
    QString numbered;
    int from = 0;
    int count = 0;
    auto it = equation.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString number = QString::number(++count);
        QString body = match.captured(1);
        const QRegularExpressionMatch named = label.match(body);
        // The label is cut from the body once its number is noted. An equation without a label
        // still counts, and a label used twice keeps the later number.
        if (named.hasMatch()) {
            numbers.insert(named.captured(1), number);
            body.remove(named.capturedStart(), named.capturedLength());
        }
        numbered += text.mid(from, match.capturedStart() - from) + QStringLiteral("\\[") +
                    body.trimmed() + QStringLiteral(" \\qquad (") + number +
                    QStringLiteral(")\n\\]");
        from = match.capturedEnd();
    }
    numbered += text.mid(from);
    // Done after the loop, when all numbers are known, so a reference may stand before its
    // equation. For the second equation, \eqref{a} becomes (2) and \ref{a} becomes 2; references
    // to other labels stay as they are.
    for (auto named = numbers.cbegin(); named != numbers.cend(); ++named) {
        numbered.replace(QStringLiteral("\\eqref{") + named.key() + QLatin1Char('}'),
                         QLatin1Char('(') + *named + QLatin1Char(')'));
        numbered.replace(QStringLiteral("\\ref{") + named.key() + QLatin1Char('}'), *named);
    }
    return numbered;
}

QDate PandocConversion::today()
{
    bool isNumber = false;
    // An unset or non-numeric variable fails the conversion and the local date is used. The
    // seconds are read in UTC, so the time zone cannot shift the day: 86399 is still 1 January
    // 1970, 86400 is the 2nd.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&isNumber);
    if (isNumber)
        return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).date();
    return QDate::currentDate();
}

QStringList PandocConversion::arguments(const QString &format, const QString &output, bool toc,
                                        const QStringList &resourceFolders, bool embedResources)
{
    // No input file is named, so pandoc reads standard input. Without --verbose the log would lack
    // the [INFO] lines that skippedPreambleCommands() looks for.
    QStringList arguments{QStringLiteral("--from=latex"),
                          QStringLiteral("--to=") + format,
                          QStringLiteral("--standalone"),
                          QStringLiteral("--number-sections"),
                          QStringLiteral("--resource-path=") +
                              resourceFolders.join(QDir::listSeparator()),
                          QStringLiteral("--verbose"),
                          QStringLiteral("--output=") + output};
    // LaTeX's \tableofcontents means nothing to pandoc: it makes its own.
    if (toc)
        arguments << QStringLiteral("--toc");
    if (format == QLatin1String("html"))
        arguments << QStringLiteral("--mathml")
                  << (embedResources ? QStringLiteral("--embed-resources")
                                     : QStringLiteral("--self-contained"));
    return arguments;
}

bool PandocConversion::knowsEmbedResources(const QString &versionOutput)
{
    // Compared as numbers, not as text: "pandoc 2.9" gives 9 < 19 and false, "pandoc 2.19.2" and
    // "pandoc 3.1" give true. Output that does not match counts as an old pandoc.
    static const QRegularExpression version(QStringLiteral("^pandoc\\S* (\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = version.match(versionOutput);
    if (!match.hasMatch())
        return false;
    const int major = match.captured(1).toInt();
    return major > 2 || (major == 2 && match.captured(2).toInt() >= 19);
}

QStringList PandocConversion::skippedPreambleCommands(const QString &log, const QString &input)
{
    static const QRegularExpression skipped(
        QStringLiteral("^\\[INFO\\] Skipped '(.*)' at (?:.* )?line (\\d+) column \\d+\\s*$"),
        QRegularExpression::MultilineOption);
    const int begin = input.indexOf(QLatin1String("\\begin{document}"));
    const int bodyLine = begin < 0 ? -1 : int(input.left(begin).count(QLatin1Char('\n'))) + 1;
    QStringList commands;
    auto it = skipped.globalMatch(log);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString command = match.captured(1).trimmed();
        if (bodyLine >= 0 && match.captured(2).toInt() < bodyLine &&
            !command.startsWith(QLatin1String("\\hypersetup")) && !commands.contains(command))
            commands << command;
    }
    return commands;
}

QStringList PandocConversion::warnings(const QString &log)
{
    // Takes the first line of a warning; continuation lines are dropped, and a carriage return at
    // the end is kept out.
    static const QRegularExpression warning(QStringLiteral("^\\[WARNING\\] ([^\\r\\n]*)"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    auto it = warning.globalMatch(log);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

QString PandocConversion::displayName(const QString &format)
{
    return format == QLatin1String("docx") ? QStringLiteral("Word") : QStringLiteral("HTML");
}

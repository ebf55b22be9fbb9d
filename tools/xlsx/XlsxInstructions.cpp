/*
 * Turns instruction text into calls on one XlsxWorkbook, line by line. parse splits a line into a
 * name and its fields, and apply picks the call by the name together with the number of fields, so
 * a known name with a wrong number of fields ends in the same "bad instruction" as an unknown
 * name. Calls report failure as a non-empty text. The first one ends the run, and what earlier
 * lines did to the workbook stays done.
 */
#include "XlsxInstructions.h"

#include "XlsxWorkbook.h"

XlsxInstructions::Line XlsxInstructions::parse(const QString &text)
{
    Line line;
    QString trimmed = text;
    // Splitting at line feeds leaves the carriage return of a CRLF line end.
    if (trimmed.endsWith(QLatin1Char('\r')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return line;
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    if (!trimmed.startsWith(QLatin1Char('/')) || colon < 0) {
        line.name = trimmed;
        line.fields = QStringList{QStringLiteral("\x01")}; // no instruction at all
        return line;
    }
    line.name = trimmed.mid(1, colon - 1);
    // Markers are replaced after the split, so the commas they stand for part no fields:
    // "a{{comma}}b,c" gives "a,b" and "c". Nothing after the colon still gives one field, an empty
    // one, so "/title:" sets an empty title.
    for (QString field : trimmed.mid(colon + 1).split(QLatin1Char(',')))
        line.fields << field.replace(QStringLiteral("{{comma}}"), QStringLiteral(","))
                           .replace(QStringLiteral("{{newline}}"), QStringLiteral("\n"));
    return line;
}

QString XlsxInstructions::apply(const QString &text, XlsxWorkbook *workbook)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const Line line = parse(lines.at(i));
        if (line.name.isEmpty())
            continue;
        const QStringList &f = line.fields;
        const auto wants = [&](int count) { return f.size() == count; };
        QString error;
        const QString &n = line.name;
        if (n == QLatin1String("title") && wants(1))
            error = workbook->setProperty(QStringLiteral("title"), f.at(0));
        else if (n == QLatin1String("author") && wants(1))
            error = workbook->setProperty(QStringLiteral("creator"), f.at(0));
        else if (n == QLatin1String("description") && wants(1))
            error = workbook->setProperty(QStringLiteral("description"), f.at(0));
        else if (n == QLatin1String("addWorksheet") && wants(1))
            error = workbook->addSheet(f.at(0));
        else if (n == QLatin1String("copyWorksheet") && wants(2))
            error = workbook->copySheet(f.at(0), f.at(1));
        else if (n == QLatin1String("moveWorksheet") && wants(2))
            error = workbook->moveSheet(f.at(0), f.at(1));
        else if (n == QLatin1String("renameWorksheet") && wants(2))
            error = workbook->renameSheet(f.at(0), f.at(1));
        else if (n == QLatin1String("removeWorksheet") && wants(1))
            error = workbook->removeSheet(f.at(0));
        else if (n == QLatin1String("selectWorksheet") && wants(1))
            error = workbook->selectSheet(f.at(0));
        else if (n == QLatin1String("addRows") && wants(2))
            error = workbook->moveLines(true, f.at(0), f.at(1), true);
        else if (n == QLatin1String("addColumns") && wants(2))
            error = workbook->moveLines(false, f.at(0), f.at(1), true);
        else if (n == QLatin1String("copyRows") && wants(3))
            error = workbook->copyLines(true, f.at(0), f.at(1), f.at(2));
        else if (n == QLatin1String("copyColumns") && wants(3))
            error = workbook->copyLines(false, f.at(0), f.at(1), f.at(2));
        else if (n == QLatin1String("removeRows") && wants(2))
            error = workbook->moveLines(true, f.at(0), f.at(1), false);
        else if (n == QLatin1String("removeColumns") && wants(2))
            error = workbook->moveLines(false, f.at(0), f.at(1), false);
        else if (n == QLatin1String("insertImage") && wants(2))
            error = workbook->insertImage(f.at(0), f.at(1));
        else if (n == QLatin1String("mergeCells") && wants(2))
            error = workbook->merge(f.at(0), f.at(1), true);
        else if (n == QLatin1String("unmergeCells") && wants(2))
            error = workbook->merge(f.at(0), f.at(1), false);
        else if ((n == QLatin1String("cell") || n == QLatin1String("named")) && f.size() >= 2) {
            // Only that the count is a number is checked here. There may be any number of values,
            // even none: "/cell:B2,2,a,b,c" passes on B2, 2 and three values, of which c starts a
            // second row.
            bool isCount = false;
            const int columns = f.at(1).toInt(&isCount);
            if (!isCount)
                error = QStringLiteral("bad column count %1").arg(f.at(1));
            else if (n == QLatin1String("cell"))
                error = workbook->setCells(f.at(0), columns, f.mid(2));
            else
                error = workbook->setNamed(f.at(0), columns, f.mid(2));
        } else
            error = QStringLiteral("bad instruction");
        // Empty lines are skipped but still counted, so the number matches the text. The last two
        // texts are filled in by one call, so a "%3" in the quoted line is not taken for the place
        // of the error.
        if (!error.isEmpty())
            return QStringLiteral("line %1 (%2): %3")
                .arg(i + 1)
                .arg(lines.at(i).left(60).trimmed(), error);
    }
    return QString();
}

/*
 * Finds, writes, merges and reads cells in the XML of a workbook's sheets. Sheets are looked up
 * through m_sheets, which names the part to work on, and their content comes from m_parts. Both
 * ways of writing values meet in setIn, which checks the bounds, hands the values on and then
 * widens the sheet's recorded extent. Reading works on the part's XML bytes and the shared strings
 * instead of on elements. The writing methods return an empty string or a message, whereas read
 * returns the text and reports through its error argument.
 */
#include "XlsxCells.h"

#include "XlsxSheetReader.h"
#include "XlsxXml.h"

#include <QRegularExpression>

// Relies on rows standing in ascending order of "r", and keeps them so. With create false the
// sheet's rows stay as they are and a missing row gives a null element.
QDomElement XlsxCells::row(QDomDocument &sheet, int number, bool create)
{
    QDomElement data = XlsxXml::worksheetChild(sheet, QStringLiteral("sheetData"));
    // Rows are in order; appending at the end is the common case.
    QDomElement before;
    QDomElement last = data.lastChildElement();
    // An empty sheet counts as ending in row 0. With rows 1, 3 and 7, row 9 is appended without a
    // search, while for row 5 the walk stops at 7 and the new row goes in before it.
    const int lastNumber = last.isNull() ? 0 : last.attribute(QStringLiteral("r")).toInt();
    if (lastNumber == number)
        return last;
    if (lastNumber > number) {
        for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
            const int n = r.attribute(QStringLiteral("r")).toInt();
            if (n == number)
                return r;
            if (n > number) {
                before = r;
                break;
            }
        }
    }
    if (!create)
        return {};
    QDomElement made = XlsxXml::make(sheet, data, QStringLiteral("row"));
    made.setAttribute(QStringLiteral("r"), number);
    if (before.isNull())
        data.appendChild(made);
    else
        data.insertBefore(made, before);
    return made;
}

QDomElement XlsxCells::cellElement(QDomDocument &sheet, const XlsxReference::Cell &cell,
                                   bool create)
{
    // The create flag covers both steps: a missing row is made first, then the cell in it.
    QDomElement r = row(sheet, cell.row, create);
    if (r.isNull())
        return {};
    return cellIn(sheet, r, cell, create);
}

// Lets a caller that already holds the row skip the search for it. The element is a handle to the
// node in the document, so cells added here appear in the sheet although r is passed by value.
QDomElement XlsxCells::cellIn(QDomDocument &sheet, QDomElement r, const XlsxReference::Cell &cell,
                              bool create)
{
    const auto column = [](const QDomElement &c) {
        return XlsxReference::cell(c.attribute(QStringLiteral("r"))).column;
    };
    // Cells are in order; appending at the end is the common case.
    QDomElement last = r.lastChildElement();
    QDomElement before;
    // With cells B and F, a request for H skips the walk and is appended; one for D stops at F and
    // goes in before it. An equal last column enters the walk too, which then returns that cell.
    if (!last.isNull() && column(last) >= cell.column) {
        for (QDomElement c = r.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            // Other elements in a row have no column to compare, so they take no part in the
            // search.
            if (XlsxXml::local(c) != QLatin1String("c"))
                continue;
            const int n = column(c);
            if (n == cell.column)
                return c;
            if (n > cell.column) {
                before = c;
                break;
            }
        }
    }
    if (!create)
        return {};
    QDomElement made = XlsxXml::make(sheet, r, QStringLiteral("c"));
    made.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
    // A new cell takes the row's style, as Excel gives it.
    if (r.attribute(QStringLiteral("customFormat")) == QLatin1String("1") &&
        r.hasAttribute(QStringLiteral("s")))
        made.setAttribute(QStringLiteral("s"), r.attribute(QStringLiteral("s")));
    if (before.isNull())
        r.appendChild(made);
    else
        r.insertBefore(made, before);
    return made;
}

QString XlsxCells::set(const QString &cellText, int columns, const QStringList &values)
{
    return setIn(m_sheets.currentPart(), cellText, columns, values);
}

QString XlsxCells::setIn(const QString &part, const QString &cellText, int columns,
                         const QStringList &values)
{
    const XlsxReference::Cell start = XlsxReference::cell(cellText);
    if (!start.isValid())
        return QStringLiteral("bad cell reference %1").arg(cellText);
    // Has to come before the row count below, which divides by columns.
    if (columns < 1)
        return QStringLiteral("bad column count %1").arg(columns);
    // Rounds up, so a last row that is partly filled counts: 7 values in 3 columns give (7 + 2) /
    // 3 = 3 rows, and from row 5 they reach row 5 + 3 - 1 = 7. The bounds are tested before
    // anything is written, so a refused call leaves the sheet unchanged.
    const int rows = (values.size() + columns - 1) / columns;
    if (start.column + columns - 1 > XlsxReference::maxColumn ||
        start.row + rows - 1 > XlsxReference::maxRow)
        return QStringLiteral("the values from %1 go beyond the sheet").arg(cellText);
    // A null document ends the call as a success, with the extent left alone.
    QDomDocument doc = m_parts.addCells(part, start, columns, values);
    if (doc.isNull())
        return QString();
    // The sheet's extent grows with what was written.
    QDomElement dimension = XlsxXml::child(doc.documentElement(), QStringLiteral("dimension"));
    // A sheet without a recorded extent does not get one, and a reference that cannot be read is
    // kept as it is.
    if (!dimension.isNull()) {
        // A single cell such as "A1" has no colon, so the first and last part are the same and
        // serve as both corners.
        const QStringList ends = dimension.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        XlsxReference::Cell a = XlsxReference::cell(ends.first());
        XlsxReference::Cell b = XlsxReference::cell(ends.last());
        if (a.isValid() && b.isValid()) {
            const XlsxReference::Cell end{start.row + rows - 1, start.column + columns - 1};
            // The extent can grow but not shrink: "B2:D4" with values written from C3 to F9
            // becomes "B2:F9".
            a = {qMin(a.row, start.row), qMin(a.column, start.column)};
            b = {qMax(b.row, end.row), qMax(b.column, end.column)};
            dimension.setAttribute(QStringLiteral("ref"), XlsxReference::cellName(a) +
                                                              QLatin1Char(':') +
                                                              XlsxReference::cellName(b));
        }
    }
    return QString();
}

QString XlsxCells::setNamed(const QString &name, int columns, const QStringList &values)
{
    // Names are compared without regard to case, as Excel does. The first match decides: if it is
    // unusable, no later entry of the same name is tried.
    for (const QDomElement &n : m_sheets.definedNames()) {
        if (n.attribute(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Accepts a sheet name with or without quotes and takes the first cell after it. The
        // pattern has no end anchor, so for "=Data!$B$2:$D$9" writing starts at B2 and the range's
        // end does not limit it.
        static const QRegularExpression target(
            QStringLiteral("^=?(?:'((?:[^']|'')+)'|([^!']+))!\\$?([A-Za-z]{1,3})\\$?([0-9]+)"));
        const QRegularExpressionMatch match = target.match(n.text().trimmed());
        if (!match.hasMatch())
            return QStringLiteral("the name %1 does not refer to cells").arg(name);
        // Inside quotes an apostrophe is doubled: 'Year''s end' names the sheet Year's end.
        const QString sheet =
            match.captured(1).isEmpty()
                ? match.captured(2)
                : match.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        const QString part = m_sheets.part(sheet);
        if (part.isEmpty())
            return QStringLiteral("unknown worksheet %1").arg(sheet);
        // The part is passed on directly, so the write goes to the name's own sheet and the
        // current sheet stays selected.
        return setIn(part, match.captured(3) + match.captured(4), columns, values);
    }
    return QStringLiteral("unknown name %1").arg(name);
}

QString XlsxCells::merge(const QString &startText, const QString &endText, bool merged)
{
    const XlsxReference::Cell a = XlsxReference::cell(startText);
    const XlsxReference::Cell b = XlsxReference::cell(endText);
    if (!a.isValid())
        return QStringLiteral("bad cell reference %1").arg(startText);
    if (!b.isValid())
        return QStringLiteral("bad cell reference %1").arg(endText);
    // The corners may come in any order: D5 and B2 give "B2:D5".
    const XlsxReference::Cell top{qMin(a.row, b.row), qMin(a.column, b.column)};
    const XlsxReference::Cell bottom{qMax(a.row, b.row), qMax(a.column, b.column)};
    const QString ref =
        XlsxReference::cellName(top) + QLatin1Char(':') + XlsxReference::cellName(bottom);
    QDomDocument doc = m_parts.document(m_sheets.currentPart());
    QDomElement list = XlsxXml::worksheetChild(doc, QStringLiteral("mergeCells"));
    bool found = false;
    for (const QDomElement &m : XlsxXml::children(list, QStringLiteral("mergeCell"))) {
        const QStringList ends = m.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        const XlsxReference::Cell c = XlsxReference::cell(ends.first());
        const XlsxReference::Cell d = XlsxReference::cell(ends.last());
        // Two ranges overlap when each starts no later than the other ends, in rows and in
        // columns. B2:C3 and C3:D4 share C3; B2:C3 and D2:E3 share nothing, since D lies after C.
        const bool overlaps = c.row <= bottom.row && d.row >= top.row &&
                              c.column <= bottom.column && d.column >= top.column;
        if (!overlaps)
            continue;
        // Nothing has been removed when this returns, because removal happens in calls with merged
        // false. Merging the same range twice is refused here too.
        if (merged)
            return QStringLiteral("%1 overlaps the merged cells %2")
                .arg(ref, m.attribute(QStringLiteral("ref")));
        // Splitting drops the whole merged range even when it is touched in part: asking for C3
        // alone also undoes B2:D4.
        list.removeChild(m);
        found = true;
    }
    if (merged) {
        QDomElement m = XlsxXml::make(doc, list, QStringLiteral("mergeCell"));
        m.setAttribute(QStringLiteral("ref"), ref);
        list.appendChild(m);
    }
    // Counted afresh after the change, so the attribute matches the list. A list without entries
    // is not valid in the format and is taken out.
    const int count = XlsxXml::children(list, QStringLiteral("mergeCell")).size();
    if (count == 0)
        doc.documentElement().removeChild(list);
    else
        list.setAttribute(QStringLiteral("count"), count);
    // Tested last, so that an empty list is already gone when the message is returned.
    if (!merged && !found)
        return QStringLiteral("no merged cells in %1").arg(ref);
    return QString();
}

// One cell gives its bare value; a range gives its column count followed by the values, separated
// by commas. The error pointer must not be null, since it is tested after each step.
QString XlsxCells::read(const QString &reference, QString *error)
{
    const QString part = m_sheets.currentPart();
    const QStringList ends = reference.split(QLatin1Char(':'));
    const XlsxReference::Cell a = XlsxReference::cell(ends.first());
    const XlsxReference::Cell b = XlsxReference::cell(ends.last());
    if (ends.size() > 2 || !a.isValid() || !b.isValid()) {
        *error = QStringLiteral("bad cell reference %1").arg(reference);
        return QString();
    }
    const XlsxReference::Cell top{qMin(a.row, b.row), qMin(a.column, b.column)};
    const XlsxReference::Cell bottom{qMax(a.row, b.row), qMax(a.column, b.column)};
    // Widened before multiplying: a full sheet has 1048576 * 16384 = 17179869184 cells, more than
    // an int holds. The check comes before the sheet is loaded.
    if (qint64(bottom.row - top.row + 1) * (bottom.column - top.column + 1) > 50000000) {
        *error = QStringLiteral("the range %1 is too large to read").arg(reference);
        return QString();
    }
    // A sheet changed here is read as it is now.
    const QByteArray sheet = m_parts.xml(part, error);
    if (!error->isEmpty())
        return QString();
    // Text cells may hold an index into this list instead of the text itself, so it is needed
    // before the values can be read.
    const QStringList strings = sharedStrings(error);
    if (!error->isEmpty())
        return QString();
    QString broken;
    const QVector<QString> values = XlsxSheetReader::values(sheet, strings, top, bottom, &broken);
    if (!broken.isEmpty()) {
        *error = part + QLatin1Char(' ') + broken;
        return QString();
    }
    if (ends.size() == 1)
        return values.first();
    // The count lets the receiver break the flat list into rows again. For A1:B2, the values 1,
    // "x,y", an empty one and 4 give "2,1,x{{comma}}y,,4".
    QString out = QString::number(bottom.column - top.column + 1);
    for (const QString &value : values) {
        out += QLatin1Char(',');
        // Works on a copy, because replace changes the string it is called on.
        out += QString(value).replace(QLatin1Char(','), QStringLiteral("{{comma}}"));
    }
    return out;
}

QStringList XlsxCells::sharedStrings(QString *error)
{
    // The part is found by its relationship and not by a fixed file name. Comparing the end of the
    // type accepts both the transitional and the strict form of the format, whose addresses begin
    // differently.
    for (const XlsxParts::Relationship &r : m_parts.relationships(XlsxParts::workbookPart)) {
        if (!r.type.endsWith(QLatin1String("/sharedStrings")))
            continue;
        const QByteArray data = m_parts.xml(r.target, error);
        if (!error->isEmpty())
            return QStringList();
        QString broken;
        const QStringList strings = XlsxSheetReader::sharedStrings(data, &broken);
        if (!broken.isEmpty())
            *error = r.target + QLatin1Char(' ') + broken;
        return strings;
    }
    // A workbook without shared strings is valid, so this is an empty list and not an error.
    return QStringList();
}

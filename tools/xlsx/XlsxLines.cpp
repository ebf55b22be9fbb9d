/*
 * Shifts rows or columns of the current sheet when some are inserted or removed, and fills a newly
 * opened gap with copies of a block. The work rests on a Move, a function from an old 1-based
 * number to the new one, with 0 for a removed line. The public move and copy check their texts and
 * call the private move, which applies one Move in turn to the cells, the ranges in the sheet's
 * attributes, the workbook's formulas and the pictures. copy then clones its block into the gap.
 */
#include "XlsxLines.h"

#include "XlsxCells.h"
#include "XlsxDrawing.h"
#include "XlsxXml.h"

#include <algorithm>

namespace {
// A cell names its row itself, so the row and its cells must be renumbered together: two rows
// inserted at 5 make row 7 row 9 and its A7 A9. A Move keeps the order of the lines that stay, so
// elements are renumbered where they stand.
void moveRows(QDomElement data, const XlsxReference::Move &move)
{
    for (QDomElement r = data.lastChildElement(); !r.isNull();) {
        // Taken before a removal, after which r has no siblings left to walk to.
        QDomElement previous = r.previousSiblingElement();
        const int n = r.attribute(QStringLiteral("r")).toInt();
        const int moved = move(n);
        if (moved == 0) {
            data.removeChild(r);
        } else if (moved != n) {
            r.setAttribute(QStringLiteral("r"), moved);
            for (QDomElement c = r.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                XlsxReference::Cell cell = XlsxReference::cell(c.attribute(QStringLiteral("r")));
                cell.row = moved;
                c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
            }
        }
        r = previous;
    }
}

void moveColumns(QDomElement root, QDomElement data, const XlsxReference::Move &move)
{
    for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        for (QDomElement c = r.lastChildElement(); !c.isNull();) {
            QDomElement previous = c.previousSiblingElement();
            XlsxReference::Cell cell = XlsxReference::cell(c.attribute(QStringLiteral("r")));
            const int moved = move(cell.column);
            if (moved == 0) {
                r.removeChild(c);
            } else if (moved != cell.column) {
                cell.column = moved;
                c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
            }
            c = previous;
        }
        // spans is only an optional hint about the columns a row uses, and its old numbers would
        // be wrong now.
        r.removeAttribute(QStringLiteral("spans"));
    }
    // Column widths move with their columns.
    QDomElement cols = XlsxXml::child(root, QStringLiteral("cols"));
    for (QDomElement col : XlsxXml::children(cols, QStringLiteral("col"))) {
        int min = col.attribute(QStringLiteral("min")).toInt();
        int max = col.attribute(QStringLiteral("max")).toInt();
        int newMin = 0, newMax = 0;
        // An entry covers min to max, and either end may be removed, so the first column that
        // survives from each side sets the new end. For an entry 2 to 5, removing 3 to 5 leaves 2
        // to 2, and inserting two at 4 gives 2 to 7, so the new columns take its width.
        for (int i = min; newMin == 0 && i <= max; ++i)
            newMin = move(i);
        for (int i = max; newMax == 0 && i >= min; --i)
            newMax = move(i);
        if (newMin == 0) {
            cols.removeChild(col);
            continue;
        }
        col.setAttribute(QStringLiteral("min"), newMin);
        col.setAttribute(QStringLiteral("max"), newMax);
    }
    // The format allows no cols element without entries.
    if (!cols.isNull() && !cols.hasChildNodes())
        root.removeChild(cols);
}

// The cell ranges that the sheet names in attributes.
void moveRanges(QDomDocument &sheet, bool rows, const XlsxReference::Move &move)
{
    QDomElement root = sheet.documentElement();
    const auto rewriteAttribute = [&](const QString &parentName, const QString &name,
                                      const QString &attribute) {
        QDomElement parent = parentName.isEmpty() ? root : XlsxXml::child(root, parentName);
        for (QDomElement e : XlsxXml::children(parent, name)) {
            // No range left means that the element spoke only of removed cells, so it goes as a
            // whole.
            const QString ranges = XlsxReference::movedRanges(e.attribute(attribute), rows, move);
            if (ranges.isEmpty())
                parent.removeChild(e);
            else
                e.setAttribute(attribute, ranges);
        }
    };
    rewriteAttribute(QString(), QStringLiteral("dimension"), QStringLiteral("ref"));
    rewriteAttribute(QStringLiteral("mergeCells"), QStringLiteral("mergeCell"),
                     QStringLiteral("ref"));
    rewriteAttribute(QString(), QStringLiteral("conditionalFormatting"), QStringLiteral("sqref"));
    rewriteAttribute(QStringLiteral("dataValidations"), QStringLiteral("dataValidation"),
                     QStringLiteral("sqref"));
    rewriteAttribute(QStringLiteral("hyperlinks"), QStringLiteral("hyperlink"),
                     QStringLiteral("ref"));
    rewriteAttribute(QString(), QStringLiteral("autoFilter"), QStringLiteral("ref"));
    // These elements are mere holders: the format wants at least one entry in each, and a count,
    // where given, has to match.
    for (const char *list : {"mergeCells", "dataValidations", "hyperlinks"}) {
        QDomElement e = XlsxXml::child(root, QLatin1String(list));
        if (e.isNull())
            continue;
        if (!e.hasChildNodes())
            root.removeChild(e);
        else if (e.hasAttribute(QStringLiteral("count")))
            e.setAttribute(QStringLiteral("count"), e.childNodes().size());
    }
    // Shared formulas name their range too.
    for (QDomElement f : XlsxXml::descendants(sheet, QStringLiteral("f"))) {
        if (f.hasAttribute(QStringLiteral("ref")))
            f.setAttribute(
                QStringLiteral("ref"),
                XlsxReference::movedRanges(f.attribute(QStringLiteral("ref")), rows, move));
    }
}

// The formulas of a copy moved by its offset; a shared formula's copy stands
// on its own.
void offsetFormulas(const QDomElement &copy, bool rows, int offset)
{
    for (QDomElement f : XlsxXml::descendants(copy, QStringLiteral("f"))) {
        f.removeAttribute(QStringLiteral("t"));
        f.removeAttribute(QStringLiteral("ref"));
        f.removeAttribute(QStringLiteral("si"));
        // Only one of the two offsets is set: copied three rows down, a relative A1 becomes A4;
        // copied three columns to the right, it becomes D1.
        XlsxXml::setText(f, XlsxReference::offset(f.text(), rows ? offset : 0, rows ? 0 : offset));
    }
}

// For each row, row() makes a place in the right order and the clone then takes its position. A
// source row that is absent is skipped, so no empty row is written for it.
void copyRows(QDomDocument &sheet, QDomElement data, int start, int end, int offset)
{
    for (int n = start; n <= end; ++n) {
        QDomElement source = XlsxCells::row(sheet, n, false);
        if (source.isNull())
            continue;
        QDomElement copy = source.cloneNode(true).toElement();
        copy.setAttribute(QStringLiteral("r"), n + offset);
        for (QDomElement c = copy.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            XlsxReference::Cell cell = XlsxReference::cell(c.attribute(QStringLiteral("r")));
            cell.row = n + offset;
            c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
        }
        offsetFormulas(copy, true, offset);
        QDomElement place = XlsxCells::row(sheet, n + offset, true);
        data.replaceChild(copy, place);
    }
}

// Works cell by cell, since a column has no element of its own in sheetData; widths are kept apart
// in cols and copied after the cells.
void copyColumns(QDomDocument &sheet, QDomElement data, int start, int end, int offset)
{
    for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        const int rowNumber = r.attribute(QStringLiteral("r")).toInt();
        for (int n = start; n <= end; ++n) {
            QDomElement source = XlsxCells::cellElement(sheet, {rowNumber, n}, false);
            if (source.isNull())
                continue;
            QDomElement copy = source.cloneNode(true).toElement();
            copy.setAttribute(QStringLiteral("r"),
                              XlsxReference::cellName({rowNumber, n + offset}));
            offsetFormulas(copy, false, offset);
            r.replaceChild(copy, XlsxCells::cellElement(sheet, {rowNumber, n + offset}, true));
        }
    }
    QDomElement cols = XlsxXml::child(sheet.documentElement(), QStringLiteral("cols"));
    for (const QDomElement &col : XlsxXml::children(cols, QStringLiteral("col"))) {
        const int min = col.attribute(QStringLiteral("min")).toInt();
        const int max = col.attribute(QStringLiteral("max")).toInt();
        if (max < start || min > end)
            continue;
        QDomElement copy = col.cloneNode(true).toElement();
        // An entry may reach beyond the block, so just the shared part is copied: for a block 3 to
        // 4 and offset 2, an entry 2 to 3 gives a copy 5 to 5.
        copy.setAttribute(QStringLiteral("min"), qMax(min, start) + offset);
        copy.setAttribute(QStringLiteral("max"), qMin(max, end) + offset);
        cols.appendChild(copy);
    }
    // Column entries stay in order.
    QList<QDomElement> sorted = XlsxXml::children(cols, QStringLiteral("col"));
    std::stable_sort(sorted.begin(), sorted.end(), [](const QDomElement &a, const QDomElement &b) {
        return a.attribute(QStringLiteral("min")).toInt() <
               b.attribute(QStringLiteral("min")).toInt();
    });
    // Appending a node that is already a child moves it, so one pass in sorted order puts the
    // entries in order.
    for (const QDomElement &col : sorted)
        cols.appendChild(col);
}
} // namespace

void XlsxLines::move(bool rows, int at, int count, bool insert)
{
    const XlsxReference::Move move =
        insert ? XlsxReference::insertion(at, count) : XlsxReference::removal(at, count);
    const QString sheetName = m_sheets.current();
    const QString part = m_sheets.part(sheetName);
    QDomDocument doc = m_parts.document(part);
    QDomElement data = XlsxXml::worksheetChild(doc, QStringLiteral("sheetData"));
    if (rows)
        moveRows(data, move);
    else
        moveColumns(doc.documentElement(), data, move);
    moveRanges(doc, rows, move);
    // host is the sheet a formula stands on: a reference without a sheet name means that sheet, so
    // it is needed beside the name of the sheet that changed.
    m_sheets.rewriteFormulas([&](const QString &formula, const QString &host) {
        return XlsxReference::moved(formula, host, sheetName, rows, move);
    });
    XlsxDrawing(m_parts).moveAnchors(part, rows, move);
}

QString XlsxLines::move(bool rows, const QString &originText, const QString &countText, bool insert)
{
    bool isCount = false;
    const int count = countText.trimmed().toInt(&isCount);
    // A row text that is no number gives 0, which the check below refuses.
    const int origin =
        rows ? originText.trimmed().toInt() : XlsxReference::columnNumber(originText.trimmed());
    const int limit = rows ? XlsxReference::maxRow : XlsxReference::maxColumn;
    if (origin < 1 || origin > limit)
        return QStringLiteral("bad %1 %2")
            .arg(rows ? QStringLiteral("row") : QStringLiteral("column"), originText);
    if (!isCount || count < 1 || count > limit)
        return QStringLiteral("bad count %1").arg(countText);
    move(rows, origin, count, insert);
    return QString();
}

QString XlsxLines::copy(bool rows, const QString &startText, const QString &endText,
                        const QString &countText)
{
    const auto number = [&](const QString &text) {
        return rows ? text.trimmed().toInt() : XlsxReference::columnNumber(text.trimmed());
    };
    const int start = number(startText), end = number(endText);
    bool isCount = false;
    const int count = countText.trimmed().toInt(&isCount);
    const int limit = rows ? XlsxReference::maxRow : XlsxReference::maxColumn;
    if (start < 1 || end < start || end > limit)
        return QStringLiteral("bad block %1 to %2").arg(startText, endText);
    const int height = end - start + 1;
    // The last copy must still end inside the sheet: rows 2 to 4 copied twice end at 4 + 3 * 2 =
    // 10. The sum is 64-bit so that a huge count cannot overflow it; once it passes, height *
    // count fits an int and end + 1 is a line of the sheet.
    if (!isCount || count < 1 || qint64(end) + qint64(height) * count > limit)
        return QStringLiteral("bad count %1").arg(countText);
    // The gap opens behind the block, so start to end still name the source. References to lines
    // below it are shifted by now, and the copies are made from these updated formulas.
    move(rows, end + 1, height * count, true);
    QDomDocument doc = m_parts.document(m_sheets.currentPart());
    QDomElement data = XlsxXml::worksheetChild(doc, QStringLiteral("sheetData"));
    for (int k = 0; k < count; ++k) {
        // For rows 2 to 4 copied twice the offsets are 3 and 6, so the copies fill 5 to 7 and 8 to
        // 10.
        const int offset = height * (k + 1);
        if (rows)
            copyRows(doc, data, start, end, offset);
        else
            copyColumns(doc, data, start, end, offset);
    }
    return QString();
}

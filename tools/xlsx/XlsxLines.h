#pragma once

#include "XlsxSheets.h"

// Rows and columns of the current sheet inserted, removed and copied. What
// points into them follows: the sheet's cells, its extent, merged cells,
// formatting and validation ranges, hyperlinks, column widths, pictures, and
// every formula and name of the workbook that points into the sheet.
class XlsxLines
{
public:
    XlsxLines(XlsxParts &parts, XlsxSheets &sheets)
        : m_parts(parts)
        , m_sheets(sheets)
    {}

    // Rows (1-based) or columns (letters or 1-based numbers) inserted at
    // or removed from `origin`, everything below or to the right moving
    // along.
    QString move(bool rows, const QString &origin, const QString &count, bool insert);
    // `count` copies of the block from `start` to `end`, right after it,
    // with their values, styles, heights or widths, and formulas moved as
    // Excel moves them when copying.
    QString copy(bool rows, const QString &start, const QString &end, const QString &count);

private:
    void move(bool rows, int at, int count, bool insert);

    XlsxParts &m_parts;
    XlsxSheets &m_sheets;
};

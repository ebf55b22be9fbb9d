#pragma once

#include "XlsxCells.h"
#include "XlsxDrawing.h"
#include "XlsxLines.h"
#include "XlsxParts.h"
#include "XlsxSheets.h"

#include <QStringList>

// A workbook being edited: its parts as XML documents, changed in place, so
// that everything an edit does not touch stays as it was. Every operation
// returns "" or why it cannot be done.
class XlsxWorkbook
{
public:
    XlsxWorkbook() = default;
    Q_DISABLE_COPY(XlsxWorkbook)

    // Reads `path`; an empty path starts a new workbook of one sheet.
    QString open(const QString &path);
    QString save(const QString &path);

    QStringList sheetNames() const;
    QString selectSheet(const QString &name);
    QString currentSheet() const { return m_sheets.current(); }

    QString setProperty(const QString &name, const QString &value);
    QString addSheet(const QString &name);
    QString copySheet(const QString &origin, const QString &target);
    QString moveSheet(const QString &origin, const QString &position);
    QString renameSheet(const QString &from, const QString &to);
    QString removeSheet(const QString &name);

    // Rows (1-based) or columns (letters or 1-based numbers) inserted at
    // or removed from `origin`, everything below or to the right moving
    // along.
    QString moveLines(bool rows, const QString &origin, const QString &count, bool insert);
    // `count` copies of the block from `start` to `end`, right after it.
    QString copyLines(bool rows, const QString &start, const QString &end, const QString &count);

    // Values from `cell` on, `columns` to a row: numbers as numbers, "NA" as
    // an empty cell, anything else as text. Cells keep their style.
    QString setCells(const QString &cell, int columns, const QStringList &values);
    QString setNamed(const QString &name, int columns, const QStringList &values);
    QString merge(const QString &start, const QString &end, bool merged);
    QString insertImage(const QString &path, const QString &cell);

    // A cell's value as text (numbers in their shortest exact form), or a
    // range as its column count and values, commas in values written out.
    QString cells(const QString &reference, QString *error);

private:
    // An edit's result, or else why a part it needed could not be parsed.
    QString checked(const QString &error) const;

    XlsxParts m_parts;
    XlsxSheets m_sheets{m_parts};
    XlsxCells m_cells{m_parts, m_sheets};
    XlsxLines m_lines{m_parts, m_sheets};
    XlsxDrawing m_drawing{m_parts};
};

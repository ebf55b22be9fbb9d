#pragma once

#include "XlsxReference.h"
#include "XlsxSheets.h"

// The cells of the current sheet: values written and read, and merged
// ranges; and how rows and cells are found in a sheet, kept in order.
class XlsxCells
{
public:
    XlsxCells(XlsxParts &parts, XlsxSheets &sheets)
        : m_parts(parts)
        , m_sheets(sheets)
    {}

    // Values from `cell` on, `columns` to a row: numbers as numbers, "NA" as
    // an empty cell, anything else as text. Cells keep their style.
    QString set(const QString &cell, int columns, const QStringList &values);
    // The same from the first cell that the defined name `name` points to.
    QString setNamed(const QString &name, int columns, const QStringList &values);
    QString merge(const QString &start, const QString &end, bool merged);
    // A cell's value as text (numbers in their shortest exact form), or a
    // range as its column count and values, commas in values written out;
    // why it cannot be read into `error`, which comes in empty.
    QString read(const QString &reference, QString *error);

    // Row `number` of a worksheet, made in its place when `create`.
    static QDomElement row(QDomDocument &sheet, int number, bool create);
    // The cell of `row`, made in its place when `create`.
    static QDomElement cellIn(QDomDocument &sheet, QDomElement row, const XlsxReference::Cell &cell,
                              bool create);
    static QDomElement cellElement(QDomDocument &sheet, const XlsxReference::Cell &cell,
                                   bool create);

private:
    QString setIn(const QString &part, const QString &cellText, int columns,
                  const QStringList &values);
    // The workbook's shared strings; why they cannot be read into `error`.
    QStringList sharedStrings(QString *error);

    XlsxParts &m_parts;
    XlsxSheets &m_sheets;
};

#pragma once

#include "XlsxReference.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

// Reads cell values straight from a worksheet's XML, without building it in
// memory: fast for large ranges. XML that breaks off before what is read
// sets `error`.
class XlsxSheetReader
{
public:
    // The texts of a shared strings part, in order.
    static QStringList sharedStrings(const QByteArray &xml, QString *error);
    // The values of the cells from `top` to `bottom`, row by row ("" for
    // empty cells): texts as they are, numbers in their shortest exact
    // form, booleans as TRUE and FALSE, formulas as their cached values.
    static QVector<QString> values(const QByteArray &sheet, const QStringList &strings,
                                   const XlsxReference::Cell &top,
                                   const XlsxReference::Cell &bottom, QString *error);
    // The shortest text that reads back as the same number.
    static QString number(double value);
};

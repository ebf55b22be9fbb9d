#pragma once

#include "XlsxParts.h"
#include "XlsxReference.h"

#include <QStringList>

// Pictures on a worksheet, held by the sheet's drawing part.
class XlsxDrawing
{
public:
    explicit XlsxDrawing(XlsxParts &parts)
        : m_parts(parts)
    {}

    // A PNG or JPEG file at its own size, its top left corner on `cell` of
    // the worksheet `sheet` (a part).
    QString insertImage(const QString &sheet, const QString &path, const QString &cell);
    // The pictures of `sheet` anchored in rows or columns that moved, moved
    // along.
    void moveAnchors(const QString &sheet, bool rows, const XlsxReference::Move &move);

private:
    // The drawing parts that the sheet's drawing element points to.
    QStringList drawings(const QString &sheet);

    XlsxParts &m_parts;
};

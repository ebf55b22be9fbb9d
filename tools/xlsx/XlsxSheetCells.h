#pragma once

#include "XlsxReference.h"

#include <QByteArray>
#include <QDomDocument>
#include <QStringList>
#include <QVector>

#include <functional>

// Values written to a worksheet, held apart from its document: as DOM nodes
// a hundred thousand cells take seconds and a hundred megabytes, as values
// a few megabytes. They go into the document when an edit needs it there
// (putInto), else straight into the sheet's bytes when it is saved (write),
// which then are the same as the document with the values put in gives.
class XlsxSheetCells
{
public:
    // Values from `start` on, `columns` to a row: numbers as numbers, "NA" as
    // an empty cell, anything else as text. Later values win over earlier
    // ones for the same cell.
    void add(const XlsxReference::Cell &start, int columns, const QStringList &values);
    bool isEmpty() const { return m_blocks.isEmpty(); }

    // Puts the values into `sheet` in the order they were written and
    // forgets them.
    void putInto(QDomDocument &sheet);
    // The bytes of `sheet` with the values in; `serialize` gives a
    // document's bytes. Values for rows the sheet has go into the document;
    // new rows are written as bytes. A sheet whose rows are out of order, or
    // a value only the DOM writes as it does, takes putInto.
    QByteArray write(QDomDocument &sheet,
                     const std::function<QByteArray(const QDomDocument &)> &serialize);

private:
    struct Block
    {
        XlsxReference::Cell start;
        int columns = 1;
        QStringList values;
    };
    QVector<Block> m_blocks;
};

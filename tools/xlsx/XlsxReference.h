#pragma once

#include <QString>

#include <functional>

// A1-style references: cells, ranges, and the references inside formulas.
class XlsxReference
{
public:
    struct Cell
    {
        int row = 0;    // 1-based; 0 when the text is no cell
        int column = 0; // 1-based
        bool isValid() const { return row > 0 && column > 0; }
    };
    static constexpr int maxRow = 1048576;
    static constexpr int maxColumn = 16384;

    static QString columnName(int column);
    // "C" or "3"; 0 when it is neither or out of range.
    static int columnNumber(const QString &text);
    static Cell cell(const QString &text);
    static QString cellName(const Cell &cell);
    // A sheet name as formulas write it, quoted when it must be.
    static QString sheetPrefix(const QString &sheet);

    // How an insertion or a removal moves one row or column index: the new
    // index, or 0 when it was removed.
    using Move = std::function<int(int)>;
    static Move insertion(int at, int count);
    static Move removal(int at, int count);

    // Rewrites the references of `formula` (written on sheet `host`) that
    // point into sheet `target`: rows or columns moved by `move`; a range
    // that loses all of its cells becomes #REF!.
    static QString moved(const QString &formula, const QString &host, const QString &target,
                         bool rows, const Move &move);
    // A range list ("A1:B2 C3", as sqref and ref attributes hold them) on
    // its own sheet, moved; removed ranges are dropped.
    static QString movedRanges(const QString &ranges, bool rows, const Move &move);
    // References to `from` now name `to`.
    static QString renamed(const QString &formula, const QString &from, const QString &to);
    // The relative references moved by an offset, as a copied formula's are.
    static QString offset(const QString &formula, int rows, int columns);
    // Whether the formula names sheet `sheet`.
    static bool names(const QString &formula, const QString &sheet);

private:
    // Calls `rewrite` on every reference of `formula`, outside strings; its
    // result replaces the reference.
    static QString rewrite(const QString &formula,
                           const std::function<QString(const QString &sheet, const QString &ref,
                                                       bool hasSheet)> &each);
};

/*
 * Parses cell references and rewrites them inside formulas, working on plain text. rewrite() is
 * the common engine: it finds the references outside string literals and replaces each with what a
 * callback returns; moving, renaming, offsetting and searching are such callbacks. Within them,
 * parseEnd() and endText() convert between text and numbers, and moveRange() applies a Move, a
 * function from an old row or column number to the new one. Rows and columns count from 1, which
 * leaves 0 to mean absent, invalid or removed. No state is kept between calls.
 */
#include "XlsxReference.h"

#include <QRegularExpression>

namespace {
// One end of a reference: $A$1, A1, or a whole column (A) or row (1).
struct End
{
    // A column of 0 marks an end that names only a row, and a row of 0 one that names only a
    // column. The flags say whether a "$" stood before that half.
    bool absoluteColumn = false;
    int column = 0;
    bool absoluteRow = false;
    int row = 0;
};

bool parseEnd(const QString &text, End *end)
{
    // Each piece is optional, so "" and "$" match as well; the test below refuses ends with
    // neither letters nor digits.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\$?)([A-Za-z]{1,3})?(\\$?)([0-9]{1,7})?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(4).isEmpty()))
        return false;
    end->absoluteColumn = !match.captured(1).isEmpty() && !match.captured(2).isEmpty();
    end->column = match.captured(2).isEmpty() ? 0 : XlsxReference::columnNumber(match.captured(2));
    // In "$5" the first group takes the "$" although no letters follow, so it belongs to the row.
    // In "A$5" it is in the third group.
    end->absoluteRow = !match.captured(3).isEmpty() ||
                       (!match.captured(1).isEmpty() && match.captured(2).isEmpty());
    end->row = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    return end->column <= XlsxReference::maxColumn && end->row <= XlsxReference::maxRow &&
           (end->column > 0 || end->row > 0);
}

// Reverse of parseEnd(): a half that is 0 is left out, so whole columns and whole rows keep their
// form.
QString endText(const End &end)
{
    QString text;
    if (end.column > 0)
        text += (end.absoluteColumn ? QStringLiteral("$") : QString()) +
                XlsxReference::columnName(end.column);
    if (end.row > 0)
        text += (end.absoluteRow ? QStringLiteral("$") : QString()) + QString::number(end.row);
    return text;
}

// A range ("A1:B2", "A1", "A:C", "2:5") moved; "" when nothing of it is left.
QString moveRange(const QString &range, bool rows, const XlsxReference::Move &move)
{
    // A single cell gives a list of one, so first and last are the same end. Text that is not a
    // range is returned unchanged.
    const QStringList parts = range.split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.size() > 2)
        return range;
    End first, last;
    if (!parseEnd(parts.first(), &first) || !parseEnd(parts.last(), &last))
        return range;
    // References into the ends, so that assigning a and b below changes what endText() writes,
    // whichever axis is moved.
    int &a = rows ? first.row : first.column;
    int &b = rows ? last.row : last.column;
    if (a == 0 || b == 0) // a whole row or column along the other axis
        return range;
    // With rows 3 and 4 removed, A3:A6 starts with from = 0 and to = 4. The first loop tries 3 and
    // 4, both gone, then 5, which moves to 3, giving A3:A4. For A3:A4 nothing is found and the
    // result is "". a and b must keep the old ends until both loops are done.
    int from = move(a), to = move(b);
    // Ends that were removed close in on what is left.
    for (int i = a; from == 0 && i <= b; ++i)
        from = move(i);
    for (int i = b; to == 0 && i >= a; --i)
        to = move(i);
    if (from == 0 || to == 0)
        return QString();
    a = from;
    b = to;
    return parts.size() == 1 ? endText(first) : endText(first) + QLatin1Char(':') + endText(last);
}
} // namespace

// Letters are digits from 1 to 26 with no zero, hence the column - 1. For 28, 27 % 26 = 1 gives B
// and 27 / 26 = 1 gives A, so the name is AB. A column of 0 gives "".
QString XlsxReference::columnName(int column)
{
    QString name;
    for (; column > 0; column = (column - 1) / 26)
        name.prepend(QLatin1Char('A' + (column - 1) % 26));
    return name;
}

// Accepts a number as well as letters: "28" and "AB" (1 * 26 + 2) both give 28. The result is 0
// for anything else or beyond maxColumn.
int XlsxReference::columnNumber(const QString &text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return number >= 1 && number <= maxColumn ? number : 0;
    if (text.isEmpty() || text.size() > 3)
        return 0;
    int column = 0;
    for (QChar c : text) {
        const QChar upper = c.toUpper();
        if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
            return 0;
        column = column * 26 + (upper.unicode() - 'A' + 1);
    }
    return column <= maxColumn ? column : 0;
}

// Called for every cell read or written: parsed by hand.
XlsxReference::Cell XlsxReference::cell(const QString &text)
{
    // The position i runs on through all steps: optional "$", letters, optional "$", digits. Each
    // step stops at the first character that is not its own.
    const QString trimmed = text.trimmed();
    int i = 0;
    const int size = trimmed.size();
    const auto skipDollar = [&] {
        if (i < size && trimmed.at(i) == QLatin1Char('$'))
            ++i;
    };
    skipDollar();
    int column = 0, letters = 0;
    for (; i < size; ++i, ++letters) {
        const ushort c = trimmed.at(i).toUpper().unicode();
        if (c < 'A' || c > 'Z')
            break;
        // Three letters at most; more would overflow the column number.
        if (letters == 3)
            return {};
        column = column * 26 + (c - 'A' + 1);
    }
    skipDollar();
    int row = 0, digits = 0;
    for (; i < size; ++i, ++digits) {
        const ushort c = trimmed.at(i).unicode();
        if (c < '0' || c > '9')
            break;
        row = row * 10 + (c - '0');
        // Checked after every digit, so that a long run of digits is refused before the row can
        // overflow. Leading zeros are accepted.
        if (row > maxRow)
            return {};
    }
    // Something left over, as in A1:B2, or a missing half, as in A or 1, makes the text no cell.
    if (i != size || letters < 1 || letters > 3 || digits < 1 || column > maxColumn || row < 1)
        return {};
    // The row comes first in Cell, the other way round from the text.
    return {row, column};
}

QString XlsxReference::cellName(const Cell &cell)
{
    return columnName(cell.column) + QString::number(cell.row);
}

QString XlsxReference::sheetPrefix(const QString &sheet)
{
    // A name of plain characters still needs quotes when it reads as a cell: a sheet called Q1
    // gives 'Q1'! and not Q1!.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    if (plain.match(sheet).hasMatch() && !cell(sheet).isValid())
        return sheet + QLatin1Char('!');
    QString quoted = sheet;
    // Quotes inside the name are doubled: Year's end becomes 'Year''s end'!. rewrite() undoes this
    // before it calls back.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QStringLiteral("'!");
}

// insertion(3, 2) leaves 2 as it is and moves 3 to 5.
XlsxReference::Move XlsxReference::insertion(int at, int count)
{
    return [at, count](int i) { return i >= at ? i + count : i; };
}

// removal(3, 2) leaves 2, maps 3 and 4 to 0 as removed, and moves 5 to 3.
XlsxReference::Move XlsxReference::removal(int at, int count)
{
    return [at, count](int i) {
        if (i < at)
            return i;
        return i < at + count ? 0 : i - count;
    };
}

// Calls `each` with the unquoted sheet name, the reference without its sheet, and whether a sheet
// was given. The result replaces the whole match including the sheet, so a callback has to put the
// prefix back itself. In LOG10(A1) only A1 is passed on, because a "(" after a match rules it out.
QString
XlsxReference::rewrite(const QString &formula,
                       const std::function<QString(const QString &, const QString &, bool)> &each)
{
    // A reference: an optional sheet ('quoted' or plain) with "!", then one
    // end or two ends with ":". Not part of a longer name, not a function.
    static const QRegularExpression reference(
        QStringLiteral("(?<![A-Za-z0-9_.$'\\]])((?:'(?:[^']|'')+'|[A-Za-z_][A-Za-z0-9_.]*)!)?"
                       "(\\$?[A-Za-z]{1,3}\\$?[0-9]{1,7}(?::\\$?[A-Za-z]{1,3}\\$?[0-9]{1,7})?"
                       "|\\$?[A-Za-z]{1,3}:\\$?[A-Za-z]{1,3}|\\$?[0-9]{1,7}:\\$?[0-9]{1,7})"
                       "(?![A-Za-z0-9_(!])"));
    QString out;
    bool inString = false;
    int segmentStart = 0;
    // Strings ("...") are left alone: references are looked for between them.
    const auto flush = [&](int end) {
        // Handles the text from segmentStart up to but not including `end`. inString still has to
        // describe that segment, so the loop below flushes before it changes the flag.
        const QString segment = formula.mid(segmentStart, end - segmentStart);
        if (inString) {
            out += segment;
            return;
        }
        int last = 0;
        auto matches = reference.globalMatch(segment);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            out += segment.mid(last, match.capturedStart() - last);
            QString sheet = match.captured(1);
            const bool hasSheet = !sheet.isEmpty();
            if (hasSheet) {
                // Drops the "!", then the outer quotes, then halves doubled ones: 'Year''s end'!
                // becomes Year's end.
                sheet.chop(1);
                if (sheet.startsWith(QLatin1Char('\'')))
                    sheet = sheet.mid(1, sheet.size() - 2)
                                .replace(QStringLiteral("''"), QStringLiteral("'"));
            }
            out += each(sheet, match.captured(2), hasSheet);
            last = match.capturedEnd();
        }
        out += segment.mid(last);
    };
    for (int i = 0; i < formula.size(); ++i) {
        if (formula.at(i) != QLatin1Char('"'))
            continue;
        if (!inString) {
            // The opening quote starts the string segment. In A1&"B2" this flushes A1& at i = 3;
            // the closing quote at i = 6 then flushes "B2" with both its quotes, unchanged.
            flush(i);
            segmentStart = i;
            inString = true;
        } else if (i + 1 < formula.size() && formula.at(i + 1) == QLatin1Char('"')) {
            ++i; // a doubled quote inside a string
        } else {
            flush(i + 1);
            segmentStart = i + 1;
            inString = false;
        }
    }
    // Writes the rest. A string without a closing quote is copied as it stands.
    flush(formula.size());
    return out;
}

// `host` is the sheet the formula stands on, to which references without a sheet belong. Only
// those that point to `target` are moved.
QString XlsxReference::moved(const QString &formula, const QString &host, const QString &target,
                             bool rows, const Move &move)
{
    return rewrite(formula, [&](const QString &sheet, const QString &ref, bool hasSheet) {
        // The prefix is built anew, so needless quotes disappear: 'Data'!A1 becomes Data!A1.
        const QString prefix = hasSheet ? sheetPrefix(sheet) : QString();
        if ((hasSheet ? sheet : host).compare(target, Qt::CaseInsensitive) != 0)
            return prefix + ref;
        const QString result = moveRange(ref, rows, move);
        // A reference with nothing left loses its sheet too.
        return result.isEmpty() ? QStringLiteral("#REF!") : prefix + result;
    });
}

// For lists of ranges separated by spaces. Removed ranges are dropped instead of becoming #REF!:
// with rows 3 and 4 removed, "A1 A3:A4 B6" becomes "A1 B4". The result is "" when none is left.
QString XlsxReference::movedRanges(const QString &ranges, bool rows, const Move &move)
{
    QStringList kept;
    for (const QString &range : ranges.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString result = moveRange(range, rows, move);
        if (!result.isEmpty())
            kept << result;
    }
    return kept.join(QLatin1Char(' '));
}

QString XlsxReference::renamed(const QString &formula, const QString &from, const QString &to)
{
    return rewrite(formula, [&](const QString &sheet, const QString &ref, bool hasSheet) {
        // A reference without a sheet does not depend on any name.
        if (!hasSheet)
            return ref;
        return (sheet.compare(from, Qt::CaseInsensitive) == 0 ? sheetPrefix(to)
                                                              : sheetPrefix(sheet)) +
               ref;
    });
}

// Shifts the relative halves and leaves those with "$": A1+$B$2 moved by 1 row and 2 columns
// becomes C2+$B$2.
QString XlsxReference::offset(const QString &formula, int rowOffset, int columnOffset)
{
    return rewrite(formula, [&](const QString &sheet, const QString &ref, bool hasSheet) {
        QStringList ends;
        for (const QString &part : ref.split(QLatin1Char(':'))) {
            End end;
            if (!parseEnd(part, &end))
                return (hasSheet ? sheetPrefix(sheet) : QString()) + ref;
            // A row of 0 is absent, as in A:C, and must not be shifted into existence. The same
            // holds for the column below.
            if (end.row > 0 && !end.absoluteRow)
                end.row += rowOffset;
            if (end.column > 0 && !end.absoluteColumn)
                end.column += columnOffset;
            // After the shift, a 0 may mean an absent half or one that landed just before the
            // sheet's edge. The text tells them apart: A1 moved up by one row has a digit and
            // becomes #REF!, while A:A has none and stays.
            if (end.row < 0 || end.column < 0 || end.row > maxRow || end.column > maxColumn ||
                (end.row == 0 && part.contains(QRegularExpression(QStringLiteral("[0-9]")))) ||
                (end.column == 0 && part.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))))
                return QStringLiteral("#REF!");
            ends << endText(end);
        }
        return (hasSheet ? sheetPrefix(sheet) : QString()) + ends.join(QLatin1Char(':'));
    });
}

// Uses rewrite() only to visit the references; the rewritten text is thrown away, so the callback
// need not restore the prefix. References without a sheet do not count.
bool XlsxReference::names(const QString &formula, const QString &sheet)
{
    bool found = false;
    rewrite(formula, [&](const QString &name, const QString &ref, bool hasSheet) {
        found = found || (hasSheet && name.compare(sheet, Qt::CaseInsensitive) == 0);
        return ref;
    });
    return found;
}

#include "XlsxSheetCells.h"

#include "XlsxCells.h"
#include "XlsxXml.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// A number as R writes one: sign, digits with an optional point, exponent.
bool isNumber(const QString &text)
{
    int i = 0;
    const int size = text.size();
    const auto digits = [&] {
        const int start = i;
        while (i < size && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9')
            ++i;
        return i - start;
    };
    if (i < size && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    int mantissa = digits();
    if (i < size && text.at(i) == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < size && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < size && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == size;
}

bool NA(const QString &value)
{
    return value == QLatin1String("NA");
}

bool preservesSpace(const QString &value)
{
    return value != value.trimmed() || value.contains(QLatin1Char('\n'));
}

// Cell `c`'s content replaced by `value`.
void setValue(QDomDocument &sheet, QDomElement c, const QString &value)
{
    while (c.hasChildNodes())
        c.removeChild(c.firstChild());
    c.removeAttribute(QStringLiteral("t"));
    if (NA(value))
        return;
    if (isNumber(value)) {
        QDomElement v = XlsxXml::make(sheet, c, QStringLiteral("v"));
        v.appendChild(sheet.createTextNode(value));
        c.appendChild(v);
        return;
    }
    c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    QDomElement is = XlsxXml::make(sheet, c, QStringLiteral("is"));
    QDomElement t = XlsxXml::make(sheet, c, QStringLiteral("t"));
    if (preservesSpace(value))
        t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t.appendChild(sheet.createTextNode(value));
    is.appendChild(t);
    c.appendChild(is);
}

// Appends `text` in UTF-8 as the DOM writes an element's text, including
// how the parts' reader carries whitespace-only texts (see XlsxParts);
// false, with `out` partly written, for a character the DOM writes in its
// own way (halves of surrogate pairs, U+FFFE, U+FFFF).
bool appendText(QByteArray &out, const QString &text)
{
    const QChar *s = text.constData();
    const int size = text.size();
    // Room for the longest form of every character ("&#xd;"), cut back at
    // the end.
    const int start = out.size();
    out.resize(start + 5 * size);
    char *p = out.data() + start;
    const auto put = [&](const char *bytes, int count) {
        memcpy(p, bytes, size_t(count));
        p += count;
    };
    bool written = true;
    for (int i = 0; i < size && written; ++i) {
        const ushort u = s[i].unicode();
        if (u < 0x80) {
            if (u == '<')
                put("&lt;", 4);
            else if (u == '&')
                put("&amp;", 5);
            else if (u == '\r')
                put("&#xd;", 5);
            else if (u == '>' && i >= 2 && s[i - 1] == QLatin1Char(']') &&
                     s[i - 2] == QLatin1Char(']'))
                put("&gt;", 4);
            else
                *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if ((u >= 0xD800 && u < 0xE000) || u >= 0xFFFE) {
            written = false;
        } else if (u == 0xE009 || u == 0xE00A || u == 0xE00D || u == 0xE020) {
            *p++ = char(u - 0xE000);
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(int(p - out.constData()));
    return written;
}

// The markup of new rows and cells, with the prefix of the sheet's
// elements, as the DOM writes it.
struct Markup
{
    explicit Markup(const QByteArray &prefix)
        : rowOpen('<' + prefix + "row r=\"")
        , rowClose("</" + prefix + "row>")
        , cellOpen('<' + prefix + 'c')
        , valueOpen("><" + prefix + "v>")
        , valueClose("</" + prefix + "v></" + prefix + "c>")
        , textOpen("><" + prefix + "is><" + prefix + 't')
        , textClose("</" + prefix + "t></" + prefix + "is></" + prefix + "c>")
    {
        // Where the DOM writes a new cell's type: it writes attributes in
        // the order of a hash.
        QDomDocument probe;
        QDomElement c = probe.createElement(QStringLiteral("c"));
        c.setAttribute(QStringLiteral("r"), QStringLiteral("A1"));
        c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        typeFirst = c.attributes().item(0).nodeName() == QLatin1String("t");
    }
    QByteArray rowOpen, rowClose, cellOpen, valueOpen, valueClose, textOpen, textClose;
    bool typeFirst = false;
};

// A new cell as the DOM writes one that setValue filled; false as
// appendText.
bool appendCell(QByteArray &out, const Markup &markup, const QByteArray &column,
                const QByteArray &row, const QString &value)
{
    const auto reference = [&] {
        out += " r=\"";
        out += column;
        out += row;
        out += '"';
    };
    out += markup.cellOpen;
    if (NA(value)) {
        reference();
        out += "/>";
        return true;
    }
    if (isNumber(value)) {
        reference();
        out += markup.valueOpen;
        appendText(out, value);
        out += markup.valueClose;
        return true;
    }
    if (markup.typeFirst)
        out += " t=\"inlineStr\"";
    reference();
    if (!markup.typeFirst)
        out += " t=\"inlineStr\"";
    out += markup.textOpen;
    if (preservesSpace(value))
        out += " xml:space=\"preserve\"";
    out += '>';
    if (!appendText(out, value))
        return false;
    out += markup.textClose;
    return true;
}

// Whether the DOM writes `sheet` in UTF-8: what its declaration names, or
// UTF-8 without one.
bool savedInUtf8(const QDomDocument &sheet)
{
    const QDomNode first = sheet.firstChild();
    if (!first.isProcessingInstruction() || first.nodeName() != QLatin1String("xml"))
        return true;
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    const QRegularExpressionMatch match = encoding.match(first.toProcessingInstruction().data());
    const QString name = match.captured(1) + match.captured(2);
    return name.isEmpty() || name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
}
} // namespace

void XlsxSheetCells::add(const XlsxReference::Cell &start, int columns, const QStringList &values)
{
    if (!values.isEmpty())
        m_blocks.append({start, columns, values});
}

void XlsxSheetCells::putInto(QDomDocument &sheet)
{
    for (const Block &block : qAsConst(m_blocks)) {
        QDomElement row;
        for (int i = 0; i < block.values.size(); ++i) {
            const XlsxReference::Cell at{block.start.row + i / block.columns,
                                         block.start.column + i % block.columns};
            if (i % block.columns == 0)
                row = XlsxCells::row(sheet, at.row, true);
            setValue(sheet, XlsxCells::cellIn(sheet, row, at, true), block.values.at(i));
        }
    }
    m_blocks.clear();
}

QByteArray XlsxSheetCells::write(QDomDocument &sheet,
                                 const std::function<QByteArray(const QDomDocument &)> &serialize)
{
    const auto domPath = [&] {
        putInto(sheet);
        return serialize(sheet);
    };
    QDomElement data = XlsxXml::worksheetChild(sheet, QStringLiteral("sheetData"));
    // The rows the sheet has; in order, as the DOM path keeps them, or not
    // written here at all.
    std::vector<int> numbers;
    std::vector<QDomElement> rows;
    for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
        const int n = r.attribute(QStringLiteral("r")).toInt();
        if (XlsxXml::local(r) != QLatin1String("row") ||
            n <= (numbers.empty() ? 0 : numbers.back()))
            return domPath();
        numbers.push_back(n);
        rows.push_back(r);
    }
    if (!savedInUtf8(sheet))
        return domPath();
    const auto existing = [&](int row) {
        const auto found = std::lower_bound(numbers.begin(), numbers.end(), row);
        return found != numbers.end() && *found == row ? int(found - numbers.begin()) : -1;
    };

    // The values of new rows, the last one written for each cell.
    struct Value
    {
        quint64 key; // row, column
        const QString *value;
    };
    std::vector<Value> values;
    for (const Block &block : qAsConst(m_blocks)) {
        for (int i = 0; i < block.values.size(); ++i) {
            const int row = block.start.row + i / block.columns;
            if (existing(row) < 0)
                values.push_back(
                    {quint64(row) << 16 | quint64(block.start.column + i % block.columns),
                     &block.values.at(i)});
        }
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const Value &a, const Value &b) { return a.key < b.key; });

    // The new rows as bytes, in runs that go before the same existing row
    // (or after the last).
    struct Run
    {
        int before; // index into rows
        QByteArray bytes;
    };
    std::vector<Run> runs;
    const Markup markup(data.tagName().left(data.tagName().indexOf(QLatin1Char(':')) + 1).toUtf8());
    std::vector<QByteArray> columnNames;
    int openRow = 0;
    QByteArray rowText;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i + 1 < values.size() && values[i + 1].key == values[i].key)
            continue;
        const int row = int(values[i].key >> 16);
        const int column = int(values[i].key & 0xFFFF);
        if (row != openRow) {
            const int before =
                int(std::upper_bound(numbers.begin(), numbers.end(), row) - numbers.begin());
            if (runs.empty() || runs.back().before != before)
                runs.push_back({before, QByteArray()});
            else
                runs.back().bytes += markup.rowClose;
            rowText = QByteArray::number(row);
            runs.back().bytes += markup.rowOpen + rowText + "\">";
            openRow = row;
        }
        if (columnNames.size() <= size_t(column))
            columnNames.resize(size_t(column) + 1);
        if (columnNames[size_t(column)].isEmpty())
            columnNames[size_t(column)] = XlsxReference::columnName(column).toLatin1();
        if (!appendCell(runs.back().bytes, markup, columnNames[size_t(column)], rowText,
                        *values[i].value))
            return domPath();
    }
    for (Run &run : runs)
        run.bytes += markup.rowClose;

    // Values for existing rows go into them as the DOM path puts them.
    for (const Block &block : qAsConst(m_blocks)) {
        for (int i = 0; i < block.values.size(); ++i) {
            const XlsxReference::Cell at{block.start.row + i / block.columns,
                                         block.start.column + i % block.columns};
            const int index = existing(at.row);
            if (index >= 0)
                setValue(sheet, XlsxCells::cellIn(sheet, rows[size_t(index)], at, true),
                         block.values.at(i));
        }
    }

    // Each run stands in for a comment of its own while the document is
    // serialized.
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::vector<QDomNode> markers;
    for (size_t k = 0; k < runs.size(); ++k) {
        QDomNode marker = sheet.createComment(token + QString::number(k));
        if (runs[k].before < int(rows.size()))
            data.insertBefore(marker, rows[size_t(runs[k].before)]);
        else
            data.appendChild(marker);
        markers.push_back(marker);
    }
    const QByteArray serialized = serialize(sheet);
    for (QDomNode &marker : markers)
        data.removeChild(marker);
    QByteArray out;
    int size = serialized.size();
    for (const Run &run : runs)
        size += run.bytes.size();
    out.reserve(size);
    int from = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const QByteArray marker = "<!--" + token.toLatin1() + QByteArray::number(int(k)) + "-->";
        const int at = serialized.indexOf(marker, from);
        Q_ASSERT(at >= 0);
        out.append(serialized.constData() + from, at - from);
        out += runs[k].bytes;
        from = at + marker.size();
        // The DOM ends a comment's line.
        if (from < serialized.size() && serialized.at(from) == '\n')
            ++from;
    }
    out.append(serialized.constData() + from, serialized.size() - from);
    return out;
}

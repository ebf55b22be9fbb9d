/*
 * Streams worksheet and shared string XML token by token and turns it into plain texts.
 * sharedStrings builds the table that values later indexes for cells of type "s", so it has to be
 * read first. Both use runs to join rich text, and values passes numeric cells through number to
 * normalise them. A parse error reaches the caller through checkEnd, beside whatever was read up
 * to then.
 */
#include "XlsxSheetReader.h"

#include "XlsxXml.h"

#include <QXmlStreamReader>

#include <charconv>
#include <cmath>

namespace {
// The text of the `t` elements inside the current element (phonetic runs
// left out), the reader left on its end.
QString runs(QXmlStreamReader &xml)
{
    QString text;
    // A depth, not a flag: text inside an rPh element is skipped until its end tag brings the
    // count back to zero.
    int phonetic = 0;
    const QStringView end = xml.name();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// Why the reader stopped short, when it did.
void checkEnd(const QXmlStreamReader &xml, QString *error)
{
    // Written only on failure, so a caller's earlier message survives a clean read.
    if (xml.hasError())
        *error = XlsxXml::notWellFormed(xml.lineNumber(), xml.errorString());
}
} // namespace

QString XlsxSheetReader::number(double value)
{
    // Plain notation unless the number is very large or very small.
    char buffer[400];
    // Shortest form alone would turn 100000 into "1e+05" and 0.0001 into "1e-04"; fixed notation
    // is forced from 1e-5 up to, but not including, 1e15.
    const double size = std::fabs(value);
    const auto result =
        value == 0 || (size >= 1e-5 && size < 1e15)
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QStringList XlsxSheetReader::sharedStrings(const QByteArray &data, QString *error)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        // An si without text still adds an empty entry, because cells refer to strings by
        // position.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << runs(xml);
    }
    checkEnd(xml, error);
    return strings;
}

QVector<QString> XlsxSheetReader::values(const QByteArray &sheet, const QStringList &strings,
                                         const XlsxReference::Cell &top,
                                         const XlsxReference::Cell &bottom, QString *error)
{
    const int width = bottom.column - top.column + 1;
    // Row-major, and null where the sheet has no cell: for B2:D3 the width is 3, and D3 lands at
    // (3-2)*3 + 4-2 = 5.
    QVector<QString> out(width * (bottom.row - top.row + 1));
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("c"))
            continue;
        const XlsxReference::Cell cell =
            XlsxReference::cell(xml.attributes().value(QLatin1String("r")).toString());
        // Relies on rows in ascending order; XML after this point stays unparsed, so errors there
        // go unreported.
        if (cell.row > bottom.row)
            break;
        if (cell.row < top.row || cell.column < top.column || cell.column > bottom.column) {
            xml.skipCurrentElement();
            continue;
        }
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        QString value;
        if (type == QLatin1String("inlineStr")) {
            value = runs(xml);
        } else {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
            if (type == QLatin1String("s")) {
                const int index = value.toInt();
                value = index >= 0 && index < strings.size() ? strings.at(index) : QString();
            } else if (type == QLatin1String("b")) {
                value =
                    value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type != QLatin1String("str") && type != QLatin1String("e") &&
                       !value.isEmpty()) {
                // Rewrites stored digits such as 0.10000000000000001 as 0.1; text that is no
                // finite number stays as it is.
                bool isDouble = false;
                const double n = value.toDouble(&isDouble);
                if (isDouble && std::isfinite(n))
                    value = number(n);
            }
        }
        out[(cell.row - top.row) * width + cell.column - top.column] = value;
    }
    checkEnd(xml, error);
    return out;
}

/*
 * Puts a picture on a worksheet, and shifts pictures when rows or columns move. A picture hangs on
 * a chain: the sheet's drawing element holds a relationship id that leads to a drawing part, and
 * an anchor there holds an id that leads to the image bytes. insertImage refuses bad input before
 * it touches m_parts, then adds the image, a drawing if the sheet has none, and the anchor.
 * moveAnchors follows the chain through drawings() and rewrites the anchors' marks.
 */
#include "XlsxDrawing.h"

#include "XlsxXml.h"

#include <QFile>

namespace {
// Pixel size of a PNG or JPEG; false for anything else.
bool imageSize(const QByteArray &data, int *width, int *height, QString *extension)
{
    const auto u = [&](int i) { return uchar(data.at(i)); };
    // After the 8-byte signature and the first chunk's length and type, a PNG has its width at
    // byte 16 and its height at byte 20, high byte first: 00 00 02 80 is 640. The 24 bytes asked
    // for cover both.
    if (data.startsWith("\x89PNG\r\n\x1a\n") && data.size() >= 24) {
        *width = (u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19);
        *height = (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23);
        *extension = QStringLiteral("png");
        return *width > 0 && *height > 0;
    }
    if (!data.startsWith("\xff\xd8"))
        return false;
    // i stands on the 0xff of a marker, and the bound keeps the furthest byte read, i + 8, inside
    // the data.
    for (int i = 2; i + 9 < data.size();) {
        if (u(i) != 0xff)
            return false;
        const int marker = u(i + 1);
        const int length = (u(i + 2) << 8) | u(i + 3);
        // Frame headers carry the size; 0xc4, 0xc8 and 0xcc lie in the same range but are none.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            *height = (u(i + 5) << 8) | u(i + 6);
            *width = (u(i + 7) << 8) | u(i + 8);
            *extension = QStringLiteral("jpeg");
            return *width > 0 && *height > 0;
        }
        // The length counts its own two bytes but not the marker's: a segment of length 16 at 2 is
        // followed by one at 20.
        i += 2 + length;
    }
    return false;
}

} // namespace

QString XlsxDrawing::insertImage(const QString &sheet, const QString &path, const QString &cellText)
{
    const XlsxReference::Cell at = XlsxReference::cell(cellText);
    if (!at.isValid())
        return QStringLiteral("bad cell reference %1").arg(cellText);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the image %1").arg(path);
    // One byte over the limit is enough to tell that a file is too large.
    const QByteArray data = file.read(XlsxPackage::maxSize + 1);
    int width = 0, height = 0;
    QString extension;
    if (data.size() > XlsxPackage::maxSize || !imageSize(data, &width, &height, &extension))
        return QStringLiteral("%1 is no PNG or JPEG picture").arg(path);
    QDomDocument sheetDoc = m_parts.document(sheet);
    const QString media = m_parts.newName(QStringLiteral("xl/media/image%1.") + extension);
    m_parts.setData(media, data);
    m_parts.addDefault(extension, QStringLiteral("image/") + extension);

    // The sheet's drawing, made when it has none.
    const QStringList existing = drawings(sheet);
    QString drawing = existing.isEmpty() ? QString() : existing.last();
    if (drawing.isEmpty()) {
        drawing = m_parts.newName(QStringLiteral("xl/drawings/drawing%1.xml"));
        m_parts.add(drawing,
                    QStringLiteral("<xdr:wsDr xmlns:xdr=\"%1\" xmlns:a=\"%2\"/>")
                        .arg(XlsxXml::drawingNs, XlsxXml::dmlNs),
                    QStringLiteral("application/vnd.openxmlformats-officedocument.drawing+xml"));
        const QString id = m_parts.addRelationship(
            XlsxParts::relsPart(sheet), XlsxXml::relNs + QStringLiteral("/drawing"), drawing);
        XlsxXml::setRelationshipId(
            sheetDoc, XlsxXml::worksheetChild(sheetDoc, QStringLiteral("drawing")), id);
    }
    // Relationship ids count within the part that uses them, so the image is tied to the drawing,
    // not to the sheet.
    const QString imageId = m_parts.addRelationship(
        XlsxParts::relsPart(drawing), XlsxXml::relNs + QStringLiteral("/image"), media);
    QDomDocument drawingDoc = m_parts.document(drawing);
    const int number = XlsxXml::descendants(drawingDoc, QStringLiteral("cNvPr")).size() + 1;
    // Cells count from 0 here, so C5 gives column 2 and row 4. 100 pixels become 952500 units; the
    // product is 64-bit because an int would overflow above 225457 pixels.
    QDomDocument anchor;
    anchor.setContent(
        QStringLiteral(
            "<xdr:oneCellAnchor xmlns:xdr=\"%1\" xmlns:a=\"%2\" xmlns:r=\"%3\">"
            "<xdr:from><xdr:col>%4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%5</xdr:row>"
            "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"%6\" cy=\"%7\"/>"
            "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"%8\" name=\"Picture %8\"/>"
            "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
            "<xdr:blipFill><a:blip "
            "r:embed=\"%9\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
            "<xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%6\" cy=\"%7\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
            "<xdr:clientData/></xdr:oneCellAnchor>")
            .arg(XlsxXml::drawingNs, XlsxXml::dmlNs, XlsxXml::relNs)
            .arg(at.column - 1)
            .arg(at.row - 1)
            .arg(qint64(width) * 9525)
            .arg(qint64(height) * 9525)
            .arg(number)
            .arg(imageId),
        false);
    drawingDoc.documentElement().appendChild(drawingDoc.importNode(anchor.documentElement(), true));
    return QString();
}

void XlsxDrawing::moveAnchors(const QString &sheet, bool rows, const XlsxReference::Move &move)
{
    // Anchors count from 0.
    const QString axis = rows ? QStringLiteral("row") : QStringLiteral("col");
    for (const QString &drawing : drawings(sheet)) {
        for (const QDomElement &mark : XlsxXml::descendants(m_parts.document(drawing), axis)) {
            // move works on numbers from 1 and gives 0 for a removed line, whose marks keep their
            // number. With rows 3 and 4 removed, a mark of 6 is row 7, which becomes row 5 and is
            // written as 4.
            const int moved = move(mark.text().toInt() + 1);
            if (moved > 0)
                XlsxXml::setText(mark, QString::number(moved - 1));
        }
    }
}

QStringList XlsxDrawing::drawings(const QString &sheet)
{
    QStringList found;
    const QDomElement element =
        XlsxXml::child(m_parts.document(sheet).documentElement(), QStringLiteral("drawing"));
    if (element.isNull())
        return found;
    // An id that no relationship carries gives an empty list too, and insertImage then makes a new
    // drawing.
    const QString id = XlsxXml::relationshipId(element);
    for (const XlsxParts::Relationship &r : m_parts.relationships(sheet)) {
        if (r.id == id)
            found << r.target;
    }
    return found;
}

/*
 * Finds, creates and changes elements in workbook parts held as QDom trees, comparing names with
 * the prefix cut off, so that "x:row" and "row" match alike. The lookups leave the tree as it is;
 * worksheetChild() combines child() and make() to add a missing element where the worksheet order
 * wants it. prologError() works on raw bytes instead, before there is a tree.
 */
#include "XlsxXml.h"

#include <QStringList>
#include <QXmlStreamReader>

const QString XlsxXml::mainNs =
    QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString XlsxXml::relNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// Used in the .rels parts themselves, while relNs is for the r:id attributes that point to their
// entries; the two are not interchangeable.
const QString XlsxXml::packageRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString XlsxXml::drawingNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
const QString XlsxXml::dmlNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");

namespace {
// The order of a worksheet's children; new ones go in their place.
const QStringList worksheetOrder{"sheetPr",
                                 "dimension",
                                 "sheetViews",
                                 "sheetFormatPr",
                                 "cols",
                                 "sheetData",
                                 "sheetCalcPr",
                                 "sheetProtection",
                                 "protectedRanges",
                                 "scenarios",
                                 "autoFilter",
                                 "sortState",
                                 "dataConsolidate",
                                 "customSheetViews",
                                 "mergeCells",
                                 "phoneticPr",
                                 "conditionalFormatting",
                                 "dataValidations",
                                 "hyperlinks",
                                 "printOptions",
                                 "pageMargins",
                                 "pageSetup",
                                 "headerFooter",
                                 "rowBreaks",
                                 "colBreaks",
                                 "customProperties",
                                 "cellWatches",
                                 "ignoredErrors",
                                 "smartTags",
                                 "drawing",
                                 "legacyDrawing",
                                 "legacyDrawingHF",
                                 "picture",
                                 "oleObjects",
                                 "controls",
                                 "webPublishItems",
                                 "tableParts",
                                 "extLst"};

// The colon stays on, so the result can be put straight before a name: "x:row" gives "x:", and
// "row" gives "".
QString prefixOf(const QDomElement &element)
{
    const QString name = element.tagName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon + 1);
}

// Adds matches in document order, a parent before its children. The search goes on inside a match,
// so nested ones are found too; `node` itself is not tested.
void collect(const QDomNode &node, const QString &name, QList<QDomElement> *found)
{
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (XlsxXml::local(e) == name)
            *found << e;
        collect(e, name, found);
    }
}
} // namespace

QString XlsxXml::local(const QDomNode &node)
{
    const QString name = node.nodeName();
    // Without a colon indexOf() gives -1, so mid(0) returns the whole name.
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

QList<QDomElement> XlsxXml::children(const QDomNode &parent, const QString &name)
{
    QList<QDomElement> found;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            found << e;
    }
    return found;
}

// Looks at direct children only and returns the first match, or a null element that callers test
// with isNull().
QDomElement XlsxXml::child(const QDomNode &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            return e;
    }
    return {};
}

QList<QDomElement> XlsxXml::descendants(const QDomNode &node, const QString &name)
{
    QList<QDomElement> found;
    collect(node, name, &found);
    return found;
}

// The prefix is part of the tag name because the tree has no namespace processing. The element is
// not in the tree until the caller inserts it.
QDomElement XlsxXml::make(QDomDocument &document, const QDomElement &parent, const QString &name)
{
    return document.createElement(prefixOf(parent) + name);
}

// `element` is a handle to a shared node, so passing it by value still changes the tree.
void XlsxXml::setText(QDomElement element, const QString &text)
{
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    element.appendChild(element.ownerDocument().createTextNode(text));
}

QString XlsxXml::relationshipId(const QDomElement &element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i) {
        const QString name = attributes.item(i).nodeName();
        // Needs a prefix: "r:id" matches, while a plain "id" or "sheetId" does not. "xml:id" ends
        // the same way but is an identifier of XML's own.
        if (name.endsWith(QLatin1String(":id")) && name != QLatin1String("xml:id"))
            return attributes.item(i).nodeValue();
    }
    return QString();
}

void XlsxXml::setRelationshipId(QDomDocument &document, QDomElement element, const QString &id)
{
    // An r: prefix that is declared nowhere would make the saved part invalid for namespace-aware
    // readers, so the root gets the declaration first.
    QDomElement root = document.documentElement();
    if (!root.hasAttribute(QStringLiteral("xmlns:r")))
        root.setAttribute(QStringLiteral("xmlns:r"), relNs);
    element.setAttribute(QStringLiteral("r:id"), id);
}

QDomElement XlsxXml::worksheetChild(QDomDocument &document, const QString &name)
{
    QDomElement root = document.documentElement();
    QDomElement found = child(root, name);
    if (!found.isNull())
        return found;
    found = make(document, root, name);
    // The new element goes before the first child that ranks higher. With sheetData (5) and
    // pageMargins (20) present, mergeCells (14) passes the first and lands before the second. A
    // child not in the list has rank -1 and also stops the search, so known elements stay ahead of
    // it.
    const int rank = worksheetOrder.indexOf(name);
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const int other = worksheetOrder.indexOf(local(e));
        if (other > rank || other < 0) {
            root.insertBefore(found, e);
            return found;
        }
    }
    root.appendChild(found);
    return found;
}

// Reads no further than the first start tag, since a document type can only stand before the root
// element. atEnd() also turns true on an error, so empty or broken data leaves the loop and is
// reported with the reader's own message.
QString XlsxXml::prologError(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return QStringLiteral("declares a document type, which workbooks never do");
        if (token == QXmlStreamReader::StartElement)
            return QString();
    }
    return notWellFormed(xml.lineNumber(), xml.errorString());
}

QString XlsxXml::notWellFormed(qint64 line, const QString &message)
{
    // The message is filled in last, so a "%1" inside it is not taken for a place to fill.
    return QStringLiteral("is not well-formed XML (line %1: %2)").arg(line).arg(message);
}

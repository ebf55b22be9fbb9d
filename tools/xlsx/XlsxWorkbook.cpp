#include "XlsxWorkbook.h"

#include "XlsxSheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {
const QString mainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString relNs =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString packageRelNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString typesNs =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString drawingNs =
    QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing");
const QString dmlNs = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString worksheetType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
const QString worksheetRel = relNs + QStringLiteral("/worksheet");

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

// Parts are read without namespace processing, so that every namespace
// declaration, and the prefixes that mc:Ignorable names, stay as written.
// Elements are found by their names without prefix.
QString local(const QDomNode &node)
{
    const QString name = node.nodeName();
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

QString prefixOf(const QDomElement &element)
{
    const QString name = element.tagName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon + 1);
}

QList<QDomElement> children(const QDomNode &parent, const QString &name)
{
    QList<QDomElement> found;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            found << e;
    }
    return found;
}

QDomElement child(const QDomNode &parent, const QString &name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            return e;
    }
    return {};
}

void collect(const QDomNode &node, const QString &name, QList<QDomElement> *found)
{
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            *found << e;
        collect(e, name, found);
    }
}

QList<QDomElement> descendants(const QDomNode &node, const QString &name)
{
    QList<QDomElement> found;
    collect(node, name, &found);
    return found;
}

// A new element with the prefix of `parent`.
QDomElement make(QDomDocument &document, const QDomElement &parent, const QString &name)
{
    return document.createElement(prefixOf(parent) + name);
}

// The relationship id of an element (r:id, whatever the prefix).
QString relationshipId(const QDomElement &element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (name.endsWith(QLatin1String(":id")) && name != QLatin1String("xml:id"))
            return attributes.item(i).nodeValue();
    }
    return QString();
}

void setRelationshipId(QDomDocument &document, QDomElement element, const QString &id)
{
    QDomElement root = document.documentElement();
    if (!root.hasAttribute(QStringLiteral("xmlns:r")))
        root.setAttribute(QStringLiteral("xmlns:r"), relNs);
    element.setAttribute(QStringLiteral("r:id"), id);
}

// Whitespace-only texts would be dropped by the parser: they are carried
// through it as private characters.
QByteArray protectWhitespace(const QByteArray &data)
{
    static const QRegularExpression text(QStringLiteral(
        "(<(?:[A-Za-z0-9_]+:)?t(?:\\s[^>]*)?>)([ \\t\\r\\n]+)(</(?:[A-Za-z0-9_]+:)?t>)"));
    QString xml = QString::fromUtf8(data);
    if (!xml.contains(text))
        return data;
    QString out;
    int last = 0;
    auto matches = text.globalMatch(xml);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(xml).mid(last, match.capturedStart(2) - last);
        for (QChar c : match.capturedView(2))
            out += QChar(0xE000 + c.unicode());
        last = match.capturedEnd(2);
    }
    out += QStringView(xml).mid(last);
    return out.toUtf8();
}

QString restoreWhitespace(QString text)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if (u == 0xE020 || u == 0xE009 || u == 0xE00A || u == 0xE00D)
            c = QChar(u - 0xE000);
    }
    return text;
}

// The child `name` of a worksheet, made in its place when missing.
QDomElement worksheetChild(QDomDocument &document, const QString &name)
{
    QDomElement root = document.documentElement();
    QDomElement found = child(root, name);
    if (!found.isNull())
        return found;
    found = make(document, root, name);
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

QString folderOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
QString resolve(const QString &sourcePart, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = (folderOf(sourcePart) + target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString &p : parts) {
        if (p == QLatin1String(".."))
            out.removeLast();
        else if (p != QLatin1String("."))
            out << p;
    }
    return out.join(QLatin1Char('/'));
}

QString relative(const QString &sourcePart, const QString &target)
{
    const QString folder = folderOf(sourcePart);
    if (target.startsWith(folder))
        return target.mid(folder.size());
    return QLatin1Char('/') + target;
}

// Pixel size of a PNG or JPEG; false for anything else.
bool imageSize(const QByteArray &data, int *width, int *height, QString *extension)
{
    const auto u = [&](int i) { return uchar(data.at(i)); };
    if (data.startsWith("\x89PNG\r\n\x1a\n") && data.size() >= 24) {
        *width = (u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19);
        *height = (u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23);
        *extension = QStringLiteral("png");
        return *width > 0 && *height > 0;
    }
    if (!data.startsWith("\xff\xd8"))
        return false;
    for (int i = 2; i + 9 < data.size();) {
        if (u(i) != 0xff)
            return false;
        const int marker = u(i + 1);
        const int length = (u(i + 2) << 8) | u(i + 3);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            *height = (u(i + 5) << 8) | u(i + 6);
            *width = (u(i + 7) << 8) | u(i + 8);
            *extension = QStringLiteral("jpeg");
            return *width > 0 && *height > 0;
        }
        i += 2 + length;
    }
    return false;
}

const char *newWorkbookParts[][2] = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
     "<Default Extension=\"rels\" "
     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
     "<Override PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
     "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
     "<Override PartName=\"/xl/styles.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
     "</Types>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"xl/workbook.xml\"/></Relationships>"},
    {"xl/workbook.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
     "<bookViews><workbookView/></bookViews>"
     "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
    {"xl/_rels/workbook.xml.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
     "<Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
     "Target=\"worksheets/sheet1.xml\"/>"
     "<Relationship Id=\"rId2\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
     "Target=\"styles.xml\"/></Relationships>"},
    {"xl/worksheets/sheet1.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
     "<sheetData/></worksheet>"},
    {"xl/styles.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
     "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
     "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
     "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
     "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
     "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
     "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
     "borderId=\"0\" xfId=\"0\"/></cellXfs></styleSheet>"}};
} // namespace

QString XlsxWorkbook::open(const QString &path)
{
    if (path.isEmpty()) {
        for (const auto &part : newWorkbookParts)
            m_package.setPart(QLatin1String(part[0]), QByteArray(part[1]));
    } else {
        const QString error = m_package.read(path);
        if (!error.isEmpty())
            return error;
    }
    for (const QString &part : {QStringLiteral("[Content_Types].xml"),
                                QStringLiteral("xl/workbook.xml"), relsPart("xl/workbook.xml")}) {
        QDomDocument parsed;
        const QString error = load(part, &parsed);
        if (!error.isEmpty())
            return error;
        m_documents.insert(part, parsed);
    }
    const QVector<Sheet> all = sheets();
    if (all.isEmpty())
        return QStringLiteral("the workbook has no worksheet");
    for (const Sheet &sheet : all) {
        if (!m_package.contains(sheet.part))
            return QStringLiteral("the workbook is damaged: no part for sheet %1").arg(sheet.name);
    }
    m_current = all.first().name;
    return QString();
}

QString XlsxWorkbook::load(const QString &part, QDomDocument *document) const
{
    const QByteArray data = m_package.part(part);
    if (data.isEmpty())
        return QStringLiteral("the workbook is damaged: %1 is missing").arg(part);
    // Workbook parts have no document type; one could expand entities.
    if (data.contains("<!DOCTYPE") || data.contains("<!ENTITY"))
        return QStringLiteral("%1 declares a document type, which workbooks never do").arg(part);
    QString message;
    int line = 0;
    if (!document->setContent(protectWhitespace(data), false, &message, &line))
        return QStringLiteral("%1 is not well-formed XML (line %2: %3)")
            .arg(part)
            .arg(line)
            .arg(message);
    return QString();
}

QDomDocument &XlsxWorkbook::document(const QString &part)
{
    auto found = m_documents.find(part);
    if (found != m_documents.end())
        return *found;
    QDomDocument parsed;
    if (!load(part, &parsed).isEmpty())
        parsed.setContent(
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<x/>"));
    return *m_documents.insert(part, parsed);
}

void XlsxWorkbook::store(const QString &part, const QDomDocument &document)
{
    m_documents.insert(part, document);
}

QString XlsxWorkbook::save(const QString &path)
{
    for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
        QByteArray data = restoreWhitespace(it.value().toString(-1)).toUtf8();
        if (!data.startsWith("<?xml"))
            data.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
        m_package.setPart(it.key(), data);
    }
    return m_package.write(path);
}

QString XlsxWorkbook::relsPart(const QString &part) const
{
    return folderOf(part) + QStringLiteral("_rels/") + QFileInfo(part).fileName() +
           QStringLiteral(".rels");
}

QVector<XlsxWorkbook::Sheet> XlsxWorkbook::sheets() const
{
    QVector<Sheet> found;
    const QDomDocument workbook = m_documents.value(QStringLiteral("xl/workbook.xml"));
    const QDomDocument rels = m_documents.value(relsPart(QStringLiteral("xl/workbook.xml")));
    QHash<QString, QString> targets;
    for (const QDomElement &r : children(rels.documentElement(), QStringLiteral("Relationship")))
        targets.insert(
            r.attribute(QStringLiteral("Id")),
            resolve(QStringLiteral("xl/workbook.xml"), r.attribute(QStringLiteral("Target"))));
    for (const QDomElement &sheet : children(
             child(workbook.documentElement(), QStringLiteral("sheets")), QStringLiteral("sheet")))
        found.append(
            {sheet.attribute(QStringLiteral("name")), targets.value(relationshipId(sheet)), sheet});
    return found;
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : sheets())
        names << sheet.name;
    return names;
}

int XlsxWorkbook::sheetIndex(const QString &name) const
{
    const QVector<Sheet> all = sheets();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString XlsxWorkbook::sheetPart(const QString &name) const
{
    const int index = sheetIndex(name);
    return index < 0 ? QString() : sheets().at(index).part;
}

QString XlsxWorkbook::validName(const QString &name, const QString &except) const
{
    static const QRegularExpression forbidden(QStringLiteral("[:\\\\/?*\\[\\]]"));
    if (name.trimmed().isEmpty())
        return QStringLiteral("a worksheet needs a name");
    if (name.size() > 31)
        return QStringLiteral("the worksheet name %1 is longer than 31 characters").arg(name);
    if (name.contains(forbidden) || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("the worksheet name %1 holds a character Excel refuses").arg(name);
    if (sheetIndex(name) >= 0 && name.compare(except, Qt::CaseInsensitive) != 0)
        return QStringLiteral("there is already a worksheet %1").arg(name);
    return QString();
}

QString XlsxWorkbook::selectSheet(const QString &name)
{
    const int index = sheetIndex(name);
    if (index < 0)
        return QStringLiteral("unknown worksheet %1").arg(name);
    m_current = sheets().at(index).name;
    return QString();
}

QString XlsxWorkbook::setProperty(const QString &name, const QString &value)
{
    const QString part = QStringLiteral("docProps/core.xml");
    const QString cpNs =
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    const QString dcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
    if (!m_package.contains(part) && !m_documents.contains(part)) {
        addPart(part,
                QStringLiteral("<cp:coreProperties xmlns:cp=\"%1\" xmlns:dc=\"%2\" "
                               "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>")
                    .arg(cpNs, dcNs),
                QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
        if (!m_package.contains(QStringLiteral("_rels/.rels")))
            return QStringLiteral("the workbook is damaged: _rels/.rels is missing");
        addRelationship(
            QStringLiteral("_rels/.rels"),
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/"
                           "metadata/core-properties"),
            part);
    }
    QDomDocument core = document(part);
    QDomElement root = core.documentElement();
    QDomElement field;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (local(e) == name)
            field = e;
    }
    if (field.isNull()) {
        if (!root.hasAttribute(QStringLiteral("xmlns:dc")))
            root.setAttribute(QStringLiteral("xmlns:dc"), dcNs);
        field = core.createElement(QStringLiteral("dc:") + name);
        root.appendChild(field);
    }
    while (field.hasChildNodes())
        field.removeChild(field.firstChild());
    field.appendChild(core.createTextNode(value));
    return QString();
}

void XlsxWorkbook::addPart(const QString &part, const QString &root, const QString &type)
{
    QDomDocument document;
    document.setContent(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + root,
        false);
    store(part, document);
    m_package.setPart(part, QByteArray());
    if (!type.isEmpty())
        addOverride(part, type);
}

void XlsxWorkbook::addOverride(const QString &part, const QString &type)
{
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    QDomElement root = types.documentElement();
    for (const QDomElement &o : children(root, QStringLiteral("Override"))) {
        if (o.attribute(QStringLiteral("PartName")) == QLatin1Char('/') + part)
            return;
    }
    QDomElement o = make(types, root, QStringLiteral("Override"));
    o.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
    o.setAttribute(QStringLiteral("ContentType"), type);
    root.appendChild(o);
}

void XlsxWorkbook::addDefault(const QString &extension, const QString &type)
{
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    QDomElement root = types.documentElement();
    for (const QDomElement &d : children(root, QStringLiteral("Default"))) {
        if (d.attribute(QStringLiteral("Extension")).compare(extension, Qt::CaseInsensitive) == 0)
            return;
    }
    QDomElement d = make(types, root, QStringLiteral("Default"));
    d.setAttribute(QStringLiteral("Extension"), extension);
    d.setAttribute(QStringLiteral("ContentType"), type);
    root.insertBefore(d, root.firstChildElement());
}

QString XlsxWorkbook::addRelationship(const QString &rels, const QString &type,
                                      const QString &target)
{
    if (!m_package.contains(rels) && !m_documents.contains(rels)) {
        addPart(rels, QStringLiteral("<Relationships xmlns=\"%1\"/>").arg(packageRelNs), QString());
    }
    QDomDocument doc = document(rels);
    QDomElement root = doc.documentElement();
    QSet<QString> ids;
    for (const QDomElement &r : children(root, QStringLiteral("Relationship")))
        ids.insert(r.attribute(QStringLiteral("Id")));
    int n = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(n)))
        ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    // The source of a rels part: the part it sits beside.
    QString source = rels;
    source.remove(QStringLiteral("_rels/"));
    source.chop(5);
    QDomElement r = make(doc, root, QStringLiteral("Relationship"));
    r.setAttribute(QStringLiteral("Id"), id);
    r.setAttribute(QStringLiteral("Type"), type);
    r.setAttribute(QStringLiteral("Target"), relative(source, target));
    root.appendChild(r);
    return id;
}

QString XlsxWorkbook::newPartName(const QString &pattern) const
{
    for (int n = 1;; ++n) {
        const QString name = pattern.arg(n);
        if (!m_package.contains(name) && !m_documents.contains(name))
            return name;
    }
}

QString XlsxWorkbook::addSheet(const QString &name)
{
    const QString invalid = validName(name);
    if (!invalid.isEmpty())
        return invalid;
    const QString part = newPartName(QStringLiteral("xl/worksheets/sheet%1.xml"));
    addPart(part,
            QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\"><sheetData/></worksheet>")
                .arg(mainNs, relNs),
            worksheetType);
    const QString id =
        addRelationship(relsPart(QStringLiteral("xl/workbook.xml")), worksheetRel, part);
    QDomDocument workbook = document(QStringLiteral("xl/workbook.xml"));
    QDomElement list = child(workbook.documentElement(), QStringLiteral("sheets"));
    int sheetId = 0;
    for (const QDomElement &s : children(list, QStringLiteral("sheet")))
        sheetId = qMax(sheetId, s.attribute(QStringLiteral("sheetId")).toInt());
    QDomElement entry = make(workbook, list, QStringLiteral("sheet"));
    entry.setAttribute(QStringLiteral("name"), name);
    entry.setAttribute(QStringLiteral("sheetId"), sheetId + 1);
    list.appendChild(entry);
    setRelationshipId(workbook, entry, id);
    return QString();
}

QString XlsxWorkbook::copySheet(const QString &origin, const QString &target)
{
    const QString source = sheetPart(origin);
    if (source.isEmpty())
        return QStringLiteral("unknown worksheet %1").arg(origin);
    const QString error = addSheet(target);
    if (!error.isEmpty())
        return error;
    const QString part = sheetPart(target);
    QDomDocument copy = document(source).cloneNode(true).toDocument();
    // Drawings, comments and tables belong to one sheet: the copy has none.
    QDomElement root = copy.documentElement();
    for (const char *name :
         {"drawing", "legacyDrawing", "legacyDrawingHF", "tableParts", "picture"})
        for (const QDomElement &e : children(root, QLatin1String(name)))
            root.removeChild(e);
    for (const QDomElement &view :
         children(child(root, QStringLiteral("sheetViews")), QStringLiteral("sheetView")))
        view.toElement().removeAttribute(QStringLiteral("tabSelected"));
    store(part, copy);
    // Hyperlinks keep their relationships.
    const QString sourceRels = relsPart(source);
    if (m_package.contains(sourceRels) || m_documents.contains(sourceRels)) {
        QDomDocument rels = document(sourceRels).cloneNode(true).toDocument();
        QDomElement relsRoot = rels.documentElement();
        for (const QDomElement &r : children(relsRoot, QStringLiteral("Relationship"))) {
            if (!r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/hyperlink")))
                relsRoot.removeChild(r);
        }
        store(relsPart(part), rels);
    }
    return QString();
}

QString XlsxWorkbook::moveSheet(const QString &origin, const QString &positionText)
{
    const int from = sheetIndex(origin);
    if (from < 0)
        return QStringLiteral("unknown worksheet %1").arg(origin);
    bool isNumber = false;
    const int position = positionText.trimmed().toInt(&isNumber);
    const int count = sheets().size();
    if (!isNumber || position < 1 || position > count)
        return QStringLiteral("position %1 is not between 1 and %2").arg(positionText).arg(count);
    const int to = position - 1;
    QDomDocument workbook = document(QStringLiteral("xl/workbook.xml"));
    QDomElement list = child(workbook.documentElement(), QStringLiteral("sheets"));
    QList<QDomElement> entries = children(list, QStringLiteral("sheet"));
    QDomElement moving = entries.at(from);
    list.removeChild(moving);
    entries.removeAt(from);
    if (to < entries.size())
        list.insertBefore(moving, entries.at(to));
    else
        list.appendChild(moving);
    // Names local to a sheet follow it by index.
    for (QDomElement name :
         children(child(workbook.documentElement(), QStringLiteral("definedNames")),
                  QStringLiteral("definedName"))) {
        if (!name.hasAttribute(QStringLiteral("localSheetId")))
            continue;
        int index = name.attribute(QStringLiteral("localSheetId")).toInt();
        if (index == from)
            index = to;
        else if (from < index && index <= to)
            --index;
        else if (to <= index && index < from)
            ++index;
        name.setAttribute(QStringLiteral("localSheetId"), index);
    }
    return QString();
}

void XlsxWorkbook::rewriteFormulas(
    const std::function<QString(const QString &, const QString &)> &rewrite)
{
    for (const Sheet &sheet : sheets()) {
        QDomDocument doc = document(sheet.part);
        for (QDomElement f : descendants(doc, QStringLiteral("f"))) {
            const QString text = f.text();
            const QString changed = rewrite(text, sheet.name);
            if (changed != text) {
                while (f.hasChildNodes())
                    f.removeChild(f.firstChild());
                f.appendChild(doc.createTextNode(changed));
            }
        }
    }
    QDomDocument workbook = document(QStringLiteral("xl/workbook.xml"));
    const QVector<Sheet> all = sheets();
    for (QDomElement name :
         children(child(workbook.documentElement(), QStringLiteral("definedNames")),
                  QStringLiteral("definedName"))) {
        const int local =
            name.attribute(QStringLiteral("localSheetId"), QStringLiteral("-1")).toInt();
        const QString host = local >= 0 && local < all.size() ? all.at(local).name : QString();
        const QString text = name.text();
        const QString changed = rewrite(text, host);
        if (changed != text) {
            while (name.hasChildNodes())
                name.removeChild(name.firstChild());
            name.appendChild(workbook.createTextNode(changed));
        }
    }
}

QString XlsxWorkbook::renameSheet(const QString &from, const QString &to)
{
    const int index = sheetIndex(from);
    if (index < 0)
        return QStringLiteral("unknown worksheet %1").arg(from);
    const QString invalid = validName(to, from);
    if (!invalid.isEmpty())
        return invalid;
    const QString old = sheets().at(index).name;
    rewriteFormulas([&](const QString &formula, const QString &) {
        return XlsxReference::renamed(formula, old, to);
    });
    QDomElement element = sheets().at(index).element;
    element.setAttribute(QStringLiteral("name"), to);
    if (m_current.compare(old, Qt::CaseInsensitive) == 0)
        m_current = to;
    return QString();
}

QString XlsxWorkbook::removeSheet(const QString &name)
{
    const int index = sheetIndex(name);
    if (index < 0)
        return QStringLiteral("unknown worksheet %1").arg(name);
    const QVector<Sheet> all = sheets();
    if (all.size() == 1)
        return QStringLiteral("a workbook keeps at least one worksheet");
    const Sheet sheet = all.at(index);
    QDomDocument workbook = document(QStringLiteral("xl/workbook.xml"));
    QDomElement names = child(workbook.documentElement(), QStringLiteral("definedNames"));
    for (QDomElement n : children(names, QStringLiteral("definedName"))) {
        const int local = n.attribute(QStringLiteral("localSheetId"), QStringLiteral("-1")).toInt();
        if (local == index || XlsxReference::names(n.text(), sheet.name))
            names.removeChild(n);
        else if (local > index)
            n.setAttribute(QStringLiteral("localSheetId"), local - 1);
    }
    if (!names.isNull() && !names.hasChildNodes())
        workbook.documentElement().removeChild(names);
    const QString id = relationshipId(sheet.element);
    QDomElement(sheet.element).parentNode().removeChild(sheet.element);
    QDomDocument rels = document(relsPart(QStringLiteral("xl/workbook.xml")));
    for (const QDomElement &r : children(rels.documentElement(), QStringLiteral("Relationship"))) {
        if (r.attribute(QStringLiteral("Id")) == id)
            rels.documentElement().removeChild(r);
    }
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    for (const QDomElement &o : children(types.documentElement(), QStringLiteral("Override"))) {
        if (o.attribute(QStringLiteral("PartName")) == QLatin1Char('/') + sheet.part)
            types.documentElement().removeChild(o);
    }
    for (const QString &part : {sheet.part, relsPart(sheet.part)}) {
        m_documents.remove(part);
        m_package.removePart(part);
    }
    for (QDomElement view : children(child(workbook.documentElement(), QStringLiteral("bookViews")),
                                     QStringLiteral("workbookView"))) {
        view.removeAttribute(QStringLiteral("activeTab"));
        view.removeAttribute(QStringLiteral("firstSheet"));
    }
    if (m_current.compare(sheet.name, Qt::CaseInsensitive) == 0)
        m_current = sheets().first().name;
    return QString();
}

QStringList XlsxWorkbook::sharedStrings()
{
    if (m_sharedStringsRead)
        return m_sharedStrings;
    m_sharedStringsRead = true;
    for (const QDomElement &r :
         children(document(relsPart(QStringLiteral("xl/workbook.xml"))).documentElement(),
                  QStringLiteral("Relationship"))) {
        if (r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/sharedStrings")))
            m_sharedStrings = XlsxSheetReader::sharedStrings(m_package.part(
                resolve(QStringLiteral("xl/workbook.xml"), r.attribute(QStringLiteral("Target")))));
    }
    return m_sharedStrings;
}

QDomElement XlsxWorkbook::row(const QString &part, int number, bool create)
{
    QDomDocument doc = document(part);
    QDomElement data = worksheetChild(doc, QStringLiteral("sheetData"));
    // Rows are in order; appending at the end is the common case.
    QDomElement before;
    QDomElement last = data.lastChildElement();
    const int lastNumber = last.isNull() ? 0 : last.attribute(QStringLiteral("r")).toInt();
    if (lastNumber == number)
        return last;
    if (lastNumber > number) {
        for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
            const int n = r.attribute(QStringLiteral("r")).toInt();
            if (n == number)
                return r;
            if (n > number) {
                before = r;
                break;
            }
        }
    }
    if (!create)
        return {};
    QDomElement made = make(doc, data, QStringLiteral("row"));
    made.setAttribute(QStringLiteral("r"), number);
    if (before.isNull())
        data.appendChild(made);
    else
        data.insertBefore(made, before);
    return made;
}

QDomElement XlsxWorkbook::cellElement(const QString &part, const XlsxReference::Cell &cell,
                                      bool create)
{
    QDomElement r = row(part, cell.row, create);
    if (r.isNull())
        return {};
    QDomDocument doc = document(part);
    return cellIn(doc, r, cell, create);
}

QDomElement XlsxWorkbook::cellIn(QDomDocument &doc, QDomElement r, const XlsxReference::Cell &cell,
                                 bool create)
{
    const auto column = [](const QDomElement &c) {
        return XlsxReference::cell(c.attribute(QStringLiteral("r"))).column;
    };
    // Cells are in order; appending at the end is the common case.
    QDomElement last = r.lastChildElement();
    QDomElement before;
    if (!last.isNull() && column(last) >= cell.column) {
        for (QDomElement c = r.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (local(c) != QLatin1String("c"))
                continue;
            const int n = column(c);
            if (n == cell.column)
                return c;
            if (n > cell.column) {
                before = c;
                break;
            }
        }
    }
    if (!create)
        return {};
    QDomElement made = make(doc, r, QStringLiteral("c"));
    made.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
    // A new cell takes the row's style, as Excel gives it.
    if (r.attribute(QStringLiteral("customFormat")) == QLatin1String("1") &&
        r.hasAttribute(QStringLiteral("s")))
        made.setAttribute(QStringLiteral("s"), r.attribute(QStringLiteral("s")));
    if (before.isNull())
        r.appendChild(made);
    else
        r.insertBefore(made, before);
    return made;
}

QString XlsxWorkbook::setCells(const QString &cellText, int columns, const QStringList &values)
{
    const XlsxReference::Cell start = XlsxReference::cell(cellText);
    if (!start.isValid())
        return QStringLiteral("bad cell reference %1").arg(cellText);
    if (columns < 1)
        return QStringLiteral("bad column count %1").arg(columns);
    const int rows = (values.size() + columns - 1) / columns;
    if (start.column + columns - 1 > XlsxReference::maxColumn ||
        start.row + rows - 1 > XlsxReference::maxRow)
        return QStringLiteral("the values from %1 go beyond the sheet").arg(cellText);
    const QString part = sheetPart(m_current);
    QDomDocument doc = document(part);
    QDomElement currentRow;
    for (int i = 0; i < values.size(); ++i) {
        const XlsxReference::Cell at{start.row + i / columns, start.column + i % columns};
        if (i % columns == 0)
            currentRow = row(part, at.row, true);
        QDomElement c = cellIn(doc, currentRow, at, true);
        while (c.hasChildNodes())
            c.removeChild(c.firstChild());
        c.removeAttribute(QStringLiteral("t"));
        const QString &value = values.at(i);
        if (value == QLatin1String("NA"))
            continue;
        if (isNumber(value)) {
            QDomElement v = make(doc, c, QStringLiteral("v"));
            v.appendChild(doc.createTextNode(value));
            c.appendChild(v);
            continue;
        }
        c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        QDomElement is = make(doc, c, QStringLiteral("is"));
        QDomElement t = make(doc, c, QStringLiteral("t"));
        if (value != value.trimmed() || value.contains(QLatin1Char('\n')))
            t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        t.appendChild(doc.createTextNode(value));
        is.appendChild(t);
        c.appendChild(is);
    }
    // The sheet's extent grows with what was written.
    QDomElement dimension = child(doc.documentElement(), QStringLiteral("dimension"));
    if (!dimension.isNull()) {
        const QStringList ends = dimension.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        XlsxReference::Cell a = XlsxReference::cell(ends.first());
        XlsxReference::Cell b = XlsxReference::cell(ends.last());
        if (a.isValid() && b.isValid()) {
            const XlsxReference::Cell end{start.row + rows - 1, start.column + columns - 1};
            a = {qMin(a.row, start.row), qMin(a.column, start.column)};
            b = {qMax(b.row, end.row), qMax(b.column, end.column)};
            dimension.setAttribute(QStringLiteral("ref"), XlsxReference::cellName(a) +
                                                              QLatin1Char(':') +
                                                              XlsxReference::cellName(b));
        }
    }
    return QString();
}

QString XlsxWorkbook::setNamed(const QString &name, int columns, const QStringList &values)
{
    QDomDocument workbook = document(QStringLiteral("xl/workbook.xml"));
    for (const QDomElement &n :
         children(child(workbook.documentElement(), QStringLiteral("definedNames")),
                  QStringLiteral("definedName"))) {
        if (n.attribute(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        static const QRegularExpression target(
            QStringLiteral("^=?(?:'((?:[^']|'')+)'|([^!']+))!\\$?([A-Za-z]{1,3})\\$?([0-9]+)"));
        const QRegularExpressionMatch match = target.match(n.text().trimmed());
        if (!match.hasMatch())
            return QStringLiteral("the name %1 does not refer to cells").arg(name);
        const QString sheet =
            match.captured(1).isEmpty()
                ? match.captured(2)
                : match.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        const QString previous = m_current;
        QString error = selectSheet(sheet);
        if (error.isEmpty())
            error = setCells(match.captured(3) + match.captured(4), columns, values);
        m_current = previous;
        return error;
    }
    return QStringLiteral("unknown name %1").arg(name);
}

QString XlsxWorkbook::merge(const QString &startText, const QString &endText, bool merged)
{
    const XlsxReference::Cell a = XlsxReference::cell(startText);
    const XlsxReference::Cell b = XlsxReference::cell(endText);
    if (!a.isValid())
        return QStringLiteral("bad cell reference %1").arg(startText);
    if (!b.isValid())
        return QStringLiteral("bad cell reference %1").arg(endText);
    const XlsxReference::Cell top{qMin(a.row, b.row), qMin(a.column, b.column)};
    const XlsxReference::Cell bottom{qMax(a.row, b.row), qMax(a.column, b.column)};
    const QString ref =
        XlsxReference::cellName(top) + QLatin1Char(':') + XlsxReference::cellName(bottom);
    QDomDocument doc = document(sheetPart(m_current));
    QDomElement list = worksheetChild(doc, QStringLiteral("mergeCells"));
    bool found = false;
    for (const QDomElement &m : children(list, QStringLiteral("mergeCell"))) {
        const QStringList ends = m.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        const XlsxReference::Cell c = XlsxReference::cell(ends.first());
        const XlsxReference::Cell d = XlsxReference::cell(ends.last());
        const bool overlaps = c.row <= bottom.row && d.row >= top.row &&
                              c.column <= bottom.column && d.column >= top.column;
        if (!overlaps)
            continue;
        if (merged)
            return QStringLiteral("%1 overlaps the merged cells %2")
                .arg(ref, m.attribute(QStringLiteral("ref")));
        list.removeChild(m);
        found = true;
    }
    if (merged) {
        QDomElement m = make(doc, list, QStringLiteral("mergeCell"));
        m.setAttribute(QStringLiteral("ref"), ref);
        list.appendChild(m);
    }
    const int count = children(list, QStringLiteral("mergeCell")).size();
    if (count == 0)
        doc.documentElement().removeChild(list);
    else
        list.setAttribute(QStringLiteral("count"), count);
    if (!merged && !found)
        return QStringLiteral("no merged cells in %1").arg(ref);
    return QString();
}

QString XlsxWorkbook::cells(const QString &reference, QString *error)
{
    const QString part = sheetPart(m_current);
    const QStringList ends = reference.split(QLatin1Char(':'));
    const XlsxReference::Cell a = XlsxReference::cell(ends.first());
    const XlsxReference::Cell b = XlsxReference::cell(ends.last());
    if (ends.size() > 2 || !a.isValid() || !b.isValid()) {
        *error = QStringLiteral("bad cell reference %1").arg(reference);
        return QString();
    }
    const XlsxReference::Cell top{qMin(a.row, b.row), qMin(a.column, b.column)};
    const XlsxReference::Cell bottom{qMax(a.row, b.row), qMax(a.column, b.column)};
    if (qint64(bottom.row - top.row + 1) * (bottom.column - top.column + 1) > 50000000) {
        *error = QStringLiteral("the range %1 is too large to read").arg(reference);
        return QString();
    }
    // A sheet changed here is read as it is now.
    const QByteArray sheet = m_documents.contains(part)
                                 ? restoreWhitespace(m_documents.value(part).toString(-1)).toUtf8()
                                 : m_package.part(part);
    if (sheet.contains("<!DOCTYPE")) {
        *error = QStringLiteral("%1 declares a document type, which workbooks never do").arg(part);
        return QString();
    }
    const QVector<QString> values = XlsxSheetReader::values(sheet, sharedStrings(), top, bottom);
    if (ends.size() == 1)
        return values.first();
    QString out = QString::number(bottom.column - top.column + 1);
    for (const QString &value : values) {
        out += QLatin1Char(',');
        out += QString(value).replace(QLatin1Char(','), QStringLiteral("{{comma}}"));
    }
    return out;
}

QString XlsxWorkbook::insertImage(const QString &path, const QString &cellText)
{
    const XlsxReference::Cell at = XlsxReference::cell(cellText);
    if (!at.isValid())
        return QStringLiteral("bad cell reference %1").arg(cellText);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the image %1").arg(path);
    const QByteArray data = file.read(XlsxPackage::maxPartSize + 1);
    int width = 0, height = 0;
    QString extension;
    if (data.size() > XlsxPackage::maxPartSize || !imageSize(data, &width, &height, &extension))
        return QStringLiteral("%1 is no PNG or JPEG picture").arg(path);
    const QString sheet = sheetPart(m_current);
    QDomDocument sheetDoc = document(sheet);
    const QString media = newPartName(QStringLiteral("xl/media/image%1.") + extension);
    m_package.setPart(media, data);
    addDefault(extension, QStringLiteral("image/") + extension);

    // The sheet's drawing, made when it has none.
    QString drawing;
    QDomElement drawingElement = child(sheetDoc.documentElement(), QStringLiteral("drawing"));
    if (!drawingElement.isNull()) {
        const QString id = relationshipId(drawingElement);
        for (const QDomElement &r :
             children(document(relsPart(sheet)).documentElement(), QStringLiteral("Relationship")))
            if (r.attribute(QStringLiteral("Id")) == id)
                drawing = resolve(sheet, r.attribute(QStringLiteral("Target")));
    }
    if (drawing.isEmpty()) {
        drawing = newPartName(QStringLiteral("xl/drawings/drawing%1.xml"));
        addPart(drawing,
                QStringLiteral("<xdr:wsDr xmlns:xdr=\"%1\" xmlns:a=\"%2\"/>").arg(drawingNs, dmlNs),
                QStringLiteral("application/vnd.openxmlformats-officedocument.drawing+xml"));
        const QString id =
            addRelationship(relsPart(sheet), relNs + QStringLiteral("/drawing"), drawing);
        drawingElement = worksheetChild(sheetDoc, QStringLiteral("drawing"));
        setRelationshipId(sheetDoc, drawingElement, id);
    }
    const QString imageId =
        addRelationship(relsPart(drawing), relNs + QStringLiteral("/image"), media);
    QDomDocument drawingDoc = document(drawing);
    const int number = descendants(drawingDoc, QStringLiteral("cNvPr")).size() + 1;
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
            .arg(drawingNs, dmlNs, relNs)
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

// Rows or columns: the sheet's cells, its extent, merged cells, formatting
// and validation ranges, hyperlinks, column widths, drawings, and every
// formula and name that points into the sheet.
QString XlsxWorkbook::moveLines(bool rows, int at, int count, bool insert)
{
    const XlsxReference::Move move =
        insert ? XlsxReference::insertion(at, count) : XlsxReference::removal(at, count);
    const QString sheetName = m_current;
    const QString part = sheetPart(sheetName);
    QDomDocument doc = document(part);
    QDomElement root = doc.documentElement();
    QDomElement data = worksheetChild(doc, QStringLiteral("sheetData"));
    if (rows) {
        for (QDomElement r = data.lastChildElement(); !r.isNull();) {
            QDomElement previous = r.previousSiblingElement();
            const int n = r.attribute(QStringLiteral("r")).toInt();
            const int moved = move(n);
            if (moved == 0) {
                data.removeChild(r);
            } else if (moved != n) {
                r.setAttribute(QStringLiteral("r"), moved);
                for (QDomElement c = r.firstChildElement(); !c.isNull();
                     c = c.nextSiblingElement()) {
                    XlsxReference::Cell cell =
                        XlsxReference::cell(c.attribute(QStringLiteral("r")));
                    cell.row = moved;
                    c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
                }
            }
            r = previous;
        }
    } else {
        for (QDomElement r = data.firstChildElement(); !r.isNull(); r = r.nextSiblingElement()) {
            for (QDomElement c = r.lastChildElement(); !c.isNull();) {
                QDomElement previous = c.previousSiblingElement();
                XlsxReference::Cell cell = XlsxReference::cell(c.attribute(QStringLiteral("r")));
                const int moved = move(cell.column);
                if (moved == 0) {
                    r.removeChild(c);
                } else if (moved != cell.column) {
                    cell.column = moved;
                    c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
                }
                c = previous;
            }
            r.removeAttribute(QStringLiteral("spans"));
        }
        // Column widths move with their columns.
        QDomElement cols = child(root, QStringLiteral("cols"));
        for (QDomElement col : children(cols, QStringLiteral("col"))) {
            int min = col.attribute(QStringLiteral("min")).toInt();
            int max = col.attribute(QStringLiteral("max")).toInt();
            int newMin = 0, newMax = 0;
            for (int i = min; newMin == 0 && i <= max; ++i)
                newMin = move(i);
            for (int i = max; newMax == 0 && i >= min; --i)
                newMax = move(i);
            if (newMin == 0) {
                cols.removeChild(col);
                continue;
            }
            col.setAttribute(QStringLiteral("min"), newMin);
            col.setAttribute(QStringLiteral("max"), newMax);
        }
        if (!cols.isNull() && !cols.hasChildNodes())
            root.removeChild(cols);
    }
    // Cell ranges of the sheet.
    const auto rewriteAttribute = [&](const QString &parentName, const QString &name,
                                      const QString &attribute) {
        QDomElement parent = parentName.isEmpty() ? root : child(root, parentName);
        for (QDomElement e : children(parent, name)) {
            const QString ranges = XlsxReference::movedRanges(e.attribute(attribute), rows, move);
            if (ranges.isEmpty())
                parent.removeChild(e);
            else
                e.setAttribute(attribute, ranges);
        }
    };
    rewriteAttribute(QString(), QStringLiteral("dimension"), QStringLiteral("ref"));
    rewriteAttribute(QStringLiteral("mergeCells"), QStringLiteral("mergeCell"),
                     QStringLiteral("ref"));
    rewriteAttribute(QString(), QStringLiteral("conditionalFormatting"), QStringLiteral("sqref"));
    rewriteAttribute(QStringLiteral("dataValidations"), QStringLiteral("dataValidation"),
                     QStringLiteral("sqref"));
    rewriteAttribute(QStringLiteral("hyperlinks"), QStringLiteral("hyperlink"),
                     QStringLiteral("ref"));
    rewriteAttribute(QString(), QStringLiteral("autoFilter"), QStringLiteral("ref"));
    for (const char *list : {"mergeCells", "dataValidations", "hyperlinks"}) {
        QDomElement e = child(root, QLatin1String(list));
        if (e.isNull())
            continue;
        if (!e.hasChildNodes())
            root.removeChild(e);
        else if (e.hasAttribute(QStringLiteral("count")))
            e.setAttribute(QStringLiteral("count"), e.childNodes().size());
    }
    // Shared formulas name their range too.
    for (QDomElement f : descendants(doc, QStringLiteral("f"))) {
        if (f.hasAttribute(QStringLiteral("ref")))
            f.setAttribute(
                QStringLiteral("ref"),
                XlsxReference::movedRanges(f.attribute(QStringLiteral("ref")), rows, move));
    }
    rewriteFormulas([&](const QString &formula, const QString &host) {
        return XlsxReference::moved(formula, host, sheetName, rows, move);
    });
    // Pictures anchored below or to the right move along (anchors count from 0).
    QDomElement drawing = child(root, QStringLiteral("drawing"));
    if (!drawing.isNull()) {
        const QString id = relationshipId(drawing);
        for (const QDomElement &r :
             children(document(relsPart(part)).documentElement(), QStringLiteral("Relationship"))) {
            if (r.attribute(QStringLiteral("Id")) != id)
                continue;
            QDomDocument drawingDoc =
                document(resolve(part, r.attribute(QStringLiteral("Target"))));
            const QString axis = rows ? QStringLiteral("row") : QStringLiteral("col");
            for (QDomElement mark : descendants(drawingDoc, axis)) {
                const int moved = move(mark.text().toInt() + 1);
                if (moved > 0) {
                    while (mark.hasChildNodes())
                        mark.removeChild(mark.firstChild());
                    mark.appendChild(drawingDoc.createTextNode(QString::number(moved - 1)));
                }
            }
        }
    }
    return QString();
}

QString XlsxWorkbook::moveLines(bool rows, const QString &originText, const QString &countText,
                                bool insert)
{
    bool isCount = false;
    const int count = countText.trimmed().toInt(&isCount);
    const int origin =
        rows ? originText.trimmed().toInt() : XlsxReference::columnNumber(originText.trimmed());
    const int limit = rows ? XlsxReference::maxRow : XlsxReference::maxColumn;
    if (origin < 1 || origin > limit)
        return QStringLiteral("bad %1 %2")
            .arg(rows ? QStringLiteral("row") : QStringLiteral("column"), originText);
    if (!isCount || count < 1 || count > limit)
        return QStringLiteral("bad count %1").arg(countText);
    return moveLines(rows, origin, count, insert);
}

// Copies of the block from `start` to `end` inserted right after it, with
// their values, styles, heights or widths, and formulas moved as Excel moves
// them when copying.
QString XlsxWorkbook::copyLines(bool rows, const QString &startText, const QString &endText,
                                const QString &countText)
{
    const auto number = [&](const QString &text) {
        return rows ? text.trimmed().toInt() : XlsxReference::columnNumber(text.trimmed());
    };
    const int start = number(startText), end = number(endText);
    bool isCount = false;
    const int count = countText.trimmed().toInt(&isCount);
    const int limit = rows ? XlsxReference::maxRow : XlsxReference::maxColumn;
    if (start < 1 || end < start || end > limit)
        return QStringLiteral("bad block %1 to %2").arg(startText, endText);
    const int height = end - start + 1;
    if (!isCount || count < 1 || qint64(end) + qint64(height) * count > limit)
        return QStringLiteral("bad count %1").arg(countText);
    QString error = moveLines(rows, end + 1, height * count, true);
    if (!error.isEmpty())
        return error;
    const QString part = sheetPart(m_current);
    QDomDocument doc = document(part);
    QDomElement data = worksheetChild(doc, QStringLiteral("sheetData"));
    const auto copyFormulas = [&](QDomElement copy, int offset) {
        for (QDomElement f : descendants(copy, QStringLiteral("f"))) {
            // A shared formula's copy stands on its own.
            f.removeAttribute(QStringLiteral("t"));
            f.removeAttribute(QStringLiteral("ref"));
            f.removeAttribute(QStringLiteral("si"));
            const QString moved =
                XlsxReference::offset(f.text(), rows ? offset : 0, rows ? 0 : offset);
            while (f.hasChildNodes())
                f.removeChild(f.firstChild());
            f.appendChild(doc.createTextNode(moved));
        }
    };
    for (int k = 0; k < count; ++k) {
        const int offset = height * (k + 1);
        if (rows) {
            for (int n = start; n <= end; ++n) {
                QDomElement source = row(part, n, false);
                if (source.isNull())
                    continue;
                QDomElement copy = source.cloneNode(true).toElement();
                copy.setAttribute(QStringLiteral("r"), n + offset);
                for (QDomElement c = copy.firstChildElement(); !c.isNull();
                     c = c.nextSiblingElement()) {
                    XlsxReference::Cell cell =
                        XlsxReference::cell(c.attribute(QStringLiteral("r")));
                    cell.row = n + offset;
                    c.setAttribute(QStringLiteral("r"), XlsxReference::cellName(cell));
                }
                copyFormulas(copy, offset);
                QDomElement place = row(part, n + offset, true);
                data.replaceChild(copy, place);
            }
        } else {
            for (QDomElement r = data.firstChildElement(); !r.isNull();
                 r = r.nextSiblingElement()) {
                const int rowNumber = r.attribute(QStringLiteral("r")).toInt();
                for (int n = start; n <= end; ++n) {
                    QDomElement source = cellElement(part, {rowNumber, n}, false);
                    if (source.isNull())
                        continue;
                    QDomElement copy = source.cloneNode(true).toElement();
                    copy.setAttribute(QStringLiteral("r"),
                                      XlsxReference::cellName({rowNumber, n + offset}));
                    copyFormulas(copy, offset);
                    r.replaceChild(copy, cellElement(part, {rowNumber, n + offset}, true));
                }
            }
            QDomElement cols = child(doc.documentElement(), QStringLiteral("cols"));
            for (const QDomElement &col : children(cols, QStringLiteral("col"))) {
                const int min = col.attribute(QStringLiteral("min")).toInt();
                const int max = col.attribute(QStringLiteral("max")).toInt();
                if (max < start || min > end)
                    continue;
                QDomElement copy = col.cloneNode(true).toElement();
                copy.setAttribute(QStringLiteral("min"), qMax(min, start) + offset);
                copy.setAttribute(QStringLiteral("max"), qMin(max, end) + offset);
                cols.appendChild(copy);
            }
            // Column entries stay in order.
            QList<QDomElement> sorted = children(cols, QStringLiteral("col"));
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const QDomElement &a, const QDomElement &b) {
                                 return a.attribute(QStringLiteral("min")).toInt() <
                                        b.attribute(QStringLiteral("min")).toInt();
                             });
            for (const QDomElement &col : sorted)
                cols.appendChild(col);
        }
    }
    return QString();
}

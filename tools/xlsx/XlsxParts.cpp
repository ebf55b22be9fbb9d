/*
 * Keeps a workbook's package in two layers: raw bytes in m_package and, for parts in use, parsed
 * documents in m_documents. open() fills the package and parses the parts that edits build on;
 * later parts come in through parse(), which loads a part once and then hands out the same shared
 * document, so changes made to it need no storing back. Cell values wait apart in m_cells until
 * document() merges them or save() writes them. A failed parse during an edit is remembered in
 * m_failure, and save() then refuses to write. Otherwise save() turns the documents back into
 * bytes and writes the package.
 */
#include "XlsxParts.h"

#include "XlsxXml.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {
// Whitespace-only texts would be dropped by the parser: they are carried
// through it as private characters.
QByteArray protectWhitespace(const QByteArray &data)
{
    // Matches an element named t, with or without a prefix, whose whole text is whitespace. The
    // name must be followed by a space or by the closing bracket, so longer names that begin with
    // t do not match. Group 2 is the whitespace that gets replaced.
    static const QRegularExpression text(QStringLiteral(
        "(<(?:[A-Za-z0-9_]+:)?t(?:\\s[^>]*)?>)([ \\t\\r\\n]+)(</(?:[A-Za-z0-9_]+:)?t>)"));
    QString xml = QString::fromUtf8(data);
    // Without a match the original bytes go on untouched, so the parser still decodes them by
    // their own declaration.
    if (!xml.contains(text))
        return data;
    QString out;
    int last = 0;
    auto matches = text.globalMatch(xml);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(xml).mid(last, match.capturedStart(2) - last);
        // Shifts each whitespace character into the private use area: a space (0x20) becomes
        // 0xE020, a tab (0x09) becomes 0xE009. restoreWhitespace() subtracts the same offset.
        for (QChar c : match.capturedView(2))
            out += QChar(0xE000 + c.unicode());
        last = match.capturedEnd(2);
    }
    out += QStringView(xml).mid(last);
    return out.toUtf8();
}

// Undoes protectWhitespace(). Only the four codes it can produce are turned back; other private
// characters stay as they are.
QString restoreWhitespace(QString text)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if (u == 0xE020 || u == 0xE009 || u == 0xE00A || u == 0xE00D)
            c = QChar(u - 0xE000);
    }
    return text;
}

// A document's bytes as its part holds them: in UTF-8, whatever encoding
// the part was read in and its declaration names.
QByteArray serialized(const QDomDocument &document)
{
    // Groups 1 and 2 keep the text before the encoding's name and the kind of quote, so
    // encoding='ISO-8859-1' becomes encoding='UTF-8'. Text without an encoding in its declaration
    // is left alone.
    static const QRegularExpression declared(
        QStringLiteral("^(<\\?xml[^>]*\\sencoding=)([\"'])[^\"']*\\2"));
    // An indent of -1 makes Qt add no line breaks or spaces, which would otherwise become part of
    // the document's text.
    return restoreWhitespace(document.toString(-1))
        .replace(declared, QStringLiteral("\\1\\2UTF-8\\2"))
        .toUtf8();
}

// Keeps the trailing slash, so that a file name can be appended directly: "xl/workbook.xml" gives
// "xl/", and a part at the root gives "".
QString folderOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part; ""
// when it climbs above the package's root.
QString resolve(const QString &sourcePart, const QString &target)
{
    // A leading slash means the target counts from the package's root, so the source's folder
    // plays no role.
    const QString path =
        target.startsWith(QLatin1Char('/')) ? target.mid(1) : folderOf(sourcePart) + target;
    // Builds the path segment by segment. From xl/worksheets/sheet1.xml,
    // "../drawings/drawing1.xml" first collects xl and worksheets, drops worksheets at the "..",
    // and ends as xl/drawings/drawing1.xml.
    QStringList out;
    for (const QString &p : path.split(QLatin1Char('/'))) {
        if (p == QLatin1String("..")) {
            if (out.isEmpty())
                return QString();
            out.removeLast();
        } else if (p != QLatin1String(".")) {
            out << p;
        }
    }
    return out.join(QLatin1Char('/'));
}

// The part that a rels part holds the relationships of.
QString sourceOf(QString rels)
{
    // Reverses relsPart(): "xl/_rels/workbook.xml.rels" loses its folder and then the five
    // characters of ".rels", leaving "xl/workbook.xml". The package's own "_rels/.rels" gives "",
    // whose folder is the root.
    rels.remove(QStringLiteral("_rels/"));
    rels.chop(5);
    return rels;
}

// The form in which a target is stored, which resolve() reads back to the same part. For
// xl/workbook.xml the target xl/styles.xml becomes "styles.xml"; a target outside the source's
// folder is written from the root with a leading slash instead of with "..".
QString relative(const QString &sourcePart, const QString &target)
{
    const QString folder = folderOf(sourcePart);
    if (target.startsWith(folder))
        return target.mid(folder.size());
    return QLatin1Char('/') + target;
}

// Pairs of part name and content for a new workbook. The parts refer to each other: the r:id of
// the sheet must match an Id in the workbook's rels part, and the targets and the PartName values
// must name parts of this table.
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

const QString XlsxParts::workbookPart = QStringLiteral("xl/workbook.xml");

QString XlsxParts::open(const QString &path)
{
    // A new workbook only differs in where its bytes come from; its parts are then loaded and
    // checked like those of a file.
    if (path.isEmpty()) {
        for (const auto &part : newWorkbookParts)
            m_package.setPart(QLatin1String(part[0]), QByteArray(part[1]));
    } else {
        const QString error = m_package.read(path);
        if (!error.isEmpty())
            return error;
    }
    // An error in one of these parts is returned at once and does not go into m_failure, so the
    // caller has to check the result of open().
    for (const QString &part :
         {QStringLiteral("[Content_Types].xml"), workbookPart, relsPart(workbookPart)}) {
        QDomDocument parsed;
        const QString error = load(part, &parsed);
        if (!error.isEmpty())
            return error;
        m_documents.insert(part, parsed);
    }
    return QString();
}

// Turns a part's bytes into a document without keeping it: open() and parse() put it into
// m_documents, and only when the returned error is empty.
QString XlsxParts::load(const QString &part, QDomDocument *document)
{
    QString error;
    const QByteArray data = xml(part, &error);
    if (!error.isEmpty())
        return error;
    // The total only grows: removing a part gives nothing back, and a part that then fails to
    // parse has been counted too. Counting comes before parsing, so a part that breaks the limit
    // costs no document memory. Exactly 32 MiB still passes.
    m_parsedBytes += data.size();
    if (m_parsedBytes > maxParsedBytes)
        return QStringLiteral("%1 is too large to edit: the parts edited together may hold at "
                              "most %2 MiB of XML")
            .arg(part)
            .arg(maxParsedBytes >> 20);
    QString message;
    int line = 0;
    // Namespace processing is off (false), so element names keep their prefixes and xmlns
    // declarations can be read as ordinary attributes, as setProperty() does.
    if (!document->setContent(protectWhitespace(data), false, &message, &line))
        return part + QLatin1Char(' ') + XlsxXml::notWellFormed(line, message);
    if (!part.endsWith(QLatin1String(".rels")))
        return QString();
    // A target inside the package that climbs above it names no part.
    const QString source = sourceOf(part);
    // External targets, such as web addresses, are not paths in the package and are skipped. One
    // bad internal target refuses the whole rels part.
    for (const QDomElement &r :
         XlsxXml::children(document->documentElement(), QStringLiteral("Relationship"))) {
        const QString target = r.attribute(QStringLiteral("Target"));
        if (r.attribute(QStringLiteral("TargetMode")) != QLatin1String("External") &&
            resolve(source, target).isEmpty())
            return QStringLiteral("%1 points outside the package: %2").arg(part, target);
    }
    return QString();
}

// Writes the package out, or returns why it could not. An edit that got a null document has not
// done its work, so a remembered failure stops the save before anything is changed.
QString XlsxParts::save(const QString &path)
{
    if (!m_failure.isEmpty())
        return m_failure;
    // Goes through parsed documents only. Parts without one keep the bytes that the package
    // already holds.
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        // Values still held for a sheet are written by XlsxSheetCells along with the sheet's
        // document, so they need not be put into the document first. serialized() is passed along
        // to it to turn documents into bytes.
        const auto cells = m_cells.find(it.key());
        QByteArray data =
            cells == m_cells.end() ? serialized(it.value()) : cells->write(it.value(), serialized);
        // A document read without an XML declaration comes out without one, so it is added here.
        if (!data.startsWith("<?xml"))
            data.prepend("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
        m_package.setPart(it.key(), data);
    }
    return m_package.write(path);
}

// Asks both layers, because store() puts a document into m_documents without telling the package.
bool XlsxParts::contains(const QString &part) const
{
    return m_package.contains(part) || m_documents.contains(part);
}

// For a parsed part this goes through document(), which moves held cell values into the document,
// so asking for the bytes of a sheet ends their separate storage. `error` is written only on
// failure and has to be empty when passed in.
QByteArray XlsxParts::xml(const QString &part, QString *error)
{
    const QByteArray data =
        m_documents.contains(part) ? serialized(document(part)) : m_package.part(part);
    // Empty bytes count as a missing part.
    if (data.isEmpty()) {
        *error = QStringLiteral("the workbook is damaged: %1 is missing").arg(part);
        return QByteArray();
    }
    const QString refused = XlsxXml::prologError(data);
    if (!refused.isEmpty()) {
        *error = part + QLatin1Char(' ') + refused;
        return QByteArray();
    }
    return data;
}

// Meant for parts without a document, such as binary ones: for a parsed part, save() writes the
// document over the bytes given here.
void XlsxParts::setData(const QString &part, const QByteArray &data)
{
    m_package.setPart(part, data);
}

// The returned QDomDocument shares its nodes with the one in m_documents, which is why edits made
// through it reach save().
QDomDocument XlsxParts::parse(const QString &part)
{
    auto found = m_documents.find(part);
    if (found != m_documents.end())
        return *found;
    QDomDocument parsed;
    const QString error = load(part, &parsed);
    if (error.isEmpty())
        return *m_documents.insert(part, parsed);
    // Later failures do not replace the first. Since the null document is not kept, another call
    // for the same part tries to load it again.
    if (m_failure.isEmpty())
        m_failure = error;
    return QDomDocument();
}

// Use this before editing or reading the cells of a sheet, as parse() alone does not show the
// values still held.
QDomDocument XlsxParts::document(const QString &part)
{
    QDomDocument parsed = parse(part);
    const auto cells = m_cells.find(part);
    if (cells != m_cells.end()) {
        cells->putInto(parsed);
        // Once put in, the values must not stay in m_cells, or the next call or save() would apply
        // them again, over later edits.
        m_cells.erase(cells);
    }
    return parsed;
}

QDomDocument XlsxParts::addCells(const QString &part, const XlsxReference::Cell &start, int columns,
                                 const QStringList &values)
{
    // Calls parse() and not document(), which would merge the values of earlier calls and so end
    // the point of holding them.
    QDomDocument parsed = parse(part);
    // Values are held only for a part that has a document. save() finds them by going through
    // m_documents, so values without a document would not be written.
    if (!parsed.isNull())
        m_cells[part].add(start, columns, values);
    return parsed;
}

// Values still held for the part do not show in this document.
QDomDocument XlsxParts::parsed(const QString &part) const
{
    return m_documents.value(part);
}

// Replaces the part's document as a whole. Values held for the old one are dropped, not carried
// over.
void XlsxParts::store(const QString &part, const QDomDocument &document)
{
    m_cells.remove(part);
    m_documents.insert(part, document);
}

// Clears all layers, since a document left behind would be written back by save(). The content
// type and the relationships that name the part stay: callers drop them with removeOverride() and
// removeRelationship().
void XlsxParts::remove(const QString &part)
{
    m_cells.remove(part);
    m_documents.remove(part);
    m_package.removePart(part);
}

// `root` is the XML text of the root element with its namespace declarations, not just its name. A
// part of that name is replaced.
void XlsxParts::add(const QString &part, const QString &root, const QString &type)
{
    QDomDocument document;
    document.setContent(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + root,
        false);
    store(part, document);
    // The package gets empty bytes for the time being; save() sets the document's bytes over them.
    m_package.setPart(part, QByteArray());
    if (!type.isEmpty())
        addOverride(part, type);
}

// Gaps are filled: with sheet1 and sheet3 present, the result is sheet2. `pattern` needs a %1,
// since without it each round would try the same name.
QString XlsxParts::newName(const QString &pattern) const
{
    for (int n = 1;; ++n) {
        const QString name = pattern.arg(n);
        if (!contains(name))
            return name;
    }
}

void XlsxParts::addOverride(const QString &part, const QString &type)
{
    // A shared handle to the document parsed by open(), so the element appended below is saved
    // without a store().
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    QDomElement root = types.documentElement();
    for (const QDomElement &o : XlsxXml::children(root, QStringLiteral("Override"))) {
        // Part names are absolute in the content types but carry no leading slash elsewhere in
        // this class. An entry that exists keeps its type, even when `type` differs.
        if (o.attribute(QStringLiteral("PartName")) == QLatin1Char('/') + part)
            return;
    }
    QDomElement o = XlsxXml::make(types, root, QStringLiteral("Override"));
    o.setAttribute(QStringLiteral("PartName"), QLatin1Char('/') + part);
    o.setAttribute(QStringLiteral("ContentType"), type);
    root.appendChild(o);
}

void XlsxParts::removeOverride(const QString &part)
{
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    for (const QDomElement &o :
         XlsxXml::children(types.documentElement(), QStringLiteral("Override"))) {
        // There is no return after the first hit, so duplicate entries for the part go too.
        if (o.attribute(QStringLiteral("PartName")) == QLatin1Char('/') + part)
            types.documentElement().removeChild(o);
    }
}

void XlsxParts::addDefault(const QString &extension, const QString &type)
{
    QDomDocument types = document(QStringLiteral("[Content_Types].xml"));
    QDomElement root = types.documentElement();
    for (const QDomElement &d : XlsxXml::children(root, QStringLiteral("Default"))) {
        // Extensions are given without a dot and compared without case: an entry for PNG also
        // serves png.
        if (d.attribute(QStringLiteral("Extension")).compare(extension, Qt::CaseInsensitive) == 0)
            return;
    }
    QDomElement d = XlsxXml::make(types, root, QStringLiteral("Default"));
    d.setAttribute(QStringLiteral("Extension"), extension);
    d.setAttribute(QStringLiteral("ContentType"), type);
    // Goes in front of the first element, ahead of the Override entries.
    root.insertBefore(d, root.firstChildElement());
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". sourceOf() is the reverse and must be kept
// in step.
QString XlsxParts::relsPart(const QString &part)
{
    return folderOf(part) + QStringLiteral("_rels/") + QFileInfo(part).fileName() +
           QStringLiteral(".rels");
}

// `source` must be the part that `rels` belongs to, because relative targets are resolved against
// its folder. A target that climbs above the root comes back as "".
QVector<XlsxParts::Relationship> XlsxParts::relationships(const QDomDocument &rels,
                                                          const QString &source)
{
    QVector<Relationship> found;
    for (const QDomElement &r :
         XlsxXml::children(rels.documentElement(), QStringLiteral("Relationship")))
        found.append({r.attribute(QStringLiteral("Id")), r.attribute(QStringLiteral("Type")),
                      resolve(source, r.attribute(QStringLiteral("Target")))});
    return found;
}

QVector<XlsxParts::Relationship> XlsxParts::relationships(const QString &part)
{
    const QString rels = relsPart(part);
    // Having no rels part is normal. Asking document() for it would record a failure and so block
    // save().
    if (!contains(rels))
        return {};
    return relationships(document(rels), part);
}

// `target` is a part name counted from the package's root. An existing relationship to the same
// target is not looked for, so each call adds another.
QString XlsxParts::addRelationship(const QString &rels, const QString &type, const QString &target)
{
    if (!contains(rels))
        add(rels, QStringLiteral("<Relationships xmlns=\"%1\"/>").arg(XlsxXml::packageRelNs),
            QString());
    QDomDocument doc = document(rels);
    QDomElement root = doc.documentElement();
    QSet<QString> ids;
    for (const QDomElement &r : XlsxXml::children(root, QStringLiteral("Relationship")))
        ids.insert(r.attribute(QStringLiteral("Id")));
    // Takes the lowest free number: with rId1 and rId3 in use, the new id is rId2.
    int n = 1;
    while (ids.contains(QStringLiteral("rId%1").arg(n)))
        ++n;
    const QString id = QStringLiteral("rId%1").arg(n);
    QDomElement r = XlsxXml::make(doc, root, QStringLiteral("Relationship"));
    r.setAttribute(QStringLiteral("Id"), id);
    r.setAttribute(QStringLiteral("Type"), type);
    // For xl/_rels/workbook.xml.rels the source is xl/workbook.xml, so the target
    // xl/worksheets/sheet2.xml is stored as worksheets/sheet2.xml.
    r.setAttribute(QStringLiteral("Target"), relative(sourceOf(rels), target));
    root.appendChild(r);
    return id;
}

// The rels part has to exist: document() records a missing one as a failure, which makes save()
// refuse.
void XlsxParts::removeRelationship(const QString &rels, const QString &id)
{
    QDomDocument doc = document(rels);
    for (const QDomElement &r :
         XlsxXml::children(doc.documentElement(), QStringLiteral("Relationship"))) {
        if (r.attribute(QStringLiteral("Id")) == id)
            doc.documentElement().removeChild(r);
    }
}

// Returns an error text or "". A core part that cannot be parsed is reported through failure() and
// not through this result.
QString XlsxParts::setProperty(const QString &name, const QString &value)
{
    const QString part = QStringLiteral("docProps/core.xml");
    const QString cpNs =
        QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
    const QString dcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
    if (!contains(part)) {
        add(part,
            QStringLiteral("<cp:coreProperties xmlns:cp=\"%1\" xmlns:dc=\"%2\" "
                           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>")
                .arg(cpNs, dcNs),
            QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
        // Checked here because addRelationship() would create the missing part with this one
        // relationship in it, and nothing in it would lead to the workbook.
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
    // Compares names without their prefix, as files may bind the namespaces to other prefixes.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (XlsxXml::local(e) == name)
            field = e;
    }
    // A new field is created with the dc prefix, so a `name` not yet present must belong to that
    // namespace, as title, creator and description do.
    if (field.isNull()) {
        // The prefix may be bound to nothing at the root of a file made elsewhere; without the
        // declaration the new element would have an undefined prefix.
        if (!root.hasAttribute(QStringLiteral("xmlns:dc")))
            root.setAttribute(QStringLiteral("xmlns:dc"), dcNs);
        field = core.createElement(QStringLiteral("dc:") + name);
        root.appendChild(field);
    }
    XlsxXml::setText(field, value);
    return QString();
}

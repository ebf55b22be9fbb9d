/*
 * Manages the worksheets of a workbook: their names, order and parts, and what refers to them by
 * name or by index. list() joins the workbook's sheet entries with its relationships anew on every
 * call, so the other methods see an edit at once, but an index taken before an edit may be stale
 * after it. Indexes are zero-based positions among those entries, the same count localSheetId
 * uses. Operations that can fail return an empty string on success and a message otherwise.
 * m_current holds the selected sheet by name, so reordering leaves it alone while rename and
 * remove have to update it.
 */
#include "XlsxSheets.h"

#include "XlsxReference.h"
#include "XlsxXml.h"

#include <QRegularExpression>

QString XlsxSheets::open()
{
    const QVector<Sheet> all = list();
    if (all.isEmpty())
        return QStringLiteral("the workbook has no worksheet");
    // All sheets are checked before one is selected, so a failed open leaves m_current untouched.
    for (const Sheet &sheet : all) {
        if (!m_parts.contains(sheet.part))
            return QStringLiteral("the workbook is damaged: no part for sheet %1").arg(sheet.name);
    }
    m_current = all.first().name;
    return QString();
}

QVector<XlsxSheets::Sheet> XlsxSheets::list() const
{
    QVector<Sheet> found;
    // Sheet entries carry only a relationship id; this maps the id to the part's name. An id
    // without a relationship yields an empty part.
    QHash<QString, QString> targets;
    for (const XlsxParts::Relationship &r : XlsxParts::relationships(
             m_parts.parsed(XlsxParts::relsPart(XlsxParts::workbookPart)), XlsxParts::workbookPart))
        targets.insert(r.id, r.target);
    // The element kept in each entry is a handle into the workbook's DOM, not a copy, which is
    // what lets rename and remove edit through it.
    for (const QDomElement &sheet :
         XlsxXml::children(XlsxXml::child(m_parts.parsed(XlsxParts::workbookPart).documentElement(),
                                          QStringLiteral("sheets")),
                           QStringLiteral("sheet")))
        found.append({sheet.attribute(QStringLiteral("name")),
                      targets.value(XlsxXml::relationshipId(sheet)), sheet});
    return found;
}

QStringList XlsxSheets::names() const
{
    QStringList names;
    for (const Sheet &sheet : list())
        names << sheet.name;
    return names;
}

int XlsxSheets::index(const QString &name) const
{
    const QVector<Sheet> all = list();
    for (int i = 0; i < all.size(); ++i) {
        // Excel treats sheet names that differ only in case as the same, so lookups and the
        // duplicate check in validName do too.
        if (all.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString XlsxSheets::part(const QString &name) const
{
    const int found = index(name);
    // An empty result means there is no such sheet; copy depends on that to reject an unknown
    // origin.
    return found < 0 ? QString() : list().at(found).part;
}

QString XlsxSheets::validName(const QString &name, const QString &except) const
{
    static const QRegularExpression forbidden(QStringLiteral("[:\\\\/?*\\[\\]]"));
    if (name.trimmed().isEmpty())
        return QStringLiteral("a worksheet needs a name");
    if (name.size() > 31)
        return QStringLiteral("the worksheet name %1 is longer than 31 characters").arg(name);
    // An apostrophe is refused only at either end; inside a name it is allowed.
    if (name.contains(forbidden) || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("the worksheet name %1 holds a character Excel refuses").arg(name);
    // `except` is the sheet being renamed: it lets "data" become "Data", though index finds that
    // name taken.
    if (index(name) >= 0 && name.compare(except, Qt::CaseInsensitive) != 0)
        return QStringLiteral("there is already a worksheet %1").arg(name);
    return QString();
}

QString XlsxSheets::select(const QString &name)
{
    const int found = index(name);
    if (found < 0)
        return QStringLiteral("unknown worksheet %1").arg(name);
    // Stores the workbook's own spelling, not the caller's.
    m_current = list().at(found).name;
    return QString();
}

QString XlsxSheets::add(const QString &name)
{
    // Checked before anything is created, so a refused name leaves the package unchanged.
    const QString invalid = validName(name);
    if (!invalid.isEmpty())
        return invalid;
    const QString sheet = m_parts.newName(QStringLiteral("xl/worksheets/sheet%1.xml"));
    m_parts.add(sheet,
                QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\"><sheetData/></worksheet>")
                    .arg(XlsxXml::mainNs, XlsxXml::relNs),
                QStringLiteral(
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
    const QString id =
        m_parts.addRelationship(XlsxParts::relsPart(XlsxParts::workbookPart),
                                XlsxXml::relNs + QStringLiteral("/worksheet"), sheet);
    QDomDocument workbook = m_parts.document(XlsxParts::workbookPart);
    QDomElement entries = XlsxXml::child(workbook.documentElement(), QStringLiteral("sheets"));
    // A sheetId must be unique but says nothing about position, so the new one is the largest plus
    // one: with 1, 2 and 5 present it is 6.
    int sheetId = 0;
    for (const QDomElement &s : XlsxXml::children(entries, QStringLiteral("sheet")))
        sheetId = qMax(sheetId, s.attribute(QStringLiteral("sheetId")).toInt());
    QDomElement entry = XlsxXml::make(workbook, entries, QStringLiteral("sheet"));
    entry.setAttribute(QStringLiteral("name"), name);
    entry.setAttribute(QStringLiteral("sheetId"), sheetId + 1);
    entries.appendChild(entry);
    XlsxXml::setRelationshipId(workbook, entry, id);
    return QString();
}

QString XlsxSheets::copy(const QString &origin, const QString &target)
{
    const QString source = part(origin);
    if (source.isEmpty())
        return QStringLiteral("unknown worksheet %1").arg(origin);
    // Registers an empty sheet at the end of the workbook first; its content is replaced below.
    // The origin is resolved before this, so an unknown one adds nothing.
    const QString error = add(target);
    if (!error.isEmpty())
        return error;
    const QString made = part(target);
    // Assigning a QDomDocument shares its tree; without the deep clone the removals below would
    // strip the source sheet as well.
    QDomDocument copy = m_parts.document(source).cloneNode(true).toDocument();
    // Drawings, comments and tables belong to one sheet: the copy has none.
    QDomElement root = copy.documentElement();
    // These elements point to other parts through relationships that are not carried over, so
    // their ids would lead nowhere in the copy.
    for (const char *name :
         {"drawing", "legacyDrawing", "legacyDrawingHF", "tableParts", "picture"})
        for (const QDomElement &e : XlsxXml::children(root, QLatin1String(name)))
            root.removeChild(e);
    // Two sheets marked as selected would open as a group in Excel, where typing into one changes
    // both.
    for (const QDomElement &view : XlsxXml::children(
             XlsxXml::child(root, QStringLiteral("sheetViews")), QStringLiteral("sheetView")))
        view.toElement().removeAttribute(QStringLiteral("tabSelected"));
    m_parts.store(made, copy);
    // Hyperlinks keep their relationships.
    const QString sourceRels = XlsxParts::relsPart(source);
    if (m_parts.contains(sourceRels)) {
        QDomDocument rels = m_parts.document(sourceRels).cloneNode(true).toDocument();
        QDomElement relsRoot = rels.documentElement();
        // Ids stay as they were, so the hyperlink elements in the cloned sheet still find their
        // targets.
        for (const QDomElement &r : XlsxXml::children(relsRoot, QStringLiteral("Relationship"))) {
            if (!r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/hyperlink")))
                relsRoot.removeChild(r);
        }
        m_parts.store(XlsxParts::relsPart(made), rels);
    }
    return QString();
}

QString XlsxSheets::move(const QString &origin, const QString &positionText)
{
    const int from = index(origin);
    if (from < 0)
        return QStringLiteral("unknown worksheet %1").arg(origin);
    bool isNumber = false;
    const int position = positionText.trimmed().toInt(&isNumber);
    const int count = list().size();
    if (!isNumber || position < 1 || position > count)
        return QStringLiteral("position %1 is not between 1 and %2").arg(positionText).arg(count);
    // `to` is the final index, applied after the sheet has been taken out. Moving A of A B C D to
    // position 3 gives to = 2; the siblings are then B C D, so A goes before D: B C A D.
    const int to = position - 1;
    QDomDocument workbook = m_parts.document(XlsxParts::workbookPart);
    QDomElement entries = XlsxXml::child(workbook.documentElement(), QStringLiteral("sheets"));
    QList<QDomElement> siblings = XlsxXml::children(entries, QStringLiteral("sheet"));
    QDomElement moving = siblings.at(from);
    entries.removeChild(moving);
    siblings.removeAt(from);
    if (to < siblings.size())
        entries.insertBefore(moving, siblings.at(to));
    else
        entries.appendChild(moving);
    // Names local to a sheet follow it by index.
    for (QDomElement name : definedNames()) {
        // A name without this attribute belongs to the whole workbook and does not depend on sheet
        // order.
        if (!name.hasAttribute(QStringLiteral("localSheetId")))
            continue;
        int local = name.attribute(QStringLiteral("localSheetId")).toInt();
        // Sheets between the old and the new place shift by one towards the gap. Moving index 0 to
        // 2 turns 0 into 2, 1 into 0 and 2 into 1, while 3 stays.
        if (local == from)
            local = to;
        else if (from < local && local <= to)
            --local;
        else if (to <= local && local < from)
            ++local;
        name.setAttribute(QStringLiteral("localSheetId"), local);
    }
    return QString();
}

QList<QDomElement> XlsxSheets::definedNames()
{
    return XlsxXml::children(
        XlsxXml::child(m_parts.document(XlsxParts::workbookPart).documentElement(),
                       QStringLiteral("definedNames")),
        QStringLiteral("definedName"));
}

void XlsxSheets::rewriteFormulas(
    const std::function<QString(const QString &, const QString &)> &rewrite)
{
    // The callback gets the formula and the name of the sheet it stands on; the element is written
    // only when the text really changed.
    const auto rewriteText = [&](const QDomElement &element, const QString &host) {
        const QString text = element.text();
        const QString changed = rewrite(text, host);
        if (changed != text)
            XlsxXml::setText(element, changed);
    };
    for (const Sheet &sheet : list()) {
        for (const QDomElement &f :
             XlsxXml::descendants(m_parts.document(sheet.part), QStringLiteral("f")))
            rewriteText(f, sheet.name);
    }
    const QVector<Sheet> all = list();
    for (const QDomElement &name : definedNames()) {
        const int local =
            name.attribute(QStringLiteral("localSheetId"), QStringLiteral("-1")).toInt();
        // A workbook-wide name has no host sheet, so the callback receives an empty one; so does a
        // name whose index is out of range.
        rewriteText(name, local >= 0 && local < all.size() ? all.at(local).name : QString());
    }
}

QString XlsxSheets::rename(const QString &from, const QString &to)
{
    const int found = index(from);
    if (found < 0)
        return QStringLiteral("unknown worksheet %1").arg(from);
    const QString invalid = validName(to, from);
    if (!invalid.isEmpty())
        return invalid;
    // The caller may have typed another case, so the workbook's spelling is what gets replaced in
    // formulas and compared with m_current.
    const QString old = list().at(found).name;
    rewriteFormulas([&](const QString &formula, const QString &) {
        return XlsxReference::renamed(formula, old, to);
    });
    QDomElement element = list().at(found).element;
    element.setAttribute(QStringLiteral("name"), to);
    if (m_current.compare(old, Qt::CaseInsensitive) == 0)
        m_current = to;
    return QString();
}

QString XlsxSheets::remove(const QString &name)
{
    const int found = index(name);
    if (found < 0)
        return QStringLiteral("unknown worksheet %1").arg(name);
    const QVector<Sheet> all = list();
    if (all.size() == 1)
        return QStringLiteral("a workbook keeps at least one worksheet");
    // Keeps name, part and element at hand, since list() no longer returns this sheet once its
    // entry is gone.
    const Sheet sheet = all.at(found);
    QDomDocument workbook = m_parts.document(XlsxParts::workbookPart);
    QDomElement names = XlsxXml::child(workbook.documentElement(), QStringLiteral("definedNames"));
    for (QDomElement n : XlsxXml::children(names, QStringLiteral("definedName"))) {
        const int local = n.attribute(QStringLiteral("localSheetId"), QStringLiteral("-1")).toInt();
        // Drops names that are local to the sheet or mention it. Names local to later sheets move
        // down one: after removing index 1, a localSheetId of 2 becomes 1.
        if (local == found || XlsxReference::names(n.text(), sheet.name))
            names.removeChild(n);
        else if (local > found)
            n.setAttribute(QStringLiteral("localSheetId"), local - 1);
    }
    if (!names.isNull() && !names.hasChildNodes())
        workbook.documentElement().removeChild(names);
    const QString id = XlsxXml::relationshipId(sheet.element);
    QDomElement(sheet.element).parentNode().removeChild(sheet.element);
    // The relationship, the content type override, the part and its own relationships go together
    // with the entry, so nothing in the package still declares the removed sheet.
    m_parts.removeRelationship(XlsxParts::relsPart(XlsxParts::workbookPart), id);
    m_parts.removeOverride(sheet.part);
    for (const QString &part : {sheet.part, XlsxParts::relsPart(sheet.part)})
        m_parts.remove(part);
    for (QDomElement view :
         XlsxXml::children(XlsxXml::child(workbook.documentElement(), QStringLiteral("bookViews")),
                           QStringLiteral("workbookView"))) {
        // Both attributes are sheet indexes that may now be off by one or past the end; without
        // them the first sheet is the default.
        view.removeAttribute(QStringLiteral("activeTab"));
        view.removeAttribute(QStringLiteral("firstSheet"));
    }
    // Needs the entry already removed, so that first() is a remaining sheet; the check for a
    // single sheet above guarantees there is one.
    if (m_current.compare(sheet.name, Qt::CaseInsensitive) == 0)
        m_current = list().first().name;
    return QString();
}

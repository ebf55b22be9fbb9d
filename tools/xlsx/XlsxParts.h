#pragma once

#include "XlsxPackage.h"
#include "XlsxSheetCells.h"

#include <QDomDocument>
#include <QHash>
#include <QVector>

// A workbook's package as XML documents. A part is parsed when first used
// and changed in place; only parsed parts are written back, so that what no
// edit touched keeps its bytes. The package's content types, relationships
// and core properties are kept here too.
class XlsxParts
{
public:
    // A parsed document takes about fifty times the memory of its text: the
    // parts one run parses together hold at most this much XML, so that no
    // workbook can take the machine's memory (32 MiB, about 1.6 GB parsed).
    static constexpr qint64 maxParsedBytes = qint64(32) << 20;

    // The main part, which lists the sheets.
    static const QString workbookPart;

    struct Relationship
    {
        QString id;
        QString type;
        QString target; // the part it points to, resolved against its source
    };

    // Reads `path` (an empty path starts a new workbook of one sheet) and
    // parses the parts that every edit needs.
    QString open(const QString &path);
    // Refused with failure() when there is one.
    QString save(const QString &path);
    // Why a part that an edit needed could not be parsed (the first such),
    // "" when none could not.
    QString failure() const { return m_failure; }

    bool contains(const QString &part) const;
    // A part's bytes with the changes made to it, for an XML parser: ""
    // and why into `error` when the part is missing or refused before
    // parsing.
    QByteArray xml(const QString &part, QString *error);
    void setData(const QString &part, const QByteArray &data);

    // A part's document, parsed on first use, with the values that
    // addCells() holds for it put in. A missing or broken part gives a null
    // document that is never kept, and sets failure().
    QDomDocument document(const QString &part);
    // Values for cells of the sheet `part`, as XlsxSheetCells::add takes
    // them, held apart from its document until an edit needs them there.
    // The sheet's document without them, parsed as document() parses it.
    QDomDocument addCells(const QString &part, const XlsxReference::Cell &start, int columns,
                          const QStringList &values);
    // A part's document when it was parsed already, else a null one: for
    // readers that must change nothing.
    QDomDocument parsed(const QString &part) const;
    void store(const QString &part, const QDomDocument &document);
    void remove(const QString &part);
    // A new part holding an empty `root` element; `type` (when given) goes
    // into the content types.
    void add(const QString &part, const QString &root, const QString &type);
    // `pattern` with the first number that names no part yet.
    QString newName(const QString &pattern) const;

    void addOverride(const QString &part, const QString &type);
    void removeOverride(const QString &part);
    void addDefault(const QString &extension, const QString &type);

    static QString relsPart(const QString &part);
    // The relationships that `rels`, the rels part of `source`, holds.
    static QVector<Relationship> relationships(const QDomDocument &rels, const QString &source);
    // The relationships of `part` (none without a rels part); its rels part
    // is parsed as document() does.
    QVector<Relationship> relationships(const QString &part);
    // A relationship with a free id in `rels`, made when missing; the id.
    QString addRelationship(const QString &rels, const QString &type, const QString &target);
    void removeRelationship(const QString &rels, const QString &id);

    // A core property of the package (title, creator, description).
    QString setProperty(const QString &name, const QString &value);

private:
    QString load(const QString &part, QDomDocument *document);
    // The part's document as it stands, parsed on first use.
    QDomDocument parse(const QString &part);

    XlsxPackage m_package;
    QHash<QString, QDomDocument> m_documents;
    QHash<QString, XlsxSheetCells> m_cells;
    QString m_failure;
    // The XML text parsed into documents so far.
    qint64 m_parsedBytes = 0;
};

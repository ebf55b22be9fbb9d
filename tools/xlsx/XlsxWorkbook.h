#pragma once

#include "XlsxPackage.h"
#include "XlsxReference.h"

#include <QDomDocument>
#include <QHash>
#include <QStringList>

// A workbook being edited: its parts as XML documents, changed in place, so
// that everything an edit does not touch stays as it was. Every operation
// returns "" or why it cannot be done.
class XlsxWorkbook
{
public:
    // Reads `path`; an empty path starts a new workbook of one sheet.
    QString open(const QString &path);
    QString save(const QString &path);

    QStringList sheetNames() const;
    QString selectSheet(const QString &name);
    QString currentSheet() const { return m_current; }

    QString setProperty(const QString &name, const QString &value);
    QString addSheet(const QString &name);
    QString copySheet(const QString &origin, const QString &target);
    QString moveSheet(const QString &origin, const QString &position);
    QString renameSheet(const QString &from, const QString &to);
    QString removeSheet(const QString &name);

    // Rows (1-based) or columns (letters or 1-based numbers) inserted at
    // or removed from `origin`, everything below or to the right moving
    // along.
    QString moveLines(bool rows, const QString &origin, const QString &count, bool insert);
    // `count` copies of the block from `start` to `end`, right after it.
    QString copyLines(bool rows, const QString &start, const QString &end, const QString &count);

    // Values from `cell` on, `columns` to a row: numbers as numbers, "NA" as
    // an empty cell, anything else as text. Cells keep their style.
    QString setCells(const QString &cell, int columns, const QStringList &values);
    QString setNamed(const QString &name, int columns, const QStringList &values);
    QString merge(const QString &start, const QString &end, bool merged);
    QString insertImage(const QString &path, const QString &cell);

    // A cell's value as text (numbers in their shortest exact form), or a
    // range as its column count and values, commas in values written out.
    QString cells(const QString &reference, QString *error);

private:
    struct Sheet
    {
        QString name;
        QString part;
        QDomElement element;
    };
    QString load(const QString &part, QDomDocument *document) const;
    void store(const QString &part, const QDomDocument &document);
    QDomDocument &document(const QString &part);
    QVector<Sheet> sheets() const;
    int sheetIndex(const QString &name) const;
    QString sheetPart(const QString &name) const;
    QString relsPart(const QString &part) const;
    QString validName(const QString &name, const QString &except = QString()) const;
    // A new part of the package holding an empty `root` element; `type`
    // (when given) goes into the content types.
    void addPart(const QString &part, const QString &root, const QString &type);
    void addOverride(const QString &part, const QString &type);
    void addDefault(const QString &extension, const QString &type);
    QString addRelationship(const QString &relsPart, const QString &type, const QString &target);
    QString newPartName(const QString &pattern) const;

    QDomElement row(const QString &part, int number, bool create);
    QDomElement cellElement(const QString &part, const XlsxReference::Cell &cell, bool create);
    // The cell of `row`, made in its place when `create`.
    QDomElement cellIn(QDomDocument &document, QDomElement row, const XlsxReference::Cell &cell,
                       bool create);
    QString moveLines(bool rows, int at, int count, bool insert);
    void rewriteFormulas(
        const std::function<QString(const QString &formula, const QString &host)> &rewrite);
    QStringList sharedStrings();

    XlsxPackage m_package;
    QHash<QString, QDomDocument> m_documents;
    QString m_current;
    QStringList m_sharedStrings;
    bool m_sharedStringsRead = false;
};

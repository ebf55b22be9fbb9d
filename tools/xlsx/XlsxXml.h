#pragma once

#include <QDomDocument>
#include <QList>
#include <QString>

// What the parts of a workbook are read and changed with. Parts are read
// without namespace processing, so that every namespace declaration, and the
// prefixes that mc:Ignorable names, stay as written: elements are found by
// their names without prefix, and new ones take the prefix of their parent.
class XlsxXml
{
public:
    static const QString mainNs;
    static const QString relNs;
    static const QString packageRelNs;
    static const QString drawingNs;
    static const QString dmlNs;

    // The name of an element without its prefix.
    static QString local(const QDomNode &node);
    static QList<QDomElement> children(const QDomNode &parent, const QString &name);
    static QDomElement child(const QDomNode &parent, const QString &name);
    static QList<QDomElement> descendants(const QDomNode &node, const QString &name);
    // A new element with the prefix of `parent`.
    static QDomElement make(QDomDocument &document, const QDomElement &parent, const QString &name);
    // Everything inside `element` replaced by `text`.
    static void setText(QDomElement element, const QString &text);

    // The relationship id of an element (r:id, whatever the prefix).
    static QString relationshipId(const QDomElement &element);
    static void setRelationshipId(QDomDocument &document, QDomElement element, const QString &id);

    // The child `name` of a worksheet, made in its place when missing.
    static QDomElement worksheetChild(QDomDocument &document, const QString &name);

    // Why a part is refused before it is parsed, "" when it is not: it
    // declares a document type (workbook parts never do; its entities could
    // expand without bound), or it starts with no XML. The part is decoded
    // as the XML declaration or byte order mark says, so that a UTF-16 part
    // is read for what it holds.
    static QString prologError(const QByteArray &data);
    // What a parser's complaint says in an error.
    static QString notWellFormed(qint64 line, const QString &message);
};

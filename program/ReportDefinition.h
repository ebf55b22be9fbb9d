#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

struct ReportElement
{
    qint16 position = 0;
    qint32 type = 0;
    QVariantMap data;
};

// A parsed ".prep" file.
struct ReportDefinition
{
    enum ElementType : qint32 { Title = 0, Text, Image, Table, Equation, NewPage, VSpace };
    enum Template { StandardTemplate = 0, CustomTemplate = 1 };
    enum TitleTemplate { StandardTitle = 0, TwoPagesTitle = 1, CustomTitle = 2, CompanyTitle = 3 };

    QJsonObject root;
    QVariantMap properties;
    QVariantMap title;
    QVector<ReportElement> elements;

    static ReportDefinition parse(const QByteArray &bytes);
    // Type code of an element type word; unknown words give Title.
    static ElementType elementType(const QString &text);

    // Root-level options, read on demand.
    Template templateKind() const;
    TitleTemplate titleTemplate() const;
    // True when "toc" is missing; false when it is present but not a boolean.
    bool toc() const;
    QString filename() const;
    bool filenameIsExpression() const;

    // The files a report step writes, by their suffixes: always "pdf", and
    // "docx" or "html" beside it when asked for.
    struct Formats
    {
        QStringList names;
        // Why the names asked for cannot be used; "" when they can.
        QString problem;
    };
    static const QStringList formatNames; // "pdf", "docx", "html"
    // The formats named in `names`, which must all be known.
    static Formats formatsOf(const QStringList &names);
    // The "formats" list; without one, the PDF alone.
    Formats formats() const;
};

/*
 * Turns the JSON of a report into a ReportDefinition and answers questions about its options.
 * parse() fills the properties, title and elements once and keeps the root object, from which the
 * other methods read their option at each call. Missing options fall back to defaults; when the
 * formats asked for cannot be used, Formats::problem carries the message.
 */
#include "ReportDefinition.h"

#include "JsonRead.h"

#include <QObject>

ReportDefinition ReportDefinition::parse(const QByteArray &bytes)
{
    ReportDefinition report;
    report.root = JsonRead::document(bytes);
    report.properties = JsonRead::variantMap(report.root, QStringLiteral("properties"));
    report.title = JsonRead::variantMap(report.root, QStringLiteral("title"));
    JsonRead::forEachObject(
        report.root, QStringLiteral("elements"), [&](const QJsonObject &element) {
            // The position is narrowed to 16 bits. Elements stay in file order; nothing here sorts
            // them by position.
            report.elements.append({qint16(JsonRead::integer(element, QStringLiteral("position"))),
                                    elementType(JsonRead::text(element, QStringLiteral("type"))),
                                    JsonRead::variantMap(element, QStringLiteral("data"))});
        });
    return report;
}

ReportDefinition::ElementType ReportDefinition::elementType(const QString &text)
{
    // The words stand in the order of ElementType, because the index of a word is its code:
    // "table" is at 3, which is Table. A new type needs the same place in both.
    static const char *const words[] = {"title",    "text",    "image", "table",
                                        "equation", "newpage", "vspace"};
    return ElementType(JsonRead::code(text, words, Title));
}

ReportDefinition::Template ReportDefinition::templateKind() const
{
    return JsonRead::text(root, QStringLiteral("template")) == QLatin1String("custom")
               ? CustomTemplate
               : StandardTemplate;
}

ReportDefinition::TitleTemplate ReportDefinition::titleTemplate() const
{
    const QString kind = JsonRead::text(root, QStringLiteral("templateTitle"));
    if (kind == QLatin1String("twopages"))
        return TwoPagesTitle;
    if (kind == QLatin1String("custom"))
        return CustomTitle;
    if (kind == QLatin1String("company"))
        return CompanyTitle;
    return StandardTitle;
}

bool ReportDefinition::toc() const
{
    // Undefined means the key is absent. A null counts as present, so "toc": null gives false.
    const QJsonValue value = root.value(QStringLiteral("toc"));
    if (value.isUndefined())
        return true;
    return value.isBool() && value.toBool();
}

QString ReportDefinition::filename() const
{
    return JsonRead::text(root, QStringLiteral("filename"));
}

bool ReportDefinition::filenameIsExpression() const
{
    const QJsonValue value = root.value(QStringLiteral("filenameExpr"));
    return value.isBool() && value.toBool();
}

const QStringList ReportDefinition::formatNames{QStringLiteral("pdf"), QStringLiteral("docx"),
                                                QStringLiteral("html")};

ReportDefinition::Formats ReportDefinition::formatsOf(const QStringList &names)
{
    // PDF is there from the start, so naming it adds nothing. For docx, odt, docx the names become
    // pdf, docx and the problem mentions odt.
    Formats formats{{QStringLiteral("pdf")}, QString()};
    QStringList unknown;
    for (const QString &name : names) {
        if (!formatNames.contains(name))
            unknown << QLatin1Char('"') + name + QLatin1Char('"');
        else if (!formats.names.contains(name))
            formats.names << name;
    }
    if (!unknown.isEmpty())
        formats.problem =
            QObject::tr("Unknown report formats %1: the formats are %2.")
                .arg(unknown.join(QStringLiteral(", ")), formatNames.join(QStringLiteral(", ")));
    return formats;
}

ReportDefinition::Formats ReportDefinition::formats() const
{
    const QJsonValue value = root.value(QStringLiteral("formats"));
    if (value.isUndefined())
        return formatsOf({});
    // A value that is no array gives an empty list to the loop, with texts already false. One
    // entry that is no text refuses the whole list; an empty list passes and leaves the PDF alone.
    QStringList names;
    bool texts = value.isArray();
    for (const QJsonValue &name : value.toArray()) {
        texts = texts && name.isString();
        names << name.toString();
    }
    if (!texts)
        return {{QStringLiteral("pdf")},
                QObject::tr("\"formats\" is a list of format names, such as [\"pdf\", "
                            "\"docx\", \"html\"].")};
    return formatsOf(names);
}

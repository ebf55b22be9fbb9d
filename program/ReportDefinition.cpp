#include "ReportDefinition.h"

#include "JsonRead.h"

ReportDefinition ReportDefinition::parse(const QByteArray &bytes)
{
    ReportDefinition report;
    report.root = JsonRead::document(bytes);
    report.properties = JsonRead::variantMap(report.root, QStringLiteral("properties"));
    report.title = JsonRead::variantMap(report.root, QStringLiteral("title"));
    JsonRead::forEachObject(
        report.root, QStringLiteral("elements"), [&](const QJsonObject &element) {
            report.elements.append({qint16(JsonRead::integer(element, QStringLiteral("position"))),
                                    elementType(JsonRead::text(element, QStringLiteral("type"))),
                                    JsonRead::variantMap(element, QStringLiteral("data"))});
        });
    return report;
}

ReportDefinition::ElementType ReportDefinition::elementType(const QString &text)
{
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

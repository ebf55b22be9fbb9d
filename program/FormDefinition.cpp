/*
 * Turns the bytes of a form into a list of widget records in file order, keeping the whole root
 * object beside them. Bytes that are not a JSON object give a form without widgets.
 */
#include "FormDefinition.h"

#include "JsonRead.h"

FormDefinition FormDefinition::parse(const QByteArray &bytes)
{
    FormDefinition form;
    form.root = JsonRead::document(bytes);
    JsonRead::forEachObject(form.root, QStringLiteral("widgets"), [&](const QJsonObject &widget) {
        form.widgets.append({JsonRead::text(widget, QStringLiteral("id")),
                             // Positions keep their low 16 bits.
                             qint16(JsonRead::integer(widget, QStringLiteral("position"))),
                             widgetType(JsonRead::text(widget, QStringLiteral("type"))),
                             JsonRead::variantMap(widget, QStringLiteral("data"))});
    });
    return form;
}

FormDefinition::WidgetType FormDefinition::widgetType(const QString &text)
{
    // The index of a word is its type code, so this list must keep the order of WidgetType:
    // "slider" is at index 9, which is Slider. The comparison is exact, so "Slider" falls back to
    // Title.
    static const char *const words[] = {
        "title",         "label",       "image",  "text", "textarea", "numeric",  "float",
        "doublenumeric", "doublefloat", "slider", "file", "folder",   "combobox", "radio",
        "select",        "checkbox",    "button", "date", "grid"};
    return WidgetType(JsonRead::code(text, words, Title));
}

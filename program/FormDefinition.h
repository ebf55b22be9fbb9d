#pragma once

#include <QJsonObject>
#include <QVariantMap>
#include <QVector>

struct WidgetDefinition
{
    QString id;
    qint16 position = 0;
    qint32 type = 0;
    QVariantMap data;
};

// A parsed ".pgui" file.
struct FormDefinition
{
    enum WidgetType : qint32 {
        Title = 0,
        Label,
        Image,
        Text,
        TextArea,
        Numeric,
        Float,
        DoubleNumeric,
        DoubleFloat,
        Slider,
        File,
        Folder,
        ComboBox,
        Radio,
        Select,
        CheckBox,
        Button,
        Date,
        Grid
    };

    QJsonObject root;
    QVector<WidgetDefinition> widgets;

    static FormDefinition parse(const QByteArray &bytes);
    // Type code of a widget type word; unknown words give Title.
    static WidgetType widgetType(const QString &text);
};

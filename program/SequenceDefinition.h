#pragma once

#include <QJsonObject>
#include <QVariantMap>
#include <QVector>

enum StepType : qint32 {
    StepStart = 0,
    StepGui = 1,
    StepScript = 2,
    StepReport = 3,
    StepCondition = 4,
    StepSequence = 5,
    StepEnd = 6,
    StepUnknown = -1
};

struct StepDefinition
{
    QString id;
    QString name;
    qint32 type = StepUnknown;
    QString nextStep;
    float x = 0;
    float y = 0;
    QVariantMap data;

    // A text entry of "data" ("file", "r", "nextStepOnFalse"), "" when absent.
    QString dataText(const QString &key) const { return data.value(key).toString(); }
};

// A parsed ".pseq" file.
struct SequenceDefinition
{
    QJsonObject root;
    QVector<StepDefinition> steps;

    static SequenceDefinition parse(const QByteArray &bytes);
    static StepType stepType(const QString &text);

    // The "id" of the start step.
    QString start() const;
    // The first step in file order with this id, or null.
    const StepDefinition *step(const QString &id) const;
};

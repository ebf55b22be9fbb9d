/*
 * Reads a sequence of steps from JSON and finds single steps in it by id. parse() keeps the root
 * for start() and copies each step into a StepDefinition, in file order.
 */
#include "SequenceDefinition.h"

#include "JsonRead.h"

SequenceDefinition SequenceDefinition::parse(const QByteArray &bytes)
{
    SequenceDefinition sequence;
    sequence.root = JsonRead::document(bytes);
    JsonRead::forEachObject(sequence.root, QStringLiteral("steps"), [&](const QJsonObject &step) {
        sequence.steps.append({JsonRead::text(step, QStringLiteral("id")),
                               JsonRead::text(step, QStringLiteral("name")),
                               stepType(JsonRead::text(step, QStringLiteral("type"))),
                               JsonRead::text(step, QStringLiteral("nextStep")),
                               float(JsonRead::number(step, QStringLiteral("x"))),
                               float(JsonRead::number(step, QStringLiteral("y"))),
                               JsonRead::variantMap(step, QStringLiteral("data"))});
    });
    return sequence;
}

StepType SequenceDefinition::stepType(const QString &text)
{
    // In the order of the StepType values from 0, since the index becomes the type; other words
    // give StepUnknown, which is -1.
    static const char *const words[] = {"start",     "gui",      "rscript", "report",
                                        "condition", "sequence", "end"};
    return StepType(JsonRead::code(text, words, StepUnknown));
}

QString SequenceDefinition::start() const
{
    return JsonRead::text(root, QStringLiteral("start"));
}

const StepDefinition *SequenceDefinition::step(const QString &id) const
{
    // The pointer returned leads into steps, so it holds only while the definition exists and that
    // vector is unchanged.
    for (const StepDefinition &step : steps) {
        if (step.id == id)
            return &step;
    }
    return nullptr;
}

/*
 * Reads one visit's answers out of a JSON object and, the other way, builds such an object from
 * collected visits. json() writes the shape that visit() reads: a lone object stands for one
 * visit, an array for a list of them.
 */
#include "AnswersFile.h"

QJsonValue AnswersFile::visit(const QJsonObject &answers, const QString &form, int index,
                              QString *error)
{
    const QJsonValue entry = answers.value(form);
    const QJsonArray visits = entry.isArray() ? entry.toArray() : QJsonArray{entry};
    // An absent form also makes a list of one above, so the size check alone would miss it at
    // index 0.
    if (entry.isUndefined() || index >= visits.size()) {
        *error = QStringLiteral("No answers for form %1 (visit %2).").arg(form).arg(index + 1);
        return QJsonValue(QJsonValue::Undefined);
    }
    const QJsonValue visit = visits.at(index);
    if (!visit.isObject() && !visit.isArray()) {
        *error = QStringLiteral("The answers for form %1 (visit %2) are neither values by "
                                "widget nor a list of actions.")
                     .arg(form)
                     .arg(index + 1);
        return QJsonValue(QJsonValue::Undefined);
    }
    return visit;
}

void AnswersFile::add(const QString &form, const QJsonValue &visit)
{
    // The first visit of a form creates its array.
    m_visits[form].append(visit);
}

QJsonObject AnswersFile::json() const
{
    QJsonObject answers;
    for (auto it = m_visits.cbegin(); it != m_visits.cend(); ++it) {
        // One visit of values stands alone; actions stay in a list of visits,
        // where they cannot pass for visits themselves.
        const bool alone = it->size() == 1 && it->first().isObject();
        answers.insert(it.key(), alone ? it->first() : QJsonValue(*it));
    }
    return answers;
}

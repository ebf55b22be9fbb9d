#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

// The answers of unattended runs, by form file: one visit (a JSON object),
// or an array of visits in the order of the visits. A visit is either the
// values by widget id or an array of actions (see SequenceGui::replay), so
// a form visited once with actions is written [[...]].
class AnswersFile
{
public:
    // Visit `index` (from 0) of `form` in `answers`; an undefined value and
    // why, when the answers hold none.
    static QJsonValue visit(const QJsonObject &answers, const QString &form, int index,
                            QString *error);

    // Collects visits as they end, to be written as an answers file.
    void add(const QString &form, const QJsonValue &visit);
    QJsonObject json() const;

private:
    QMap<QString, QJsonArray> m_visits;
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The line on which each value of a JSON text stands, which QJsonDocument
// does not keep. A value is named by its path: member names and array
// indexes (from 0) joined by "/", as "widgets/2/data/condition". A member
// stands on the line of its name, an array element where it begins.
class JsonLines
{
public:
    // `bytes` should be valid JSON; a scan of anything else stops where the
    // text goes wrong and keeps the lines found before.
    explicit JsonLines(const QByteArray &bytes);

    // From 1; 0 when the text has no value at `path`.
    int line(const QString &path) const { return m_lines.value(path); }

private:
    QHash<QString, int> m_lines;
};

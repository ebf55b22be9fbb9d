#pragma once

#include <QString>
#include <QVector>

class QSettings;

// The shared XML configuration file: a root "Config" holding "ConfigEntry"
// elements (at any depth) with "key" and "value" attributes.
class ConfigFile
{
public:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Result
    {
        bool wellFormed = false; // a readable, well-formed XML document
        bool rooted = false;     // whose root element is "Config"
        QVector<Entry> entries;  // in document order, only when rooted
    };

    // Configuration files are small; anything larger is not read at all.
    static constexpr qint64 largestFile = 4 << 20;

    static Result read(const QString &path);
    static Result parse(const QByteArray &document);
    // Writes the entries ORVO knows into `settings`: the R and texify paths,
    // the proxy switches (by the truth test), address, port and login, and
    // the proxy password through the secret store. Others are left alone.
    static void apply(const QVector<Entry> &entries, QSettings &settings);
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Writes program packages. Output is deterministic: entries in the order
// given (packFolder sorts them), one fixed timestamp, fixed permissions.
class PackageWriter
{
public:
    struct Entry
    {
        QString name;
        QByteArray data;
        bool symbolicLink = false; // data is the link target
        bool stored = false;       // no compression
    };

    static bool write(const QString &packagePath, const QVector<Entry> &entries,
                      QString *error = nullptr);
    // Packs every file below `folder` (which must hold "manifest.json"),
    // sorted by entry name.
    static bool packFolder(const QString &folder, const QString &packagePath,
                           QString *error = nullptr);
    // The entry names of a package in archive order.
    static bool list(const QString &packagePath, QStringList *names, QString *error = nullptr);
};

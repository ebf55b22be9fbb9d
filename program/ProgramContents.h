#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

// A program as a whole, from its package or from the folder it is packed
// from: every entry name, the step files' bytes, and the folder where its
// payload files lie.
struct ProgramContents
{
    QStringList entryNames;
    std::map<QString, QByteArray> stepFiles;
    QString payloadFolder;

    // The files below `folder` as entry names ("/" between levels), hidden
    // ones included, sorted: what a package made of the folder holds.
    static QStringList folderEntryNames(const QString &folder);
    // The folder's files; false (with `error`) when one cannot be read.
    static bool readFolder(const QString &folder, ProgramContents *contents, QString *error);
    // The package's entries, with its payload unpacked into `unpackFolder`.
    static bool readPackage(const QString &path, const QString &unpackFolder,
                            ProgramContents *contents, QString *error);

    // Copies the payload files into `folder` (the program folder), replacing
    // what is there; false (with `error`) when one cannot be copied.
    bool copyPayloadTo(const QString &folder, QString *error) const;

    bool hasEntry(const QString &name) const { return entryNames.contains(name); }
    // The payload entries that are R scripts (".R" or ".r").
    QStringList rScripts() const;
    // Where a payload entry lies on disk.
    QString payloadFile(const QString &entryName) const;
    // A payload file's text, "" when it cannot be read.
    QString payloadText(const QString &entryName) const;
};

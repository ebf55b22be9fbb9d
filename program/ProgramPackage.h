#pragma once

#include "FormDefinition.h"
#include "Manifest.h"
#include "ReportDefinition.h"
#include "SequenceDefinition.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QIODevice;
class QuaZip;
struct ProgramContents;

// An opened program package: a zip archive whose step files ("manifest.json",
// ".pseq", ".ppro", ".pgui", ".prep") are held in memory and whose other
// entries (the payload) are extracted into the program folder.
class ProgramPackage
{
public:
    // What one package may unpack, counting the bytes actually decompressed,
    // never what the entry headers claim.
    struct Limits
    {
        qint64 stepFile; // one step file, held in memory
        qint64 entry;    // one payload file
        qint64 total;    // everything read from the package
    };
    static constexpr Limits defaultLimits{16LL << 20, 1LL << 30, 4LL << 30};

    explicit ProgramPackage(const Limits &limits = defaultLimits);
    ~ProgramPackage();
    ProgramPackage(const ProgramPackage &) = delete;
    ProgramPackage &operator=(const ProgramPackage &) = delete;

    static bool isStepFile(const QString &entryName);
    // The path below the program folder that a payload entry is written to,
    // with "\" read as a folder separator; empty for names that are absolute,
    // name a drive, climb out with "..", hold a NUL character, or name a folder.
    static QString payloadPath(const QString &entryName);

    // Opens the archive and reads its entry names and step files. A file that
    // is not a readable zip leaves no entries. False also when the package is
    // damaged or over a limit; errorString() then says why.
    bool open(const QString &path);
    // The same, from a device that outlives the package (a package in
    // memory, for one).
    bool open(QIODevice *device);
    // Holds the step files of a program read from its folder. There is no
    // archive: the payload is where the folder has it.
    void openContents(const ProgramContents &contents);
    // Told the payload bytes written so far and those the package declares
    // (only a guide: headers may lie); returns false to stop.
    using Progress = std::function<bool(qint64 written, qint64 declared)>;
    // The payload's size as its entry headers declare it.
    qint64 declaredPayloadSize() const;
    // Writes every payload entry below `folder`. Entries that cannot be
    // written are skipped; false (with errorString()) when the package is
    // damaged or over a limit, or `progress` stopped it.
    bool extractTo(const QString &folder, const Progress &progress = Progress());
    // Closes the archive; the step files stay in memory.
    void closeArchive();
    // Forgets everything and closes the archive.
    void clear();

    QString errorString() const { return m_error; }
    const QStringList &entryNames() const { return m_entryNames; }
    const std::map<QString, QByteArray> &stepFiles() const { return m_stepFiles; }
    // What is wrong with a step file, for a message: "<name>: " and that it
    // is not in the package, or its JSON problem. Empty when it reads well.
    QString stepFileProblem(const QString &entryName) const;

    std::optional<Manifest> manifest() const;
    std::optional<SequenceDefinition> sequence(const QString &entryName) const;
    // Empty definitions when the package has no such step file.
    FormDefinition form(const QString &entryName) const;
    ReportDefinition report(const QString &entryName) const;

private:
    bool open(std::unique_ptr<QuaZip> archive);
    bool readStepFiles();
    // Sets the error for an entry that is damaged or over a limit.
    bool fail(const QString &entryName, bool tooLarge);

    Limits m_limits;
    std::unique_ptr<QuaZip> m_archive;
    QStringList m_entryNames;
    std::map<QString, QByteArray> m_stepFiles;
    qint64 m_bytesRead = 0;
    QString m_error;
};

// The manifest of the package at `path`, read on its own; empty when the file
// is no package or has no "manifest.json".
Manifest readPackageManifest(const QString &path);

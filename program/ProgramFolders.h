#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Where an opened program lives on disk: its program folder below the
// temporary root (removed when it closes) and its output folder below the
// user's output folder (kept).
class ProgramFolders
{
public:
    // "<temporary folder>/orvo".
    static QString temporaryRoot(const QString &systemTemporaryFolder);
    // The package file's complete base name ("survey.2016" for
    // "survey.2016.kel"). Names that would not make a folder of their own
    // ("", ".", "..") give "program".
    static QString folderName(const QString &packagePath);
    // A program folder of this process's own below the temporary root: the
    // folder name, "-" and a random suffix, held by the lock file beside it
    // (the folder's path and ".lock") as long as `lock` lives. Empty when no
    // folder could be made.
    struct Lease
    {
        QString folder;
        std::unique_ptr<QLockFile> lock;
    };
    static Lease createProgramFolder(const QString &temporaryRoot, const QString &packagePath);
    // Removes program folders below the temporary root that no running
    // process holds (their ORVO ended without closing them).
    static void removeLeftovers(const QString &temporaryRoot);

    static QString programOutputFolder(const QString &outputFolder, const QString &packagePath);
    // Makes the program output folder, and the output folder above it when
    // needed. False when it cannot be made.
    static bool createProgramOutputFolder(const QString &outputFolder, const QString &packagePath);
};

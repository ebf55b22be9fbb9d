#pragma once

#include <QString>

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
    static QString programFolder(const QString &temporaryRoot, const QString &packagePath);
    static QString programOutputFolder(const QString &outputFolder, const QString &packagePath);
    // Creates the program output folder, one level inside an existing output
    // folder; nothing when the output folder does not exist.
    static void createProgramOutputFolder(const QString &outputFolder, const QString &packagePath);
};

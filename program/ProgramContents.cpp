/*
 * Gathers a program's entry names, step file bytes and payload location, either from a plain
 * folder or by opening a ProgramPackage and unpacking it, so that later code can treat both alike.
 * Step files are held in memory, while payload files stay on disk below payloadFolder and are
 * reached by entry name through payloadFile. Both readers reset the target first, and a failed
 * read may leave it partly filled, so its content counts only after true.
 */
#include "ProgramContents.h"

#include "ProgramPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

QStringList ProgramContents::folderEntryNames(const QString &folder)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    QStringList names;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << root.relativeFilePath(it.next());
    // QDirIterator promises no order; sorting makes the list independent of the file system.
    std::sort(names.begin(), names.end());
    return names;
}

bool ProgramContents::readFolder(const QString &folder, ProgramContents *contents, QString *error)
{
    *contents = {};
    contents->payloadFolder = QFileInfo(folder).absoluteFilePath();
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("%1 is no folder").arg(folder);
        return false;
    }
    contents->entryNames = folderEntryNames(folder);
    for (const QString &name : qAsConst(contents->entryNames)) {
        if (!ProgramPackage::isStepFile(name))
            continue;
        QFile file(contents->payloadFolder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Cannot read %1").arg(file.fileName());
            return false;
        }
        contents->stepFiles[name] = file.readAll();
    }
    return true;
}

bool ProgramContents::readPackage(const QString &path, const QString &unpackFolder,
                                  ProgramContents *contents, QString *error)
{
    *contents = {};
    ProgramPackage package;
    // errorString may be empty after a failed open, and an archive that opens without entries sets
    // no error either, so the general message covers both.
    if (!package.open(path) || package.entryNames().isEmpty()) {
        *error = package.errorString().isEmpty()
                     ? QStringLiteral("%1 is not a program package").arg(path)
                     : package.errorString();
        return false;
    }
    // The unpack folder has to exist already: extractTo resolves its canonical path and fails when
    // there is none.
    if (!package.extractTo(unpackFolder)) {
        *error = package.errorString();
        return false;
    }
    contents->entryNames = package.entryNames();
    contents->stepFiles = package.stepFiles();
    contents->payloadFolder = QFileInfo(unpackFolder).absoluteFilePath();
    return true;
}

bool ProgramContents::copyPayloadTo(const QString &folder, QString *error) const
{
    // Names that payloadPath refuses, such as directory entries ending in "/", are passed over.
    // The first failure ends the loop, and files copied before it stay.
    for (const QString &name : entryNames) {
        const QString relative = ProgramPackage::payloadPath(name);
        if (ProgramPackage::isStepFile(name) || relative.isEmpty())
            continue;
        // QFileInfo::exists follows links and is false for one whose target is gone, hence the
        // separate isSymLink test.
        const QString target = folder + QLatin1Char('/') + relative;
        // Removed first, never written through: a copy left by an earlier
        // load may have been replaced by a link meanwhile.
        if ((QFileInfo(target).isSymLink() || QFileInfo::exists(target)) &&
            !QFile::remove(target)) {
            *error = QStringLiteral("Cannot replace %1").arg(target);
            return false;
        }
        // QFile::copy neither overwrites a file nor makes folders, so it depends on the removal
        // above and on mkpath: "data/a.csv" first needs "data".
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(payloadFile(name), target)) {
            *error = QStringLiteral("Cannot copy %1 to %2").arg(payloadFile(name), target);
            return false;
        }
    }
    return true;
}

QStringList ProgramContents::rScripts() const
{
    QStringList scripts;
    for (const QString &name : entryNames) {
        if (!ProgramPackage::isStepFile(name) &&
            name.endsWith(QLatin1String(".r"), Qt::CaseInsensitive))
            scripts.append(name);
    }
    return scripts;
}

// The name goes through payloadPath, as in extractTo, so "data\a.csv" leads to the "data/a.csv"
// written there. A refused name gives an empty path, which payloadText then fails to open.
QString ProgramContents::payloadFile(const QString &entryName) const
{
    const QString relative = ProgramPackage::payloadPath(entryName);
    return relative.isEmpty() ? QString() : payloadFolder + QLatin1Char('/') + relative;
}

QString ProgramContents::payloadText(const QString &entryName) const
{
    QFile file(payloadFile(entryName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

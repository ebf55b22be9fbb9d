/*
 * Builds the paths of an opened program's two folders and decides which temporary ones may be
 * deleted. Ownership rests on a lock file beside each program folder: createProgramFolder takes
 * the lock before making the folder and hands out both as a Lease, and removeLeftovers deletes a
 * folder only when its lock file is absent or the lock can be taken. The output folder has neither
 * lock nor random suffix, so the same package name leads to the same folder each time.
 */
#include "ProgramFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

QString ProgramFolders::temporaryRoot(const QString &systemTemporaryFolder)
{
    // With both separators tested, "/tmp" and "/tmp/" each give "/tmp/orvo".
    const bool endsWithSeparator = systemTemporaryFolder.endsWith(QLatin1Char('/')) ||
                                   systemTemporaryFolder.endsWith(QLatin1Char('\\'));
    return systemTemporaryFolder +
           (endsWithSeparator ? QStringLiteral("orvo") : QStringLiteral("/orvo"));
}

QString ProgramFolders::folderName(const QString &packagePath)
{
    // Only the last extension is dropped, so a file called just ".kel" has an empty name here and
    // becomes "program".
    const QString name = QFileInfo(packagePath).completeBaseName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("program");
    return name;
}

namespace {
const QString lockSuffix = QStringLiteral(".lock");

// A lock held by a process that still runs is never taken for stale, however
// old it is (no stale time); one whose process is gone is.
std::unique_ptr<QLockFile> lockFor(const QString &folder)
{
    auto lock = std::make_unique<QLockFile>(folder + lockSuffix);
    lock->setStaleLockTime(0);
    return lock;
}
} // namespace

ProgramFolders::Lease ProgramFolders::createProgramFolder(const QString &temporaryRoot,
                                                          const QString &packagePath)
{
    // A 32-bit number takes at most seven base 36 digits, so the padding gives suffixes of one
    // length: 35 becomes "000000z". The temporary root has to exist, since neither the lock file
    // nor mkdir creates it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString folder =
            temporaryRoot + QLatin1Char('/') + folderName(packagePath) + QLatin1Char('-') +
            QString::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, '0');
        // The lock first: a folder without one is a leftover to remove.
        std::unique_ptr<QLockFile> lock = lockFor(folder);
        if (!lock->tryLock(0))
            continue;
        // mkdir also fails when the folder is already there, so a lease never takes over an
        // existing one. The lock is then released as it goes out of scope, and another name is
        // tried.
        if (QDir().mkdir(folder))
            return {folder, std::move(lock)};
    }
    return {};
}

void ProgramFolders::removeLeftovers(const QString &temporaryRoot)
{
    const QFileInfoList entries =
        QDir(temporaryRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        // Lives until the end of the pass, so a lock taken here is held while the folder is
        // deleted; its destructor then removes the lock file.
        const std::unique_ptr<QLockFile> lock = lockFor(entry.filePath());
        if (!QFileInfo::exists(entry.filePath() + lockSuffix) || lock->tryLock(0))
            QDir(entry.filePath()).removeRecursively();
    }
    // Locks left without their folder go once their process is gone.
    const QStringList locks =
        QDir(temporaryRoot).entryList({QLatin1Char('*') + lockSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : locks) {
        const QString folder = temporaryRoot + QLatin1Char('/') + name.chopped(lockSuffix.size());
        // The lock object dies with this statement, which deletes the file if the lock was taken.
        // A process between its tryLock and its mkdir still holds its lock, so that file stays.
        if (!QFileInfo::exists(folder))
            lockFor(folder)->tryLock(0);
    }
}

QString ProgramFolders::programOutputFolder(const QString &outputFolder, const QString &packagePath)
{
    return outputFolder + QLatin1Char('/') + folderName(packagePath);
}

bool ProgramFolders::createProgramOutputFolder(const QString &outputFolder,
                                               const QString &packagePath)
{
    // Without the first test, an empty output folder and "survey" would give "/survey", at the
    // root of the file system. mkpath also succeeds when the folder exists.
    return !outputFolder.isEmpty() && QDir().mkpath(programOutputFolder(outputFolder, packagePath));
}

/*
 * Puts a signed update in the place of an application folder. The installer checks the signature
 * and version first, unpacks the archive into a new folder beside the old one, starts the program
 * found there, and then swaps the folders by two renames. Until the first rename the application
 * folder is not changed, so earlier failures need no more than the new folder's removal. Problems
 * travel as message texts, and an empty string means success.
 */
#include "UpdateInstaller.h"

#include "ProgramPackage.h"
#include "SignedUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdio>

namespace {
// Bounds one unpacked entry at 1 GiB, not the archive as a whole.
constexpr qint64 maxEntrySize = 1LL << 30;

bool renamed(const QString &from, const QString &to)
{
    // A plain rename moves a folder as a whole or fails; QFile::rename could fall back to copying.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

// cleanPath drops a closing slash: "/opt/orvo/" becomes "/opt/orvo", so the suffixes that install
// appends name a sibling and not something inside the folder. Being absolute, the path does not
// depend on the working directory.
UpdateInstaller::UpdateInstaller(const QString &applicationFolder, const QString &publicKey,
                                 const QString &runningVersion)
    : m_folder(QDir::cleanPath(QFileInfo(applicationFolder).absoluteFilePath()))
    , m_publicKey(publicKey)
    , m_version(runningVersion)
{}

QString UpdateInstaller::orvoIn(const QString &folder)
{
#ifdef Q_OS_WIN
    return folder + QStringLiteral("/orvo.exe");
#else
    return folder + QStringLiteral("/orvo");
#endif
}

// A signed archive may still lack a working ORVO; the old one stays unless
// the new one starts and says it is the version the signature names.
QString UpdateInstaller::runnable(const QString &folder, const QString &version)
{
    const QString orvo = orvoIn(folder);
    const QFileInfo info(orvo);
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("the update holds no ORVO to run");
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(orvo, {QStringLiteral("--version")});
    // False after 30 seconds, and also when the program could not be started. The second wait,
    // after kill, lets the process end before install removes the folder it runs in.
    const bool ended = process.waitForFinished(30000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        process.readAllStandardOutput().trimmed() != "ORVO " + version.toUtf8())
        return QStringLiteral("the update's ORVO does not run as version %1").arg(version);
    return QString();
}

QString UpdateInstaller::unpack(const QString &archive, const QString &folder) const
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return QStringLiteral("the update is no zip archive");
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        // Folder entries are skipped because mkpath makes the folders that files need; an empty
        // folder in the archive is therefore not created.
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        // Links could point anywhere: an update holds none.
        if (((info.externalAttr >> 16) & 0170000) == 0120000)
            return QStringLiteral("the update holds a link: %1").arg(info.name);
        // The name is checked before it is joined to the folder, so a refused one has created
        // nothing on disk.
        const QString relative = ProgramPackage::payloadPath(info.name);
        if (relative.isEmpty())
            return QStringLiteral("the update holds a name that leaves its folder: %1")
                .arg(info.name);
        const QString target = folder + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QuaZipFile in(&zip);
        QFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot unpack %1").arg(info.name);
        // Counts the bytes really unpacked, in pieces of at most 1 MiB, so the limit does not
        // depend on the size the archive states. An empty piece before the end counts as a
        // failure, which also keeps the loop from running on without progress.
        qint64 written = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            written += chunk.size();
            if (chunk.isEmpty() || written > maxEntrySize || out.write(chunk) != chunk.size())
                return QStringLiteral("cannot unpack %1").arg(info.name);
        }
        if (in.getZipError() != UNZ_OK)
            return QStringLiteral("the update is damaged: %1").arg(info.name);
        // Carries over the executable bit, which runnable asks for on Unix. An entry without
        // permissions keeps those its file was created with; the owner can read and write in
        // either case.
        const QFile::Permissions permissions = info.getPermissions();
        if (permissions != QFile::Permissions())
            out.setPermissions(permissions | QFile::ReadOwner | QFile::WriteOwner);
    }
    return QString();
}

QString UpdateInstaller::install(const QString &archive)
{
    QFile signature(archive + QStringLiteral(".minisig"));
    if (!signature.open(QIODevice::ReadOnly))
        return QStringLiteral("the update has no signature");
    const SignedUpdate update =
        SignedUpdate::check(archive, signature.readAll(), m_publicKey, m_version);
    if (update.verdict == SignedUpdate::NotAuthentic)
        return QStringLiteral("the update is not authentic: %1").arg(update.problem);
    if (update.verdict == SignedUpdate::NotNewer)
        return QStringLiteral("the update is refused: %1").arg(update.problem);

    // Eight hex digits shared by both names, such as "orvo.new-1a2b3c4d" and "orvo.old-1a2b3c4d",
    // keep this run apart from the remains of an earlier one. Both are siblings of the application
    // folder, because a rename does not work across file systems.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString staging = m_folder + QStringLiteral(".new-") + tag;
    const QString old = m_folder + QStringLiteral(".old-") + tag;
    QString problem = unpack(archive, staging);
    // The new program must prove itself while it is still in the staging folder; after the swap a
    // refusal would have to be undone.
    if (problem.isEmpty())
        problem = runnable(staging, update.version);
    if (!problem.isEmpty()) {
        QDir(staging).removeRecursively();
        return problem;
    }
    if (!renamed(m_folder, old)) {
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot move %1 aside").arg(m_folder);
    }
    // Between the two renames no folder has the application's name, so nothing slow belongs here.
    // When the second fails, the first is reversed.
    if (!renamed(staging, m_folder)) {
        renamed(old, m_folder);
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot put the new version in place");
    }
    // What else the folder held moves over: in a folder shared with other
    // programs (an installation's bin/), theirs are not ORVO's to delete. The
    // archive lived in the old folder, and goes with it.
    const QString archiveName = QFileInfo(archive).fileName();
    // In the loop the rename stands to the left of "&&", so the remaining entries are still tried
    // after one fails, while a single failure is enough to keep the old folder.
    bool moved = true;
    // Compares names at the top level: where both folders have an entry of the same name the new
    // one stands, and subfolders are not merged. Hidden and system entries must be listed too, or
    // they would be deleted with the old folder.
    for (const QFileInfo &entry : QDir(old).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                          QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        const QString target = m_folder + QLatin1Char('/') + name;
        if (name != archiveName && name != archiveName + QStringLiteral(".minisig") &&
            !QFileInfo::exists(target))
            moved = renamed(entry.absoluteFilePath(), target) && moved;
    }
    // Whatever could not move stays in the old folder.
    if (moved)
        QDir(old).removeRecursively();
    // Reached with leftovers as well: the new version is in place, and that is what the result
    // tells.
    return QString();
}

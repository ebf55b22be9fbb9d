#include "UpdateInstaller.h"

#include "MinisignSignature.h"
#include "ProgramPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdio>

namespace {
constexpr qint64 maxEntrySize = 1LL << 30;

bool renamed(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

UpdateInstaller::UpdateInstaller(const QString &applicationFolder, const QString &publicKey)
    : m_folder(QDir::cleanPath(QFileInfo(applicationFolder).absoluteFilePath()))
    , m_publicKey(publicKey)
{}

QString UpdateInstaller::unpack(const QString &archive, const QString &folder) const
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return QStringLiteral("the update is no zip archive");
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        if (info.name.endsWith(QLatin1Char('/')))
            continue;
        // Links could point anywhere: an update holds none.
        if (((info.externalAttr >> 16) & 0170000) == 0120000)
            return QStringLiteral("the update holds a link: %1").arg(info.name);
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
        qint64 written = 0;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            written += chunk.size();
            if (chunk.isEmpty() || written > maxEntrySize || out.write(chunk) != chunk.size())
                return QStringLiteral("cannot unpack %1").arg(info.name);
        }
        if (in.getZipError() != UNZ_OK)
            return QStringLiteral("the update is damaged: %1").arg(info.name);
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
    const QString problem = MinisignSignature::verify(archive, signature.readAll(), m_publicKey);
    if (!problem.isEmpty())
        return QStringLiteral("the update is not authentic: %1").arg(problem);

    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString staging = m_folder + QStringLiteral(".new-") + tag;
    const QString old = m_folder + QStringLiteral(".old-") + tag;
    const QString unpacked = unpack(archive, staging);
    if (!unpacked.isEmpty()) {
        QDir(staging).removeRecursively();
        return unpacked;
    }
    if (!renamed(m_folder, old)) {
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot move %1 aside").arg(m_folder);
    }
    if (!renamed(staging, m_folder)) {
        renamed(old, m_folder);
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot put the new version in place");
    }
    // The archive lived in the old folder, and goes with it.
    QDir(old).removeRecursively();
    return QString();
}

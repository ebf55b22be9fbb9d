#include "PackageWriter.h"

#include "ProgramContents.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Unix mode bits in the high half of the external attributes.
constexpr quint32 regularFileMode = 0100644u << 16;
constexpr quint32 symbolicLinkMode = 0120777u << 16;
} // namespace

bool PackageWriter::write(const QString &packagePath, const QVector<Entry> &entries, QString *error)
{
    QuaZip zip(packagePath);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return setError(error, QStringLiteral("Cannot create %1").arg(packagePath));

    const QDateTime timestamp(QDate(1980, 1, 1), QTime(0, 0));
    for (const Entry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.dateTime = timestamp;
        info.externalAttr = entry.symbolicLink ? symbolicLinkMode : regularFileMode;
        QuaZipFile file(&zip);
        const int method = entry.stored ? 0 : Z_DEFLATED;
        const int level = entry.stored ? 0 : Z_BEST_COMPRESSION;
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level) ||
            file.write(entry.data) != entry.data.size()) {
            zip.close();
            return setError(error, QStringLiteral("Cannot write entry %1").arg(entry.name));
        }
        file.close();
        if (file.getZipError() != ZIP_OK) {
            zip.close();
            return setError(error, QStringLiteral("Cannot write entry %1").arg(entry.name));
        }
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        return setError(error, QStringLiteral("Cannot finish %1").arg(packagePath));
    return true;
}

bool PackageWriter::packFolder(const QString &folder, const QString &packagePath, QString *error)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists(QStringLiteral("manifest.json")))
        return setError(error, QStringLiteral("%1 has no manifest.json").arg(folder));

    const QStringList names = ProgramContents::folderEntryNames(root.path());
    QVector<Entry> entries;
    for (const QString &name : names) {
        QFile file(root.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return setError(error, QStringLiteral("Cannot read %1").arg(file.fileName()));
        entries.append({name, file.readAll()});
    }
    return write(packagePath, entries, error);
}

bool PackageWriter::list(const QString &packagePath, QStringList *names, QString *error)
{
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip))
        return setError(error, QStringLiteral("%1 is not a package").arg(packagePath));
    *names = zip.getFileNameList();
    zip.close();
    return true;
}

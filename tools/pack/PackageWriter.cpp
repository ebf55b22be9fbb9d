#include "PackageWriter.h"

#include "ProgramContents.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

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

namespace {
// One entry, its bytes written by `writeData`; deflated at zlib's default
// level, as zip does: the best level takes twice as long for a package a
// few percent smaller.
bool addEntry(QuaZip &zip, const QString &name, bool symbolicLink, bool stored,
              const std::function<bool(QuaZipFile &)> &writeData)
{
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    info.externalAttr = symbolicLink ? symbolicLinkMode : regularFileMode;
    QuaZipFile file(&zip);
    const int method = stored ? 0 : Z_DEFLATED;
    const int level = stored ? 0 : Z_DEFAULT_COMPRESSION;
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level) || !writeData(file))
        return false;
    file.close();
    return file.getZipError() == ZIP_OK;
}

// Writes a package through `addEntries`; a package that could not be written
// whole is removed.
bool writePackage(const QString &packagePath, QString *error,
                  const std::function<bool(QuaZip &, QString *)> &addEntries)
{
    QuaZip zip(packagePath);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return setError(error, QStringLiteral("Cannot create %1").arg(packagePath));
    const bool added = addEntries(zip, error);
    zip.close();
    if (added && zip.getZipError() == ZIP_OK)
        return true;
    QFile::remove(packagePath);
    return added ? setError(error, QStringLiteral("Cannot finish %1").arg(packagePath)) : false;
}
} // namespace

bool PackageWriter::write(const QString &packagePath, const QVector<Entry> &entries, QString *error)
{
    return writePackage(packagePath, error, [&](QuaZip &zip, QString *failure) {
        for (const Entry &entry : entries) {
            const bool added =
                addEntry(zip, entry.name, entry.symbolicLink, entry.stored, [&](QuaZipFile &file) {
                    return file.write(entry.data) == entry.data.size();
                });
            if (!added)
                return setError(failure, QStringLiteral("Cannot write entry %1").arg(entry.name));
        }
        return true;
    });
}

bool PackageWriter::packFolder(const QString &folder, const QString &packagePath, QString *error)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists(QStringLiteral("manifest.json")))
        return setError(error, QStringLiteral("%1 has no manifest.json").arg(folder));

    // File by file, in pieces: memory stays flat however large the folder.
    const QStringList names = ProgramContents::folderEntryNames(root.path());
    return writePackage(packagePath, error, [&](QuaZip &zip, QString *failure) {
        for (const QString &name : names) {
            QFile source(root.filePath(name));
            if (!source.open(QIODevice::ReadOnly))
                return setError(failure, QStringLiteral("Cannot read %1").arg(source.fileName()));
            bool readFailed = false;
            const bool added = addEntry(zip, name, false, false, [&](QuaZipFile &file) {
                char buffer[64 * 1024];
                qint64 count;
                while ((count = source.read(buffer, qint64(sizeof buffer))) > 0) {
                    if (file.write(buffer, count) != count)
                        return false;
                }
                readFailed = count < 0;
                return !readFailed;
            });
            if (readFailed)
                return setError(failure, QStringLiteral("Cannot read %1").arg(source.fileName()));
            if (!added)
                return setError(failure, QStringLiteral("Cannot write entry %1").arg(name));
        }
        return true;
    });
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

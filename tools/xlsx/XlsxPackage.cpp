#include "XlsxPackage.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>
#include <vector>

QString XlsxPackage::read(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("cannot find the workbook %1").arg(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return QStringLiteral("%1 is not a workbook (no zip package)").arg(path);
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (name.endsWith(QLatin1Char('/')))
            continue;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 is damaged: cannot read %2").arg(path, name);
        // Declared sizes may lie: at most one byte over the limit is read.
        const QByteArray data = file.read(maxSize - total + 1);
        if (file.getZipError() != UNZ_OK)
            return QStringLiteral("%1 is damaged: cannot read %2").arg(path, name);
        total += data.size();
        if (total > maxSize)
            return QStringLiteral("%1 unpacks to more than the %2 MiB a workbook may hold")
                .arg(path)
                .arg(maxSize >> 20);
        m_parts[name] = data;
    }
    if (!contains(QStringLiteral("[Content_Types].xml")) ||
        !contains(QStringLiteral("xl/workbook.xml")))
        return QStringLiteral("%1 is not a workbook (no xl/workbook.xml)").arg(path);
    return QString();
}

QByteArray XlsxPackage::part(const QString &name) const
{
    const auto found = m_parts.find(name);
    return found == m_parts.end() ? QByteArray() : found->second;
}

QString XlsxPackage::write(const QString &path) const
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    // Zipped in memory, so that the file gets one write that keeps the
    // reason it failed: the zip writer goes on seeking after a failed
    // write, and a seek forgets it.
    const QString failed = QStringLiteral("cannot write %1").arg(path);
    QBuffer zipped;
    {
        QuaZip zip(&zipped);
        if (!zip.open(QuaZip::mdCreate))
            return failed;
        // The content types come first, as Office writes them.
        std::vector<const std::pair<const QString, QByteArray> *> order;
        for (const auto &part : m_parts)
            order.push_back(&part);
        std::stable_partition(order.begin(), order.end(), [](const auto *part) {
            return part->first == QLatin1String("[Content_Types].xml");
        });
        for (const auto *part : order) {
            QuaZipFile entry(&zip);
            // Dated as Office dates them, not by the clock: the same workbook
            // and edit give the same bytes.
            QuaZipNewInfo info(part->first);
            info.dateTime = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
            if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) ||
                entry.write(part->second) != part->second.size())
                return failed;
            entry.close();
            if (entry.getZipError() != ZIP_OK)
                return failed;
        }
        zip.close();
        if (zip.getZipError() != ZIP_OK)
            return failed;
    }
    // In place of `path` only when every byte is written; the reason of a
    // failed write is gone once the file is closed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zipped.data()) != zipped.size() ||
        !file.flush() || !file.commit())
        return failed + QStringLiteral(": ") + file.errorString();
    return QString();
}

#include "XlsxPackage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cstdio>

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
        const QByteArray data = file.read(maxPartSize + 1);
        if (file.getZipError() != UNZ_OK)
            return QStringLiteral("%1 is damaged: cannot read %2").arg(path, name);
        total += data.size();
        if (data.size() > maxPartSize || total > maxTotalSize)
            return QStringLiteral("%1 unpacks to more than a workbook may hold").arg(path);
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
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.orvo-xlsx-XXXXXX"));
    if (!temporary.open())
        return QStringLiteral("cannot write beside %1").arg(path);
    temporary.close();
    {
        QuaZip zip(temporary.fileName());
        if (!zip.open(QuaZip::mdCreate))
            return QStringLiteral("cannot write %1").arg(path);
        // The content types come first, as Office writes them.
        std::vector<const std::pair<const QString, QByteArray> *> order;
        for (const auto &part : m_parts)
            order.push_back(&part);
        std::stable_partition(order.begin(), order.end(), [](const auto *part) {
            return part->first == QLatin1String("[Content_Types].xml");
        });
        for (const auto *part : order) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part->first), nullptr, 0, Z_DEFLATED,
                           Z_DEFAULT_COMPRESSION) ||
                file.write(part->second) != part->second.size()) {
                return QStringLiteral("cannot write %1").arg(path);
            }
            file.close();
        }
        zip.close();
        if (zip.getZipError() != UNZ_OK)
            return QStringLiteral("cannot write %1").arg(path);
    }
#ifdef Q_OS_WIN
    QFile::remove(path);
#endif
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("cannot write %1").arg(path);
    temporary.setAutoRemove(false);
    return QString();
}

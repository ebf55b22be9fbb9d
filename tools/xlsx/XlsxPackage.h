#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// A workbook's zip package as its parts in memory, read within limits and
// written whole or not at all.
class XlsxPackage
{
public:
    // Limits against packages that unpack to far more than they hold.
    static constexpr qint64 maxPartSize = 256LL << 20;
    static constexpr qint64 maxTotalSize = 1LL << 30;

    // "" when read; otherwise why not.
    QString read(const QString &path);
    // Writes a temporary file beside `path`, then renames it over `path`.
    QString write(const QString &path) const;

    bool contains(const QString &name) const { return m_parts.count(name) > 0; }
    QByteArray part(const QString &name) const;
    void setPart(const QString &name, const QByteArray &data) { m_parts[name] = data; }
    void removePart(const QString &name) { m_parts.erase(name); }
    const std::map<QString, QByteArray> &parts() const { return m_parts; }

private:
    std::map<QString, QByteArray> m_parts;
};

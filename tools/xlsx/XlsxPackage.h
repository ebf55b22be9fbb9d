#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// A workbook's zip package as its parts in memory, read within limits and
// written whole or not at all.
class XlsxPackage
{
public:
    // What the parts of a workbook may unpack to together, against packages
    // that unpack to far more than they hold: each part is held in memory,
    // and parsed ones take several times their size.
    static constexpr qint64 maxSize = 256LL << 20;

    // "" when read; otherwise why not.
    QString read(const QString &path);
    // Writes a temporary file beside `path` and puts it in its place only
    // when every byte is written: otherwise `path` stays as it was.
    QString write(const QString &path) const;

    bool contains(const QString &name) const { return m_parts.count(name) > 0; }
    QByteArray part(const QString &name) const;
    void setPart(const QString &name, const QByteArray &data) { m_parts[name] = data; }
    void removePart(const QString &name) { m_parts.erase(name); }
    const std::map<QString, QByteArray> &parts() const { return m_parts; }

private:
    std::map<QString, QByteArray> m_parts;
};

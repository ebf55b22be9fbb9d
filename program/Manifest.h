#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>

struct HistoryEntry
{
    QString author;
    QDateTime date;
    QString version;
    QString changelog;
};

// Read-only view of a "manifest.json" object, one accessor per key.
class Manifest
{
public:
    // Sidebar modes of the program viewer.
    enum ListType { Sidebar = 0, SidebarHistory = 1, NoSidebar = 2 };

    // The newest package format this build runs.
    static constexpr qint64 newestKelVersion = 20000;

    Manifest() = default;
    explicit Manifest(QJsonObject root)
        : m_root(std::move(root))
    {}
    static Manifest parse(const QByteArray &bytes);

    const QJsonObject &root() const { return m_root; }

    QString name() const;
    QString company() const;
    QDateTime created() const;
    QDateTime lastChange() const;
    qint64 kelVersion() const;
    // False for versions above the newest one and for negative ones.
    bool isSupportedVersion() const;
    QString start() const;
    ListType listType() const;
    QString topLogo() const;
    QList<HistoryEntry> history() const;

private:
    QJsonObject m_root;
};

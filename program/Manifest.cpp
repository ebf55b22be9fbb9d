/*
 * Gives typed access to a manifest by looking up the key in the stored root object at each call.
 * Nothing is checked while parsing, so a broken manifest behaves like an empty one and each
 * accessor returns its default.
 */
#include "Manifest.h"

#include "JsonRead.h"

Manifest Manifest::parse(const QByteArray &bytes)
{
    return Manifest(JsonRead::document(bytes));
}

QString Manifest::name() const
{
    return JsonRead::text(m_root, QStringLiteral("name"));
}

QString Manifest::company() const
{
    return JsonRead::text(m_root, QStringLiteral("company"));
}

QDateTime Manifest::created() const
{
    return JsonRead::dateTime(m_root, QStringLiteral("created"));
}

QDateTime Manifest::lastChange() const
{
    return JsonRead::dateTime(m_root, QStringLiteral("lastChange"));
}

qint64 Manifest::kelVersion() const
{
    return JsonRead::integer(m_root, QStringLiteral("kelVersion"));
}

bool Manifest::isSupportedVersion() const
{
    // A manifest without a whole number under this key reads as version 0 and therefore passes.
    // 20000 passes too, 20001 does not.
    const qint64 version = kelVersion();
    return version >= 0 && version <= newestKelVersion;
}

QString Manifest::start() const
{
    return JsonRead::text(m_root, QStringLiteral("start"));
}

Manifest::ListType Manifest::listType() const
{
    const QJsonObject settings = JsonRead::object(m_root, QStringLiteral("settings"));
    // The fallback covers a missing setting, a value that is no text and missing settings as a
    // whole; all of them show the sidebar. A text that is present but unknown gets past both
    // comparisons below and means no sidebar.
    const QString type =
        JsonRead::text(settings, QStringLiteral("listType"), QStringLiteral("sidebar"));
    if (type == QLatin1String("sidebar"))
        return Sidebar;
    if (type == QLatin1String("sidebar-history"))
        return SidebarHistory;
    return NoSidebar;
}

QString Manifest::topLogo() const
{
    const QJsonObject settings = JsonRead::object(m_root, QStringLiteral("settings"));
    return JsonRead::text(settings, QStringLiteral("topLogo"));
}

QList<HistoryEntry> Manifest::history() const
{
    QList<HistoryEntry> entries;
    JsonRead::forEachObject(m_root, QStringLiteral("history"), [&](const QJsonObject &entry) {
        // The values are in the order of the HistoryEntry fields, which this initialisation relies
        // on. An element that is no object still adds an entry, with empty texts and an invalid
        // date.
        entries.append({JsonRead::text(entry, QStringLiteral("author")),
                        JsonRead::dateTime(entry, QStringLiteral("date")),
                        JsonRead::text(entry, QStringLiteral("version")),
                        JsonRead::text(entry, QStringLiteral("changelog"))});
    });
    return entries;
}

#include "RPathSetting.h"

#include "ConfigFile.h"
#include "SettingsValue.h"

#include <QSettings>

QString RPathSetting::read(const QSettings &settings, const std::function<QString()> &detect)
{
    const QString key = QStringLiteral("rpath");
    QString path = settings.contains(key) ? SettingsValue::text(settings.value(key)) : detect();
    const QString config = SettingsValue::text(settings.value(QStringLiteral("configFile")));
    if (config.isEmpty())
        return path;
    // As the options apply the file: its last entry for the key counts.
    for (const ConfigFile::Entry &entry : ConfigFile::read(config).entries) {
        if (entry.key == key)
            path = entry.value;
    }
    return path;
}

/*
 * Checks the type a QVariant holds before using its value, because QVariant's own conversions
 * would, for example, turn the number 5 into the text "5" instead of reporting a mismatch.
 */
#include "SettingsValue.h"

QString SettingsValue::text(const QVariant &value, const QString &fallback)
{
    return value.userType() == QMetaType::QString ? value.toString() : fallback;
}

bool SettingsValue::boolean(const QVariant &value, bool fallback)
{
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    // Text-based stores give booleans back as text.
    if (value.userType() == QMetaType::QString) {
        // The match is exact: "True" and "1" give the fallback.
        if (value.toString() == QLatin1String("true"))
            return true;
        if (value.toString() == QLatin1String("false"))
            return false;
    }
    return fallback;
}

QSize SettingsValue::size(const QVariant &value, const QSize &fallback)
{
    const QSize size = value.toSize();
    // A size with a negative side is invalid and gives the fallback; 0 by 0 passes.
    return value.userType() == QMetaType::QSize && size.isValid() ? size : fallback;
}

QPoint SettingsValue::point(const QVariant &value, const QPoint &fallback)
{
    return value.userType() == QMetaType::QPoint ? value.toPoint() : fallback;
}

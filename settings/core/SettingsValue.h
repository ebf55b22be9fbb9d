#pragma once

#include <QPoint>
#include <QSize>
#include <QVariant>

// Typed reads of settings values. A value of the wrong type (a settings file
// edited by hand, or written by something else) reads as the fallback.
class SettingsValue
{
public:
    static QString text(const QVariant &value, const QString &fallback = QString());
    static bool boolean(const QVariant &value, bool fallback);
    static QSize size(const QVariant &value, const QSize &fallback);
    static QPoint point(const QVariant &value, const QPoint &fallback);
};

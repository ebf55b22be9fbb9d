#pragma once

#include <QString>

#include <functional>

class QSettings;

// The path to R the options stand for, without the options window: the
// linked configuration file's when it names one, else the stored one, else
// the one `detect` finds on this machine. Read before any window is made, so
// that R starts while the window is built.
class RPathSetting
{
public:
    static QString read(const QSettings &settings, const std::function<QString()> &detect);
};

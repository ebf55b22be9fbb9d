#pragma once

#include <QString>

// Starting R from a network share on Windows: R.exe is run through a small
// batch file that first makes the share's folder current.
class RLaunch
{
public:
    // A UNC path ("\\server\share\...") to "R.exe".
    static bool isNetworkSharePath(const QString &rPath);
    // The text of "lanr.bat" for such a path.
    static QString networkShareBatch(const QString &rPath);
};

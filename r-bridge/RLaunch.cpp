/*
 * Recognises a UNC path by its two ends and builds the batch text that starts R there.
 */
#include "RLaunch.h"

bool RLaunch::isNetworkSharePath(const QString &rPath)
{
    return rPath.endsWith(QLatin1String("R.exe")) && rPath.startsWith(QLatin1String("\\\\"));
}

QString RLaunch::networkShareBatch(const QString &rPath)
{
    // Drops the 5 characters of "R.exe".
    const QString folder = rPath.left(rPath.size() - 5); // keeps its trailing backslash
    return QStringLiteral("@echo off\npushd \"%1\"\nR.exe --vanilla --ess -q\npopd\n").arg(folder);
}

#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// Finding an installed R and the LaTeX compile driver. On Windows the
// registry names them; elsewhere the usual places are searched. The parts
// that build candidate paths are plain functions, so the Windows rules are
// tested everywhere.
class PathDetection
{
public:
    // Path of an installed R executable, or "".
    static QString detectRPath();
    // Path of texify, or "".
    static QString detectTexifyPath();

    // Windows: R's "InstallPath" registry value (may be "") and whether the
    // process runs under 64-bit emulation.
    static QString windowsRCandidate(const QString &installPath, bool wow64);
    // Windows: the uninstall sub-keys as (name, "InstallLocation") in listed
    // order; the last one whose name starts with "MiKTeX" decides.
    static QString windowsTexifyCandidate(const QVector<QPair<QString, QString>> &subKeys);
    static QString windowsTexifyDefault();

    // Elsewhere: R on the search path, then the usual install locations, then
    // /opt/R/<version>/bin/R with the newest version first. Only existing
    // executables count.
    static QString findR(const QStringList &pathFolders, const QString &optRoot,
                         const QStringList &fixedCandidates);
    // Elsewhere: ORVO's own texify in its helper folder, then one on the
    // search path.
    static QString findTexify(const QString &helperFolder, const QStringList &pathFolders);

private:
    static QString executableIn(const QString &folder, const QString &name);
};

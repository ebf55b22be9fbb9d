/*
 * Looks for R and texify on this machine and returns a path or an empty string. detectRPath() and
 * detectTexifyPath() gather the real inputs, registry values on Windows and the PATH folders
 * elsewhere, and pass them to helpers that build or search candidates from their arguments. The
 * Windows helpers do not touch the disk, so the detect methods check that the file exists; the
 * search helpers check it themselves through executableIn() or isExecutableFile(). No state is
 * kept between calls.
 */
#include "PathDetection.h"

#include "Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVersionNumber>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
QString withoutTrailingSeparator(QString path)
{
    // One separator is cut, so that "C:\R\" and "C:\R" both lead to "C:\R\bin" without a doubled
    // backslash.
    if (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Folders usually carry the execute permission too, so isFile() is needed to keep a folder
    // named like the program from matching.
    return info.isFile() && info.isExecutable();
}

QStringList searchPath()
{
    // Empty parts are dropped because an empty folder name would make QDir search the current
    // directory.
    return QString::fromLocal8Bit(qgetenv("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

#ifdef Q_OS_WIN
bool runsUnderWow64()
{
    using IsWow64Process = BOOL(WINAPI *)(HANDLE, PBOOL);
    const auto function = reinterpret_cast<IsWow64Process>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process"));
    BOOL wow64 = FALSE;
    // A missing function or a failed call counts the same as a process that is not emulated.
    return function && function(GetCurrentProcess(), &wow64) && wow64;
}
#endif
} // namespace

QString PathDetection::detectRPath()
{
#ifdef Q_OS_WIN
    const QSettings registry(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\R-core"),
                             QSettings::NativeFormat);
    const QString candidate = windowsRCandidate(
        registry.value(QStringLiteral("R/InstallPath")).toString(), runsUnderWow64());
    return !candidate.isEmpty() && QFileInfo(candidate).isFile() ? candidate : QString();
#else
    return findR(searchPath(), QStringLiteral("/opt/R"),
                 {QStringLiteral("/usr/lib/R/bin/R"), QStringLiteral("/usr/local/lib/R/bin/R")});
#endif
}

QString PathDetection::detectTexifyPath()
{
#ifdef Q_OS_WIN
    QSettings registry(
        QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
        QSettings::NativeFormat);
    QVector<QPair<QString, QString>> subKeys;
    for (const QString &group : registry.childGroups()) {
        subKeys.append(
            {group, registry.value(group + QStringLiteral("/InstallLocation")).toString()});
    }
    const QString candidate = windowsTexifyCandidate(subKeys);
    if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
        return candidate;
    // Reached when no sub-key matched or the file it led to does not exist.
    return QFileInfo(windowsTexifyDefault()).isFile() ? windowsTexifyDefault() : QString();
#else
    return findTexify(Platform::helperFolder(), searchPath());
#endif
}

QString PathDetection::windowsRCandidate(const QString &installPath, bool wow64)
{
    if (installPath.isEmpty())
        return QString();
    return withoutTrailingSeparator(installPath) +
           (wow64 ? QStringLiteral("\\bin\\x64\\R.exe") : QStringLiteral("\\bin\\i386\\R.exe"));
}

QString PathDetection::windowsTexifyCandidate(const QVector<QPair<QString, QString>> &subKeys)
{
    QString candidate;
    for (const auto &subKey : subKeys) {
        if (subKey.first.startsWith(QLatin1String("MiKTeX")))
            candidate = withoutTrailingSeparator(subKey.second) +
                        QStringLiteral("\\miktex\\bin\\texify.exe");
    }
    return candidate;
}

QString PathDetection::windowsTexifyDefault()
{
    return QStringLiteral("C:/Program Files/MiKTeX 2.9/miktex/bin/texify.exe");
}

QString PathDetection::executableIn(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    return isExecutableFile(path) ? path : QString();
}

QString PathDetection::findR(const QStringList &pathFolders, const QString &optRoot,
                             const QStringList &fixedCandidates)
{
    for (const QString &folder : pathFolders) {
        const QString found = executableIn(folder, Platform::rExecutableName());
        if (!found.isEmpty())
            return found;
    }
    for (const QString &candidate : fixedCandidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    // A missing root folder gives an empty list, and the search then ends with "".
    QStringList versions = QDir(optRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares numbers part by part, so "4.10.0" comes before "4.9.3", which text order would
    // reverse. A folder name that does not start with a number parses as a null version and goes
    // last.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString &version : versions) {
        // A version folder without a runnable R is passed over and the next one in the sorted list
        // is tried.
        const QString found =
            executableIn(optRoot + QLatin1Char('/') + version + QStringLiteral("/bin"),
                         Platform::rExecutableName());
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString PathDetection::findTexify(const QString &helperFolder, const QStringList &pathFolders)
{
    const QString own = executableIn(helperFolder, Platform::texifyExecutableName());
    if (!own.isEmpty())
        return own;
    for (const QString &folder : pathFolders) {
        const QString found = executableIn(folder, Platform::texifyExecutableName());
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

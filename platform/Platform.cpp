#include "Platform.h"

#include <QCoreApplication>
#include <QDir>

namespace {
#ifdef Q_OS_WIN
const char *const executableSuffix = ".exe";
#else
const char *const executableSuffix = "";
#endif

QString executable(const char *baseName)
{
    return QLatin1String(baseName) + QLatin1String(executableSuffix);
}
} // namespace

QString Platform::rExecutableName()
{
    return executable("R");
}

QString Platform::texifyExecutableName()
{
    return executable("texify");
}

QString Platform::spreadsheetToolName()
{
    return executable("orvo-xlsx");
}

QString Platform::updaterName()
{
    return executable("updater");
}

QString Platform::temporaryFolder()
{
    return QDir::cleanPath(QDir::tempPath());
}

QString Platform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

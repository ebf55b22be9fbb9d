#include "Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#ifndef Q_OS_WIN
#include <QFile>
#include <QStandardPaths>

#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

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

QString Platform::pandocExecutableName()
{
    return executable("pandoc");
}

QString Platform::spreadsheetToolName()
{
    return executable("orvo-xlsx");
}

QString Platform::updaterName()
{
    return executable("orvo-updater");
}

QString Platform::desktopOpener()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QString();
#else
    return QStringLiteral("xdg-open");
#endif
}

void Platform::prepareWindowSystem()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
}

QString Platform::temporaryFolder()
{
#ifdef Q_OS_WIN
    return QDir::cleanPath(QDir::tempPath()); // already private to the user
#else
    // The system folder is shared by all users, and files with fixed names go
    // in here (the R prelude, statements sent to R, extracted programs), so
    // another user must not be able to plant or swap them: use a folder of
    // our own, readable by us alone.
    static const QString folder = [] {
        const QString own =
            QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/orvo-%1").arg(::getuid());
        ::mkdir(QFile::encodeName(own).constData(), 0700);
        struct stat info;
        if (::lstat(QFile::encodeName(own).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::getuid() && (info.st_mode & 077) == 0)
            return own;
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }();
    return folder;
#endif
}

QString Platform::applicationFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString Platform::helperFolder()
{
    const QString installed =
        QDir::cleanPath(applicationFolder() + QStringLiteral("/" ORVO_HELPER_FOLDER));
    return QFileInfo::exists(installed + QLatin1Char('/') + spreadsheetToolName())
               ? installed
               : applicationFolder();
}

QStringList Platform::rArguments()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("--vanilla"), QStringLiteral("--ess"), QStringLiteral("-q")};
#else
    // "--ess" is Windows-only; elsewhere R is told it is interactive directly.
    // "--interactive" after "--no-readline": the other way round R reads its
    // input through readline, which echoes every line (with terminal control
    // sequences for long ones).
    return {QStringLiteral("--vanilla"), QStringLiteral("--no-readline"),
            QStringLiteral("--interactive"), QStringLiteral("-q")};
#endif
}

QProcessEnvironment Platform::rEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifndef Q_OS_WIN
    // The first of these that is set decides R's character encoding.
    QString locale;
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = environment.value(QLatin1String(name));
        if (!locale.isEmpty())
            break;
    }
    const QString lower = locale.toLower();
    // A locale that is named but not installed (common over SSH and in
    // containers) makes R fall back to C, where it prints the protocol's
    // signs as "<U+2022>" and never seems to answer.
    const locale_t installed =
        ::newlocale(LC_CTYPE_MASK, QFile::encodeName(locale).constData(), locale_t(nullptr));
    if (installed)
        ::freelocale(installed);
    if ((!lower.contains(QLatin1String("utf-8")) && !lower.contains(QLatin1String("utf8"))) ||
        !installed) {
        environment.remove(QStringLiteral("LC_ALL"));
        environment.insert(QStringLiteral("LC_CTYPE"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    }
#endif
    return environment;
}

QTextCodec *Platform::rCodec()
{
#ifdef Q_OS_WIN
    return QTextCodec::codecForLocale();
#else
    return QTextCodec::codecForMib(106); // UTF-8, see rEnvironment()
#endif
}

bool Platform::canInterrupt()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

bool Platform::interrupt(qint64 processId)
{
#ifdef Q_OS_WIN
    // A console control event reaches every process on the console, ORVO
    // included, and R's GUI-less front end offers no other way in; the
    // running statement goes on until it ends.
    Q_UNUSED(processId)
    return false;
#else
    return processId > 0 && ::kill(pid_t(processId), SIGINT) == 0;
#endif
}

bool Platform::isRExecutablePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.endsWith(rExecutableName());
#else
    return QFileInfo(path).fileName() == rExecutableName();
#endif
}

QString Platform::executableFilter(const QString &fileName)
{
#ifdef Q_OS_WIN
    return fileName + QStringLiteral(" (*.exe)");
#else
    return fileName + QStringLiteral(" (") + fileName + QLatin1Char(')');
#endif
}

QString Platform::exampleRPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Program Files\\R-3.0.2\\bin\\x64\\R.exe");
#else
    return QStringLiteral("/usr/lib/R/bin/R");
#endif
}

QString Platform::exampleTexifyPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Program Files(x86)\\MiKTeX 2.9\\miktex\\bin\\texify.exe");
#else
    return helperFolder() + QStringLiteral("/texify");
#endif
}

QString Platform::texDistributionName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("MiKTeX");
#else
    return QStringLiteral("texify");
#endif
}

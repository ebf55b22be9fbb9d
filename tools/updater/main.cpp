// orvo-updater: replaces ORVO's folder by the signed update archive
// "update.zip" in it, once ORVO has ended, and starts ORVO again, the new
// version or, when anything fails, the old one. The folder is named, never
// guessed: in an installation the updater lives apart from it.
//   orvo-updater --folder application-folder [--wait pid] [--key public-key-file]

#include "UpdateInstaller.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {
// Waits at most two minutes for the process to end.
void waitFor(qint64 pid)
{
    if (pid <= 0)
        return;
#ifdef Q_OS_WIN
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid))) {
        WaitForSingleObject(process, 120000);
        CloseHandle(process);
    }
#else
    const QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() && (kill(pid_t(pid), 0) == 0 || errno == EPERM))
        QThread::msleep(100);
#endif
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString folder;
    QString key = QStringLiteral(ORVO_UPDATE_PUBLIC_KEY);
    qint64 pid = 0;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--wait")) {
            pid = arguments.at(i + 1).toLongLong();
        } else if (arguments.at(i) == QLatin1String("--folder")) {
            folder = arguments.at(i + 1);
        } else if (arguments.at(i) == QLatin1String("--key")) {
            QFile file(arguments.at(i + 1));
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            key = QString::fromLatin1(file.readAll());
        }
    }
    if (folder.isEmpty()) {
        QTextStream(stderr) << "usage: orvo-updater --folder application-folder [--wait pid] "
                               "[--key public-key-file]\n";
        return 2;
    }
    waitFor(pid);
    const QString archive = folder + QStringLiteral("/update.zip");
    const QString result =
        UpdateInstaller(folder, key, QStringLiteral(ORVO_VERSION)).install(archive);
    if (!result.isEmpty()) {
        QTextStream(stderr) << "orvo-updater: " << result << "\n";
        // A refused archive is not offered again.
        QFile::remove(archive);
        QFile::remove(archive + QStringLiteral(".minisig"));
    }
    QProcess::startDetached(UpdateInstaller::orvoIn(folder), {}, folder);
    return result.isEmpty() ? 0 : 1;
}

#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

// The running processes whose command line names `folder`: pdflatex gets its
// output folder on its command line, so these are what a compile in that
// folder still has running. Zombies have an empty command line.
inline QStringList processesNaming(const QString &folder)
{
    QStringList found;
    const QByteArray wanted = QDir(folder).absolutePath().toLocal8Bit();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(wanted))
            found << pid;
    }
    return found;
}

#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

// A small file system of its own (tmpfs), mounted while the object lives, to
// see what happens when a disk is full. Mounting needs root, as CI runs; a
// test without it skips with `whyNot()`.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, int kilobytes)
        : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("mounting a small disk needs root");
            return;
        }
        QDir().mkpath(folder);
        QProcess mount;
        mount.start(
            QStringLiteral("mount"),
            {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kilobytes), "tmpfs", folder});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
            m_whyNot = QStringLiteral("cannot mount a tmpfs: %1")
                           .arg(QString::fromLocal8Bit(mount.readAllStandardError()));
    }
    ~SmallDisk()
    {
        if (m_whyNot.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {"-l", m_folder});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when mounted.
    QString whyNot() const { return m_whyNot; }

    // Takes up every free byte, in a file of its own.
    bool fill() const
    {
        QFile file(m_folder + QStringLiteral("/filler"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (file.write(block) == block.size()) {
        }
        // The last bytes of all.
        while (file.write("x", 1) == 1) {
        }
        return true;
    }

private:
    QString m_folder;
    QString m_whyNot;
};

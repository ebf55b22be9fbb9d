#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace TestSupport {

// While alive, the desktop's opener found on the search path is a script
// that notes what it was asked to open and ends with `status`: a test has no
// desktop to open files in, and cannot make a real one fail on demand.
class DesktopOpener
{
public:
    explicit DesktopOpener(int status = 0)
        : m_path(qgetenv("PATH"))
    {
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                     QFile::encodeName(m_dir.filePath(QStringLiteral("opened"))) + "\"\nexit " +
                     QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~DesktopOpener() { qputenv("PATH", m_path); }
    DesktopOpener(const DesktopOpener &) = delete;
    DesktopOpener &operator=(const DesktopOpener &) = delete;

    // What it was asked to open, in turn.
    QStringList opened() const
    {
        QFile note(m_dir.filePath(QStringLiteral("opened")));
        if (!note.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace TestSupport

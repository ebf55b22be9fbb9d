#include "FileLock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool FileLock::tryLock(const QString &path)
{
    unlock();
    m_error.clear();
#ifdef Q_OS_WIN
    // No sharing: a second open fails while this handle lives, and the system
    // closes it, and deletes the file, when the process ends.
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                      GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED)
            m_error = QStringLiteral("Cannot make %1 (error %2)").arg(path).arg(code);
        return false;
    }
    m_handle = reinterpret_cast<qintptr>(handle);
#else
    const QByteArray name = QFile::encodeName(path);
    // The holder removes the file as it lets go; a lock taken on a file
    // removed meanwhile guards nothing, and is taken again on the new file.
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("Cannot make %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                m_error = QStringLiteral("Cannot lock %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_handle = fd;
            break;
        }
        ::close(fd);
    }
#endif
    m_path = path;
    return true;
}

void FileLock::unlock()
{
    if (m_handle == invalid)
        return;
#ifdef Q_OS_WIN
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(int(m_handle));
#endif
    m_handle = invalid;
}

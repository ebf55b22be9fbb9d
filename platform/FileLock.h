#pragma once

#include <QString>

// An exclusive lock on a file, held while the object lives, that the system
// lets go when the process ends however it ends: a run that crashed or was
// killed leaves no lock behind (Linux: flock(); Windows: the file opened
// without sharing). The file is made for the lock and removed with it.
class FileLock
{
public:
    FileLock() = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock() { unlock(); }

    // False when another process holds the lock, or the file cannot be made
    // (see error()).
    bool tryLock(const QString &path);
    void unlock();
    QString error() const { return m_error; }

private:
    static constexpr qintptr invalid = -1;
    qintptr m_handle = invalid;
    QString m_path;
    QString m_error;
};

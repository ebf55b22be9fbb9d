/*
 * Keeps a file system watch on a whole folder tree and reports a burst of changes once. Both
 * watcher signals restart m_quiet; when it runs out, watchTree() brings the watch up to date and
 * changed() goes out.
 */
#include "ProgramFolderWatcher.h"

#include <QDirIterator>
#include <QSet>

ProgramFolderWatcher::ProgramFolderWatcher(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMilliseconds);
    // Starting a running timer restarts it: events at 0, 100 and 250 ms give one timeout at 550
    // ms.
    const auto burst = [this] { m_quiet.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, burst);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, burst);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        // Before the signal, so files that came with the burst are already watched when a receiver
        // reads the folder.
        watchTree();
        emit changed();
    });
    watchTree();
}

void ProgramFolderWatcher::watchTree()
{
    // The iterator does not return the top folder itself, so it is put in first.
    QStringList folders{m_folder};
    QStringList files;
    QDirIterator it(m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        (it.fileInfo().isDir() ? folders : files).append(path);
    }
    // Files are watched anew every time: the watch of one replaced by a
    // rename may still follow the old file, which no longer changes.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    // Folders that are still there keep their watch; only vanished ones are removed and new ones
    // added.
    const QStringList watchedFolders = m_watcher.directories();
    const QSet<QString> present(folders.begin(), folders.end());
    QStringList gone;
    for (const QString &folder : watchedFolders) {
        if (!present.contains(folder))
            gone.append(folder);
    }
    if (!gone.isEmpty())
        m_watcher.removePaths(gone);
    const QSet<QString> watched(watchedFolders.begin(), watchedFolders.end());
    QStringList fresh = files;
    for (const QString &folder : folders) {
        if (!watched.contains(folder))
            fresh.append(folder);
    }
    if (!fresh.isEmpty())
        m_watcher.addPaths(fresh);
}

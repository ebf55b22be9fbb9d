#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// Watches a program's folder, every folder and file below it, and tells when
// something in it changed. Editors save in bursts (a new file written,
// renamed over the old one, its attributes set): one changed() comes after
// the last event of a burst. A file replaced by a rename is another file to
// the system's watch, so the tree is watched anew after every burst.
class ProgramFolderWatcher : public QObject
{
    Q_OBJECT

public:
    // How long the folder must stay quiet before a burst counts as over.
    static constexpr int quietMilliseconds = 300;

    explicit ProgramFolderWatcher(const QString &folder, QObject *parent = nullptr);

signals:
    void changed();

private:
    void watchTree();

    QString m_folder;
    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The records of many unattended runs side by side: every run.json found
// below some folders, one row per run, as CSV or JSON.
class RunSummary
{
public:
    struct Run
    {
        // The run's output folder, as found below the folders asked.
        QString folder;
        QString program;
        QString answersFile;
        int exitStatus = 0;
        QString started;
        double seconds = 0;
        // Each output file with its SHA-256.
        QList<QPair<QString, QString>> outputs;
    };

    // Reads the records below `folders`, in the order of their paths.
    static RunSummary collect(const QStringList &folders);

    QList<Run> runs() const { return m_runs; }
    // Folders that do not exist or hold no record, and records that cannot
    // be read, with why.
    QStringList problems() const { return m_problems; }
    // True when every run ended with exit status 0, and every record was read.
    bool succeeded() const;

    // One header line, then one line per run; the outputs in one field, as
    // "file=sha256" joined by ";".
    QByteArray csv() const;
    QByteArray json() const;

private:
    QList<Run> m_runs;
    QStringList m_problems;
};

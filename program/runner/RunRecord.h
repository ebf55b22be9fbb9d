#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

// What an unattended run leaves beside the outputs it made, so that a run
// can be checked and repeated: "run.json" names the program (with its
// SHA-256), the answers the forms took, the R it ran in, when it ran, how it ended and
// every output file with its SHA-256; "run.log" is what R wrote.
class RunRecord
{
public:
    static const QString recordName; // "run.json"
    static const QString logName;    // "run.log"
    // Held by the run writing into the folder: one run at a time.
    static const QString lockName; // ".orvo-run.lock"

    explicit RunRecord(const QString &package);

    // What `folder` holds before the run: files found again unchanged at
    // its end are an earlier run's, not this run's outputs.
    void noteEarlierFiles(const QString &folder);
    // R's console text, in the order it came; the first "R version" line
    // names the R.
    void addOutput(const QString &text);
    void setSessionInfo(const QString &text) { m_sessionInfo = text; }
    // The answers the forms took, as an answers file holds them.
    void setAnswers(const QJsonObject &answers) { m_answers = answers; }
    // The answers file the run was given; "" when none.
    void setAnswersFile(const QString &path) { m_answersFile = path; }
    void setStarted(const QDateTime &started) { m_started = started; }

    // Writes both files into `folder` (the program's output folder); each
    // appears only whole. "" or why it could not.
    QString write(const QString &folder, int exitStatus, const QDateTime &ended) const;

private:
    // The record as run.json holds it, for the outputs found in `folder`.
    QJsonObject json(const QString &folder, int exitStatus, const QDateTime &ended) const;

    // A file's size and last change, by its path in the folder.
    struct Stamp
    {
        qint64 size = 0;
        QDateTime changed;
        bool operator==(const Stamp &other) const
        {
            return size == other.size && changed == other.changed;
        }
    };
    static QHash<QString, Stamp> files(const QString &folder);

    QHash<QString, Stamp> m_earlier;
    QString m_package;
    QJsonObject m_answers;
    QString m_answersFile;
    QString m_transcript;
    QString m_rVersion;
    QString m_sessionInfo;
    QDateTime m_started;
};

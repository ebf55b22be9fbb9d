#pragma once

#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>

class QProcess;

// pandoc run on a report's final LaTeX text, one file after the other, each
// made in the program folder and put at its place only when whole. Ends
// with what could not be made and what pandoc left out.
class PandocRun : public QObject
{
    Q_OBJECT

public:
    struct File
    {
        QString format; // "docx" or "html"
        QString target;
    };
    struct Result
    {
        // One line for each file not made.
        QStringList problems;
        // What the files lack that the PDF has.
        QStringList warnings;
        // The files made.
        QStringList made;
    };
    using Done = std::function<void(const Result &)>;

    explicit PandocRun(QObject *parent = nullptr);
    ~PandocRun() override;

    // pandoc on the search path; "" when it is not installed.
    static QString executable();
    // The problem to tell when pandoc is not installed.
    static QString missingMessage();

    // Makes `files` from the LaTeX file `latex`, whose images lie in
    // `folders`; pandoc runs in the first, where `stem` names the files it
    // writes. `done` follows, also
    // when nothing could be made. One run at a time: a run that is going on
    // is ended first, and its `done` never comes.
    void start(const QString &latex, const QStringList &folders, const QString &stem, bool toc,
               const QString &language, const QVector<File> &files, Done done);
    // Ends the run: its `done` never comes.
    void cancel();
    bool isRunning() const { return m_process != nullptr; }

private:
    void next();
    void finished();

    QString m_pandoc;
    QString m_input;
    QStringList m_folders;
    QString m_stem;
    bool m_toc = false;
    QVector<File> m_files;
    Done m_done;
    Result m_result;
    QProcess *m_process = nullptr;
    // Asking pandoc for its version comes first.
    bool m_askingVersion = false;
};

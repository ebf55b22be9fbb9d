#pragma once

#include "CommandLine.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <memory>

class AnswersFile;
class FileLock;
class ISequence;
class ProgramManager;
class ProgramViewer;
class RManager;
class RRequest;
class RunRecord;
class SequenceGui;
class StopSignals;

// A program run without anyone at the screen: its forms filled from an
// answers file and submitted as a user would, its scripts and reports run
// as usual, and whatever a window would show told on standard error. It
// follows the run through the signals of the runner, the steps and R, and
// ends with an exit status for each kind of failure.
class UnattendedRun : public QObject
{
    Q_OBJECT

public:
    enum Exit {
        Done = 0,
        Usage = 2,
        Refused = 3,
        AnswerError = 4,
        InputRefused = 5,
        ScriptFailed = 6,
        ReportFailed = 7,
        RStopped = 8,
        PackagesMissing = 9,
        OutputFailed = 10
    };

    explicit UnattendedRun(const CommandLine &line, QObject *parent = nullptr);
    ~UnattendedRun() override;

    // Runs the program to its end or to its first failure.
    int exec();

private:
    // Follows a step view from its first visit on.
    void watch(ISequence *view);
    // Outcomes are ISequence::Outcome values.
    void scriptEnded(int outcome, const QString &message);
    void reportEnded(ISequence *report, int outcome, const QString &message);
    void rStatusChanged();
    // Replays the form's next visit from the answers, then submits it.
    void fillAndSubmit(SequenceGui *form);
    // The run's status is known: R's session info is asked for the record,
    // then exec() returns.
    void finish(int status, const QString &message = QString());
    void stopWaiting();

    CommandLine m_line;
    RManager *m_r;
    ProgramViewer *m_viewer;
    ProgramManager *m_runner;
    QJsonObject m_answers;
    // What the forms took, visit by visit.
    std::unique_ptr<AnswersFile> m_accepted;
    std::unique_ptr<RunRecord> m_record;
    QHash<QString, int> m_visits;
    RRequest *m_sessionInfo;
    StopSignals *m_stopSignals;
    // Only one run writes into a program's output folder at a time.
    std::unique_ptr<FileLock> m_folderLock;
    QEventLoop m_loop;
    bool m_rStarted = false;
    bool m_over = false;
    int m_status = -1;
};

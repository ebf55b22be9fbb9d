#pragma once

#include "CommandLine.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>

class IGuiWidget;
class ProgramManager;
class ProgramViewer;
class QTimer;
class QWidget;
class RManager;
class SequenceGui;

// A program run without anyone at the screen: its forms filled from an
// answers file and submitted as a user would, its scripts and reports run
// as usual, and whatever a window would show told on standard error. Ends
// with an exit status for each kind of failure.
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
        PackagesMissing = 9
    };

    explicit UnattendedRun(const CommandLine &line, QObject *parent = nullptr);
    ~UnattendedRun() override;

    // Runs the program to its end or to its first failure.
    int exec();

private:
    // "run.json" and "run.log" in the program's output folder.
    void writeRecord(int status) const;
    // R's sessionInfo(), when R is still there to ask.
    QString sessionInfo();
    void check();
    void fillAndSubmit(SequenceGui *form);
    void finish(int status, const QString &message = QString());
    static QVariant argument(const QJsonValue &value, bool *ok);

    CommandLine m_line;
    RManager *m_r;
    ProgramManager *m_runner;
    ProgramViewer *m_viewer;
    QTimer *m_tick;
    QJsonObject m_answers;
    QHash<QString, int> m_visits;
    QPointer<QWidget> m_page;
    QPointer<SequenceGui> m_submitted;
    QSet<QObject *> m_reported;
    bool m_rStarted = false;
    int m_status = -1;
    QString m_transcript;
    QString m_rVersion;
    QString m_sessionInfo;
    QDateTime m_started;
};

#pragma once

#include "ISequence.h"
#include "RRequest.h"
#include "WaitCursor.h"

#include <QElapsedTimer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class ProgramManager;
class QTimer;
class ROutputView;
class StepNavigator;

// A script step: runs one R script of the program, shows the time it takes,
// a progress bar that the script drives with script.setProgress(), and what
// the script printed.
class SequenceScript : public ISequence
{
    Q_OBJECT

public:
    enum State { Idle = 0, WaitingForR = 1, Running = 2 };
    // Reported true by the statement once the script has run to its end.
    static const QString completedVariable;
    // Milliseconds since the script was sent to R.
    using Clock = std::function<qint64()>;

    SequenceScript(StepNavigator *navigator, IRSession *r, const QString &file,
                   QWidget *parent = nullptr);
    // Gives the runner the views of script steps.
    static void install(ProgramManager &runner);

    void start() override;
    void reset() override;
    void runCommand(const QString &command, const QVariantList &arguments) override;

    // "hh:mm:ss", with "<n> day(s) - " in front from the first full day on.
    static QString elapsedText(qint64 milliseconds);
    // Replaces the stopwatch; the clock counts from the moment it is set.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    State state() const { return m_state; }
    QLabel *status() const { return m_status; }
    QLabel *timer() const { return m_timer; }
    QLabel *progressText() const { return m_progress; }
    QLabel *failureText() const { return m_failure; }
    QProgressBar *progressBar() const { return m_bar; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *runAgainButton() const { return m_runAgain; }
    // What the script printed, as shown on the page.
    ROutputView *output() const { return m_output; }

public slots:
    void timerTick();
    // Interrupts the running script.
    void stopScript();

private:
    // The script went to R: the clock runs.
    void run();
    void scriptEnded(IRSession::StatementEnd end);
    // Ends a run: the clock stops and `status` is shown.
    void finish(const QString &status);
    // What script.setProgress asked to show; value -1 keeps the bar's value.
    struct Progress
    {
        bool shown = false;
        int value = -1;
        QString text;
    };
    void showProgress(const Progress &progress);
    // Drops a progress update not shown yet.
    void dropProgress();

    StepNavigator *m_navigator;
    IRSession *m_r;
    QString m_file;
    State m_state = Idle;
    RRequest m_script;
    WaitCursor m_waitCursor;
    QTimer *m_tick;
    // A script may report progress far more often than a screen shows it:
    // one update is shown at once, those within the next frame wait, and
    // only the last of them is shown when the frame ends.
    QTimer *m_progressFrame;
    std::optional<Progress> m_pendingProgress;
    QElapsedTimer m_stopwatch;
    Clock m_clock;
    QLabel *m_status;
    // Under the status when the script did not run to its end.
    QLabel *m_failure;
    QLabel *m_timerIcon;
    QLabel *m_timer;
    QProgressBar *m_bar;
    QLabel *m_progress;
    QPushButton *m_stop;
    QPushButton *m_runAgain;
    // What R printed while it ran the script's statement: the page keeps it
    // after the program went on, until the script runs again.
    ROutputView *m_output;
};

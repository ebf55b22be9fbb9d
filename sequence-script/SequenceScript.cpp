/*
 * Runs one R script as a program step and shows its status, elapsed time, progress and printed
 * output. start() clears the page and sends the script through m_script, whose signals then drive
 * the page: waiting sets WaitingForR, sent calls run(), and finished calls scriptEnded(). While R
 * works, m_tick refreshes the time and runCommand() feeds the progress bar. scriptEnded() calls
 * finish() to put the page back to Idle, then emits the outcome. A lost or interrupted script
 * stays on its step, while one whose statement finished, even with an R error, moves the navigator
 * on.
 */
#include "SequenceScript.h"

#include "ProgramManager.h"
#include "ROutputView.h"
#include "RProtocol.h"
#include "StepNavigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QFont boldArial(int points)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(true);
    return font;
}

// The row is returned without a parent; the layout it is added to takes it over. The equal
// stretches on both sides share the spare width, which keeps `middle` centred.
QHBoxLayout *centredRow(QWidget *middle)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(middle);
    row->addStretch();
    return row;
}
} // namespace

const QString SequenceScript::completedVariable = QStringLiteral("seq_script");

// The labels, bar, buttons and output view are created without a parent and get one when they join
// the layouts under `container`, so the widget tree deletes them. The navigator and the R session
// are plain pointers used for as long as this page lives, so both must outlive it.
SequenceScript::SequenceScript(StepNavigator *navigator, IRSession *r, const QString &file,
                               QWidget *parent)
    : ISequence(parent)
    , m_navigator(navigator)
    , m_r(r)
    , m_file(file)
    , m_script(r)
    , m_tick(new QTimer(this))
    , m_progressFrame(new QTimer(this))
    , m_status(new QLabel)
    , m_failure(new QLabel)
    , m_timerIcon(new QLabel)
    , m_timer(new QLabel)
    , m_bar(new QProgressBar)
    , m_progress(new QLabel)
    , m_stop(new QPushButton(tr("Stop")))
    , m_runAgain(new QPushButton(tr("Run again")))
    , m_output(new ROutputView)
{
    resize(598, 508);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("viewer-script"));
    outer->addWidget(container);

    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Fixed));
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(boldArial(12));
    m_status->setStyleSheet(QStringLiteral("color: #333"));
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    m_failure->setObjectName(QStringLiteral("failure"));
    // The link target is only a marker. A QLabel does not open links by itself unless told to, so
    // a click ends in the linkActivated connection below, which shows the console.
    m_failure->setText(QStringLiteral("<a href=\"console\">%1</a>")
                           .arg(tr("R reported an error: the script did not run to its end. "
                                   "Show the R console")));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->hide();
    layout->addWidget(m_failure);

    auto *timerRow = new QHBoxLayout;
    timerRow->setContentsMargins(0, 0, 0, 0);
    timerRow->addStretch();
    m_timerIcon->setObjectName(QStringLiteral("timer_icon"));
    m_timerIcon->setPixmap(QPixmap(QStringLiteral(":/sequence-script/images/timer.png"))
                               .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_timer->setObjectName(QStringLiteral("timer"));
    m_timer->setMinimumHeight(30);
    m_timer->setFont(boldArial(10));
    m_timer->setStyleSheet(QStringLiteral("color: #555;"));
    m_timer->setAlignment(Qt::AlignCenter);
    timerRow->addWidget(m_timerIcon);
    timerRow->addWidget(m_timer);
    timerRow->addStretch();
    layout->addLayout(timerRow);

    auto *gap = new QWidget(container);
    gap->setObjectName(QStringLiteral("widget"));
    gap->setFixedHeight(50);
    layout->addWidget(gap);

    m_bar->setObjectName(QStringLiteral("progressbar"));
    m_bar->setFixedWidth(300);
    m_bar->setAlignment(Qt::AlignCenter);
    // Matches the values runCommand() lets through, so a reported number is used as a percentage
    // without conversion.
    m_bar->setRange(0, 100);
    layout->addLayout(centredRow(m_bar));
    m_progress->setObjectName(QStringLiteral("progress"));
    // A long message wraps instead of being cut on both sides.
    m_progress->setWordWrap(true);
    m_progress->setStyleSheet(QStringLiteral("color: #333"));
    m_progress->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progress);

    // Beyond what R reports: a way to end a long computation.
    m_stop->setObjectName(QStringLiteral("nicebutton"));
    m_stop->setIcon(QIcon(QStringLiteral(":/resources/stop.png")));
    m_stop->hide();
    layout->addLayout(centredRow(m_stop));
    // The script was stopped, or R went away with it: run it again (once R
    // is back).
    m_runAgain->setObjectName(QStringLiteral("nicebutton"));
    m_runAgain->setIcon(QIcon(QStringLiteral(":/sequence-end/images/restart.png")));
    m_runAgain->hide();
    layout->addLayout(centredRow(m_runAgain));
    // What the script prints takes the room below the status and the
    // progress.
    m_output->setObjectName(QStringLiteral("viewer-script-output"));
    m_output->setMinimumHeight(100);
    layout->addWidget(m_output, 1);

    // Sent when the script has to wait for R. stopScript() does nothing in this state, and run()
    // replaces both the state and the text once the script has gone out.
    connect(&m_script, &RRequest::waiting, this, [this] {
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
    });
    connect(&m_script, &RRequest::sent, this, &SequenceScript::run);
    connect(&m_script, &RRequest::finished, this, &SequenceScript::scriptEnded);
    connect(m_tick, &QTimer::timeout, this, &SequenceScript::timerTick);
    // Single shot, because each shown update arms the timer again by hand. A frame that ends with
    // nothing pending leaves it stopped, and the next update is then shown at once.
    m_progressFrame->setSingleShot(true);
    m_progressFrame->setInterval(16);
    connect(m_progressFrame, &QTimer::timeout, this, [this] {
        if (!m_pendingProgress)
            return;
        // The exchange empties m_pendingProgress while taking its value. If it stayed filled, each
        // frame would show the same update again and the timer would never come to rest.
        showProgress(*std::exchange(m_pendingProgress, std::nullopt));
        m_progressFrame->start();
    });
    connect(m_stop, &QPushButton::clicked, this, &SequenceScript::stopScript);
    connect(m_runAgain, &QPushButton::clicked, this, &SequenceScript::start);
    connect(m_failure, &QLabel::linkActivated, this, [this] { m_navigator->showConsole(); });
    // The signal carries the number of the statement that printed, so text from any other
    // statement is kept off this page.
    connect(m_r, &IRSession::statementOutput, this,
            [this](qint64 statement, const QString &text, bool error) {
                if (statement == m_script.statement())
                    m_output->addText(text, error ? ROutputBacklog::Error : ROutputBacklog::Output);
            });
}

// Registers a factory instead of a view: a page is built when the manager asks for one. The
// manager then serves as navigator and supplies the R session, and the step's "file" text names
// the script.
void SequenceScript::install(ProgramManager &runner)
{
    runner.setViewFactory(
        StepScript, [](ProgramManager &manager, const StepDefinition &step, const StepReference &) {
            return new SequenceScript(&manager, manager.r(), step.dataText(QStringLiteral("file")));
        });
}

// Fractions of a second are cut off, not rounded: 1999 gives "00:00:01". For 90061000, one day of
// 86400000 is taken out and 3661000 is left, which is 3661 seconds, so the text is "1 day(s) -
// 01:01:01".
QString SequenceScript::elapsedText(qint64 milliseconds)
{
    const qint64 day = 24LL * 3600 * 1000;
    const qint64 days = milliseconds / day;
    const qint64 seconds = (milliseconds % day) / 1000;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return days > 0 ? tr("%1 day(s) - ").arg(days) + time : time;
}

// Also the slot of the "Run again" button, so it first removes all that an earlier run left on the
// page. The completion variable has to be forgotten before the script is sent: a TRUE from the
// last run would make a script that fails now count as completed. The state and status text do not
// change here but with the signals of m_script.
void SequenceScript::start()
{
    m_runAgain->hide();
    m_failure->hide();
    dropProgress();
    m_progress->hide();
    m_bar->hide();
    m_timerIcon->hide();
    m_timer->hide();
    m_timer->setText(QStringLiteral("00:00:00"));
    m_output->clearText();
    m_output->setPlaceholderText(tr("What the script prints shows here."));
    // The statement says when the script has run to its end: an error stops
    // it before that (R drops the rest of the line), whatever R printed.
    m_r->forgetVariable(completedVariable);
    // A script that R went away with is not run again by itself: it may have
    // done part of its work, and the user decides.
    m_script.send(QStringLiteral("source(%1); %2")
                      .arg(RProtocol::rStringLiteral(m_navigator->programFolder() +
                                                     QLatin1Char('/') + m_file),
                           IRSession::variableCommand(completedVariable, QStringLiteral("TRUE"))),
                  QStringLiteral("[User script: ") + m_file + QLatin1Char(']'), RRequest::GiveUp);
}

void SequenceScript::run()
{
    m_state = Running;
    m_status->setText(tr("Executing script..."));
    m_stopwatch.start();
    // A clock given through setClock() is kept. The default one is set once and reads m_stopwatch,
    // which is restarted above, so it also counts from zero on later runs.
    if (!m_clock)
        m_clock = [this] { return m_stopwatch.elapsed(); };
    // Ticking several times a second keeps the shown second from lagging by more than about 0.3 s.
    m_tick->start(300);
    // Only where a running statement can be interrupted.
    m_stop->setVisible(m_r->canInterrupt());
    m_waitCursor.set(true);
}

// The waiting progress update is dropped before the bar is hidden, so the frame timer cannot bring
// the bar back afterwards. This method itself leaves the status text and the printed output as
// they are.
void SequenceScript::reset()
{
    m_script.cancel();
    dropProgress();
    m_progress->hide();
    m_bar->hide();
    m_state = Idle;
}

// The step ends with its own statement, not at the first moment R is idle.
void SequenceScript::scriptEnded(IRSession::StatementEnd end)
{
    // Undoes the set(true) of run(). It stands before the switch so that no way of ending can skip
    // it.
    m_waitCursor.set(false);
    // A script that was stopped, or lost with R, keeps the program on its
    // step: the steps after it would work on results it never made. One that
    // failed goes on like any other (R's error is in the console and the top
    // bar), and its page says so.
    switch (end) {
    case IRSession::Lost:
    case IRSession::Interrupted:
        finish(end == IRSession::Lost ? tr("R stopped before the script finished.")
                                      : tr("Script interrupted."));
        m_runAgain->show();
        // finish() has just put this text in the label, so the page and the receiver of the signal
        // give the same reason. Returning without next() is what holds the program here.
        emit ended(Stopped, m_status->text());
        return;
    case IRSession::Finished: {
        finish(tr("Script finished!"));
        // start() made R's side forget this variable, and the statement sets it after source() has
        // returned. A script that stops with an error halfway never gets there, so the variable is
        // not true and the step ends as Failed.
        const bool completed = m_r->variableIsTrue(completedVariable);
        m_failure->setVisible(!completed);
        if (completed)
            emit ended(Done, QString());
        else
            emit ended(Failed, tr("R reported an error: the script did not run to its end."));
        // Comes after `ended` is emitted, so the outcome of this step is reported before the
        // program moves on.
        m_navigator->next();
        return;
    }
    }
}

// Shared by all endings in scriptEnded(). The time label is not hidden, so it keeps the last time
// a tick wrote, which may be up to one tick old. The placeholder is changed only for an empty
// output, where it replaces the hint set by start().
void SequenceScript::finish(const QString &status)
{
    m_tick->stop();
    m_stop->hide();
    m_status->setText(status);
    if (m_output->isEmpty())
        m_output->setPlaceholderText(tr("The script printed nothing."));
    dropProgress();
    m_progress->hide();
    m_bar->hide();
    m_state = Idle;
}

// Needs m_clock to be filled, by run() or by setClock(), since calling an empty std::function
// throws.
void SequenceScript::timerTick()
{
    const qint64 elapsed = m_clock();
    // The time stays hidden during the first second, so a script that takes 0.9 s never flashes a
    // clock on the page.
    if (!m_timer->isVisible() && elapsed >= 1000) {
        m_timer->show();
        m_timerIcon->show();
    }
    m_timer->setText(elapsedText(elapsed));
}

// Only asks for the interruption. The page changes when the end of the statement is reported to
// scriptEnded(), so the state remains Running until then.
void SequenceScript::stopScript()
{
    if (m_state == Running)
        m_r->interrupt(m_script.statement());
}

// The three arguments are whether to show the bar, its value and its text. Other commands are
// ignored without a message, while a wrong number of arguments is reported to the navigator.
void SequenceScript::runCommand(const QString &command, const QVariantList &arguments)
{
    if (command != QLatin1String("script.setProgress"))
        return;
    if (arguments.size() != 3) {
        m_navigator->reportError(tr("script.setProgress: Wrong parameters."));
        return;
    }
    Progress progress;
    // Any first argument other than "true", in whatever case, leaves the default Progress, which
    // hides the bar; the value and the text are then not looked at.
    if (arguments.at(0).toString().toLower() == QLatin1String("true")) {
        bool isInteger = false;
        const int value = arguments.at(1).toString().toInt(&isInteger);
        // "50" gives 50. Text that is not a whole number, such as "abc" or "12.5", gives 0. A
        // whole number out of range, such as 150 or -5, gives -1, which updates the text but
        // leaves the bar where it is.
        progress = {true,
                    !isInteger                   ? 0
                    : value >= 0 && value <= 100 ? value
                                                 : -1,
                    arguments.at(2).toString()};
    }
    // If 10, 11 and 12 arrive within one frame, 10 is shown at once, 11 is overwritten here by 12,
    // and 12 is shown when the frame ends.
    if (m_progressFrame->isActive()) {
        m_pendingProgress = progress;
        return;
    }
    showProgress(progress);
    m_progressFrame->start();
}

// The text and value are set before the widgets are shown, so the bar does not appear with those
// of an earlier update.
void SequenceScript::showProgress(const Progress &progress)
{
    if (!progress.shown) {
        m_progress->hide();
        m_bar->hide();
        return;
    }
    m_progress->setText(progress.text);
    if (progress.value >= 0)
        m_bar->setValue(progress.value);
    m_progress->show();
    m_bar->show();
}

// Both parts are needed: a running timer would hold back the first update of the next run, and a
// value left waiting could show up in that run.
void SequenceScript::dropProgress()
{
    m_progressFrame->stop();
    m_pendingProgress.reset();
}

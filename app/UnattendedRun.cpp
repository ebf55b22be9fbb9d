/*
 * Plays a program through with no user and turns what happens into one exit status and a run
 * record. The constructor connects the runner, R and the stop signals to handlers, and watch()
 * does the same for each step view. exec() checks the answers and the output folder, starts R and
 * the program, and then waits in m_loop while signals drive the run. Failures and the program's
 * end meet in finish(), which keeps the first status it is given. stopWaiting() then ends the loop
 * and exec() writes the record. m_status stays below 0 for as long as the run is undecided.
 */
#include "UnattendedRun.h"

#include "AnswersFile.h"
#include "FileLock.h"
#include "IGuiWidget.h"
#include "Manifest.h"
#include "PathDetection.h"
#include "ProgramFolders.h"
#include "ProgramManager.h"
#include "ProgramPackage.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "RPathSetting.h"
#include "RRequest.h"
#include "RunRecord.h"
#include "SequenceGui.h"
#include "SequenceReport.h"
#include "SequenceScript.h"
#include "SettingsValue.h"
#include "StopSignals.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

namespace {
void say(const QString &text)
{
    QTextStream err(stderr);
    err << text << "\n";
    err.flush();
}

// R's session info goes into the record when R answers within this time.
constexpr int sessionInfoWait = 30000;
// finish() has R fill this variable and the handler of m_sessionInfo reads it back, so both must
// use the same name.
const QString sessionInfoVariable = QStringLiteral("orvo_session");
} // namespace

// Members are set in the order the header declares them, so m_r and m_viewer are ready before
// m_runner and m_sessionInfo take them.
UnattendedRun::UnattendedRun(const CommandLine &line, QObject *parent)
    : QObject(parent)
    , m_line(line)
    , m_r(RManager::getInstance())
    , m_viewer(new ProgramViewer)
    , m_runner(new ProgramManager(m_r, m_viewer, this))
    , m_accepted(std::make_unique<AnswersFile>())
    , m_sessionInfo(new RRequest(m_r, this))
    , m_stopSignals(new StopSignals(this))
    , m_folderLock(std::make_unique<FileLock>())
{
    m_viewer->resize(900, 700);
    // Widgets count as visible only on a shown page: the run shows its pages
    // on the offscreen platform.
    m_viewer->show();
    ProgramViewer::installViews(*m_runner);
    SequenceScript::install(*m_runner);
    SequenceGui::install(*m_runner);
    // The settings are only read: runs side by side must not write them.
    SequenceReport::install(*m_runner, PathDetection::detectTexifyPath(), m_line.formats);

    // Connected before exec() opens the program, so that the view of the first step is watched
    // too.
    connect(m_viewer, &ProgramViewer::viewAdded, this, &UnattendedRun::watch);
    connect(m_runner, &ProgramManager::programFailed, this,
            [this](const QString &text, const QString &details) {
                finish(Refused, details.isEmpty() ? text : text + QLatin1Char('\n') + details);
            });
    connect(m_runner, &ProgramManager::packagesMissing, this,
            [this](const QStringList &packages, const QString &installCommand) {
                const QString text =
                    QStringLiteral(
                        "R lacks packages the program uses: %1. Install them in R with: %2")
                        .arg(packages.join(QStringLiteral(", ")), installCommand);
                if (!m_line.keepGoing) {
                    finish(PackagesMissing, text);
                    return;
                }
                say(text + QStringLiteral("; going on (--keep-going)."));
                m_runner->startAnyway();
            });
    // A step shown after the status is settled is not part of the run's log.
    connect(m_runner, &ProgramManager::stepShown, this, [this](const QString &name) {
        if (m_status < 0)
            say(QStringLiteral("Step: %1").arg(name));
    });
    connect(m_runner, &ProgramManager::programEnded, this,
            [this] { finish(Done, QStringLiteral("The program reached its end.")); });
    connect(m_runner, &ProgramManager::errorReported, this,
            [](const QString &text) { say(QStringLiteral("R: ") + text); });
    connect(m_runner, &ProgramManager::noticeReported, this,
            [](const QString &text) { say(text); });
    connect(m_r, &IRSession::serverStatusChanged, this, &UnattendedRun::rStatusChanged);
    connect(m_r, &IRSession::unresponsive, this, [this] {
        finish(RStopped, QStringLiteral("R does not answer: %1").arg(m_r->rPath()));
    });
    // m_record is made in exec() once the answers are read. Until then R's lines are not recorded,
    // though errors are still told.
    connect(m_r, &IRSession::consoleNewLine, this, [this](const QString &text, bool error, bool) {
        if (m_record)
            m_record->addOutput(text);
        if (error)
            say(text.trimmed());
    });
    // A scheduler's time limit, or Ctrl+C: R is ended and the record says so.
    connect(m_stopSignals, &StopSignals::received, this, [this](int signal) {
        if (m_status >= 0) // over already: no more waiting for R
            stopWaiting();
        else
            finish(StopSignals::exitStatus(signal),
                   QStringLiteral("Stopped by signal %1.").arg(signal));
    });
    // The request sent by finish() is over. The text must be stored before stopWaiting(), because
    // exec() writes the record as soon as the loop ends.
    connect(m_sessionInfo, &RRequest::finished, this, [this] {
        if (m_record)
            m_record->setSessionInfo(m_r->variable(sessionInfoVariable));
        stopWaiting();
    });
}

UnattendedRun::~UnattendedRun()
{
    // m_runner is a child of this object and is destroyed only after this body, so it is closed
    // while the viewer it was given still exists.
    m_runner->close();
    m_r->stop();
    // The viewer was made without a parent, so it has to be deleted by hand.
    delete m_viewer;
}

// Problems found before R starts return Usage, AnswerError or OutputFailed directly and leave no
// record. From the start of R on, the result is m_status, unless writing the record fails after a
// run that was Done.
int UnattendedRun::exec()
{
    // A program without forms needs no answers.
    if (!m_line.answers.isEmpty()) {
        QFile answers(m_line.answers);
        QJsonParseError problem{};
        if (!answers.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("Cannot read the answers %1").arg(m_line.answers));
            return Usage;
        }
        const QJsonDocument document = QJsonDocument::fromJson(answers.readAll(), &problem);
        // Broken JSON gives a null document and a valid array gives one that is no object; both
        // end here, and problem.error tells them apart. The text [1] parses without error and gets
        // the first message, while a file cut off in the middle gets the parser's own words.
        if (!document.isObject()) {
            say(QStringLiteral("The answers %1 are not a JSON object: %2")
                    .arg(m_line.answers, problem.error == QJsonParseError::NoError
                                             ? QStringLiteral("the file holds a JSON array or "
                                                              "value, not an object of forms")
                                             : problem.errorString()));
            return AnswerError;
        }
        m_answers = document.object();
    }
    m_record = std::make_unique<RunRecord>(m_line.package);
    if (!m_line.answers.isEmpty())
        m_record->setAnswersFile(QFileInfo(m_line.answers).absoluteFilePath());

    QSettings settings;
    const QString rPath = RPathSetting::read(settings, PathDetection::detectRPath);
    m_r->setRPath(rPath);
    // The command line wins over the stored setting, and a folder in the user's home serves when
    // both are empty.
    QString output = m_line.output.isEmpty()
                         ? SettingsValue::text(settings.value(QStringLiteral("outputfolder")))
                         : m_line.output;
    if (output.isEmpty())
        output = QDir::homePath() + QStringLiteral("/ORVOOutput");
    QDir().mkpath(output);
    // Set before the program's folder is worked out, since the next statement reads it back from
    // m_r. The absolute path no longer depends on the working directory.
    m_r->setOutputFolder(QFileInfo(output).absoluteFilePath());
    const QString folder = ProgramFolders::programOutputFolder(m_r->outputFolder(), m_line.package);
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("Cannot make the output folder %1").arg(folder));
        return OutputFailed;
    }
    // Files of two runs in one folder, and a record listing the other run's
    // outputs, would pass for one run's results.
    if (!m_folderLock->tryLock(folder + QLatin1Char('/') + RunRecord::lockName)) {
        // An empty error() means that another run holds the lock; otherwise the text tells why
        // locking itself failed.
        say(m_folderLock->error().isEmpty()
                ? QStringLiteral("Another run is writing into %1. Runs at the same time need "
                                 "output folders of their own (--output).")
                      .arg(folder)
                : m_folderLock->error());
        return OutputFailed;
    }
    // Done under the lock and before R starts, while the folder holds nothing from this run.
    m_record->noteEarlierFiles(folder);

    // The same program and answers make the same PDFs: LaTeX dates them,
    // and names them, by the program's last change.
    const Manifest manifest = readPackageManifest(m_line.package);
    // A date set by the caller stands, and FORCE_SOURCE_DATE is then left as it is too. Both must
    // be set before R starts, because a process receives its environment at its start.
    if (!qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH")) {
        const QDateTime changed = manifest.lastChange();
        // The value counts seconds since 1970 in UTC: a last change at midnight UTC on 1 January
        // 2024 gives 1704067200. A program without a valid date gets 0, which is still the same on
        // each run.
        qputenv("SOURCE_DATE_EPOCH",
                QByteArray::number(changed.isValid() ? changed.toSecsSinceEpoch() : 0));
        qputenv("FORCE_SOURCE_DATE", "1");
    }

    m_record->setStarted(QDateTime::currentDateTimeUtc());
    say(QStringLiteral("Starting R: %1").arg(rPath));
    m_r->start();
    m_runner->open(m_line.package);
    // start() or open() may already have led to finish() and stopWaiting(). Quitting a loop that
    // does not run yet has no effect, so without m_over this would wait for an end that has
    // passed.
    if (!m_over)
        m_loop.exec();
    // stopWaiting() is called only once m_status is set, and finish() never changes it again, so
    // the status written here is final.
    m_record->setAnswers(m_accepted->json());
    const QString problemWriting =
        m_record->write(folder, m_status, QDateTime::currentDateTimeUtc());
    if (problemWriting.isEmpty())
        return m_status;
    say(problemWriting);
    // A run that did its work but left no record did not succeed.
    return m_status == Done ? OutputFailed : m_status;
}

void UnattendedRun::watch(ISequence *view)
{
    // Views are made once per step and shown again on later visits.
    connect(view, &ISequence::ended, this,
            [this, view](ISequence::Outcome outcome, const QString &message) {
                // Whatever a view reports after the status is settled must not reach the log or
                // the accepted answers.
                if (m_status >= 0)
                    return;
                if (auto *form = qobject_cast<SequenceGui *>(view)) {
                    m_accepted->add(form->file(), form->visitAnswers());
                    say(QStringLiteral("Form %1: submitted").arg(form->file()));
                } else if (qobject_cast<SequenceScript *>(view)) {
                    scriptEnded(outcome, message);
                } else if (qobject_cast<SequenceReport *>(view)) {
                    reportEnded(view, outcome, message);
                }
            });
    connect(view, &ISequence::rErrorReported, this, [this](const QString &message) {
        if (m_status >= 0)
            return;
        if (!m_line.keepGoing)
            finish(ScriptFailed, message);
        else
            say(message + QStringLiteral("; going on (--keep-going)."));
    });
    auto *form = qobject_cast<SequenceGui *>(view);
    if (!form)
        return;
    // Filled once the form's start is over, as a user would; a form taken
    // away meanwhile is not.
    connect(
        form, &SequenceGui::awaitingInput, form,
        [this, form] {
            // Tested when the queued call arrives, because the run may have ended since the signal
            // was sent.
            if (m_status < 0)
                fillAndSubmit(form);
        },
        Qt::QueuedConnection);
    // replay() answers through this signal. Without an error the button is clicked as a user
    // would, so the form can still refuse its input through submitRefused.
    connect(form, &SequenceGui::replayed, this, [this, form](const QString &error) {
        if (m_status >= 0)
            return;
        if (!error.isEmpty())
            finish(AnswerError, QStringLiteral("Form %1, %2").arg(form->file(), error));
        else
            form->submitButton()->click();
    });
    connect(
        form, &SequenceGui::submitRefused, this,
        [this, form](const QString &widget, const QString &message) {
            // Needs no test of m_status, since finish() ignores each call after the first. An
            // empty widget name means that the refusal is not tied to one widget.
            finish(
                InputRefused,
                widget.isEmpty()
                    ? QStringLiteral("Form %1 refused its input.").arg(form->file())
                    : QStringLiteral("Form %1, widget %2: %3").arg(form->file(), widget, message));
        });
}

void UnattendedRun::scriptEnded(int outcome, const QString &message)
{
    // Stopped ends the run even with --keep-going, which forgives only errors that R reported.
    // Other outcomes need nothing done here.
    if (outcome == ISequence::Stopped) {
        finish(RStopped, QStringLiteral("The script did not finish: %1").arg(message));
    } else if (outcome == ISequence::Failed) {
        if (!m_line.keepGoing)
            finish(ScriptFailed, QStringLiteral("R reported an error in a script."));
        else
            say(QStringLiteral("R reported an error in a script; going on (--keep-going)."));
    }
}

void UnattendedRun::reportEnded(ISequence *report, int outcome, const QString &message)
{
    // A report that fails ends the run even with --keep-going. The message is then the reason; for
    // a finished report it goes to the log.
    if (outcome != ISequence::Done) {
        finish(ReportFailed, message);
        return;
    }
    say(QStringLiteral("Report: %1").arg(message));
    // Once the report's own work is over, as the user's Continue would.
    QMetaObject::invokeMethod(
        report, [report] { report->proceed(); }, Qt::QueuedConnection);
}

void UnattendedRun::rStatusChanged()
{
    if (m_r->status() == IRSession::Started)
        m_rStarted = true;
    // Stopped counts only once R has been seen Started, so that the state before its start does
    // not end the run. Error counts at any time.
    if (m_r->status() == IRSession::Error || (m_rStarted && m_r->status() == IRSession::Stopped))
        finish(RStopped, QStringLiteral("R stopped: %1").arg(m_r->errorText()));
}

// The first call decides: when a script error (6) is followed by R stopping (8), the run still
// exits with 6.
void UnattendedRun::finish(int status, const QString &message)
{
    if (m_status >= 0)
        return;
    // R may be told to stop by the same signal, and be seen gone first.
    const int signal = StopSignals::pending();
    // A pending signal overrides the status passed in, so an RStopped that arrives ahead of the
    // signal's own handler still gives the exit status of the signal.
    m_status = signal ? StopSignals::exitStatus(signal) : status;
    // The step that failed may be about to go on: nothing after it runs.
    m_runner->hold();
    if (!message.isEmpty())
        say(message);
    // After a signal no time is spent on R, and an R that is not ready cannot be asked. The record
    // then goes without session info.
    if (signal || !m_r->isReady()) {
        stopWaiting();
        return;
    }
    // Cleared first, so that the handler cannot take an earlier value for the answer to this
    // request.
    m_r->forgetVariable(sessionInfoVariable);
    // The doubled backslash reaches R as \n inside its quotes, so R joins the lines of
    // sessionInfo() into one text with line breaks.
    m_sessionInfo->send(
        IRSession::variableCommand(
            sessionInfoVariable,
            QStringLiteral("paste(capture.output(sessionInfo()), collapse = '\\n')")),
        QStringLiteral("[Internal script]"), RRequest::GiveUp, RRequest::AtOnce);
    // Ends the wait after 30 seconds if R stays silent. If the answer came first, a second
    // stopWaiting() changes nothing.
    QTimer::singleShot(sessionInfoWait, this, &UnattendedRun::stopWaiting);
}

void UnattendedRun::stopWaiting()
{
    m_over = true;
    m_loop.quit();
}

void UnattendedRun::fillAndSubmit(SequenceGui *form)
{
    const QString file = form->file();
    QString error;
    // A file not seen before starts at 0 and the old count is passed on, so its first visit asks
    // for 0 and its second for 1. The count belongs to the file name, so steps with the same file
    // share it.
    const QJsonValue visit = AnswersFile::visit(m_answers, file, m_visits[file]++, &error);
    if (!error.isEmpty()) {
        finish(AnswerError, error);
        return;
    }
    // The run goes on in the handler of replayed in watch(), which submits the form or ends the
    // run.
    form->replay(visit);
}

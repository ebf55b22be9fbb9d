/*
 * Runs R as a child process and carries statements to it and their results back. start makes the
 * process and its connections; launch starts the program and queues the prelude as its first
 * statement. Later statements come through execute, and both ways meet in enqueue. What R prints
 * is decoded, fed to the statement tracker, and comes back as actions that perform carries out.
 * The status follows the process's own signals, and script files stay listed in m_files until
 * their statement ends or R is gone.
 */
#include "RManager.h"

#include "Platform.h"
#include "RLaunch.h"
#include "ROutputPacing.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QTimer>

namespace {
QString temporaryFile(const QString &name)
{
    return Platform::temporaryFolder() + QLatin1Char('/') + name;
}
} // namespace

RManager *RManager::getInstance()
{
    static RManager *const instance = new RManager;
    return instance;
}

RManager::RManager(QObject *parent)
    : IRSession(parent)
    , m_output(Platform::rCodec())
    , m_errorDecoder(Platform::rCodec()->makeDecoder())
{}

RManager::~RManager()
{
    if (m_process) {
        // Disconnected first, so that the kill does not call slots of an object being destroyed. R
        // is given a second to go before its script files are deleted.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    for (const QString &file : qAsConst(m_files))
        QFile::remove(file);
}

void RManager::start()
{
    // Does nothing while R is starting or running; after a stop or an error a new process object
    // is made.
    if (m_status != Stopped && m_status != Error)
        return;
    m_status = Starting;
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProcessEnvironment(Platform::rEnvironment());
    // The connections come before launch, because QProcess can already signal a state change from
    // within its start call.
    connect(m_process, &QProcess::errorOccurred, this, &RManager::processError);
    connect(m_process, &QProcess::stateChanged, this, &RManager::processChanged);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RManager::processOutput);
    m_pacing = new ROutputPacing(m_process);
    connect(m_process, &QProcess::readyReadStandardError, this, &RManager::processOutputError);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &RManager::processFinished);
    launch();
}

void RManager::launch()
{
    // The process object made by start stays unused in this case; setRPath launches it once a path
    // is given.
    if (m_rPath.isEmpty()) {
        emit consoleNewLine(
            QStringLiteral("R is not defined - Set the path to R in the options screen..."), true,
            false);
        return;
    }
    if (!m_process)
        return;
    // Timers set by loadPrelude remember this number and do nothing once a later launch has
    // changed it. The counter of awaited line breaks and the decoders are reset too, so nothing
    // left over from the previous process is applied to this one.
    ++m_launches;
    m_interruptBreaks = 0;
    m_output.reset();
    m_errorDecoder.reset(Platform::rCodec()->makeDecoder());
#ifdef Q_OS_WIN
    if (RLaunch::isNetworkSharePath(m_rPath)) {
        QFile batch(Platform::temporaryFolder() + QStringLiteral("\\lanr.bat"));
        if (!batch.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            emit consoleNewLine(QStringLiteral("Could not initialize R on network share..."), true,
                                false);
            return;
        }
        batch.write(QTextCodec::codecForLocale()->fromUnicode(RLaunch::networkShareBatch(m_rPath)));
        batch.close();
        // R's options stand in the batch text itself, so no arguments are passed.
        m_process->start(batch.fileName(), QStringList(), QIODevice::ReadWrite);
    } else
#endif
        m_process->start(m_rPath, Platform::rArguments(), QIODevice::ReadWrite);
    // The pipe keeps what is written before R reads: the prelude goes now,
    // so R loads it as soon as it is up, not once the event loop has told
    // that the process runs (at start-up, after the window is built).
    m_statements.restart(
        QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0'));
    // loadPrelude reads the tracker's token and queues a statement, so the tracker must be
    // restarted before it. The random number is padded to 16 hex digits: ab becomes
    // 00000000000000ab.
    loadPrelude();
}

void RManager::stop()
{
    if (m_status == Starting || m_status == Started) {
        // Not queued behind a running statement: R ends when it next reads,
        // and is killed when that does not come soon.
        if (m_status == Started) {
            emit consoleNewLine(QStringLiteral("\n"), false, true);
            m_process->write("q()\n");
        }
        // Waits up to a second for R to leave by itself, then kills it and waits up to a second
        // more; the caller is blocked meanwhile. A process still starting gets no q() but the same
        // waits.
        if (m_process && !m_process->waitForFinished(1000)) {
            m_process->kill();
            // Gone before anything launches again in this process object.
            m_process->waitForFinished(1000);
        }
    }
}

bool RManager::canInterrupt() const
{
    return Platform::canInterrupt();
}

bool RManager::interrupt(qint64 id)
{
    // With statement 7 running, interrupt(0) and interrupt(7) go through and interrupt(5) is
    // refused, so a late request does not hit a statement that came after the one meant. The
    // signal is sent as the last of the checks, and the tracker hears of it only when it was sent.
    const qint64 running = m_statements.interruptible();
    // Stopped half way, the prelude would leave R without its prompt marker.
    if (running == 0 || running == m_prelude || (id != 0 && id != running) || !sendInterrupt())
        return false;
    m_statements.interruptSent();
    return true;
}

void RManager::setRPath(const QString &path)
{
    if (path == m_rPath)
        return;
    m_rPath = path;
    // The old R has to be gone, as launch uses the same process object again. Before the first
    // start there is no such object, and the path is just kept.
    if (m_status == Starting || m_status == Started)
        stop();
    if (m_process)
        launch();
}

qint64 RManager::execute(const QString &code, const QString &label)
{
    // The prelude is queued while the status is still Starting, which is why loadPrelude calls
    // enqueue directly and not this method.
    if (m_status != Started)
        return 0;
    // Code goes to R directly only when it is a single line of at most longestLine bytes. Bytes
    // are counted after encoding, because one character may take several; everything else goes
    // through a file that R sources.
    const bool oneLine = !code.contains(QLatin1Char('\n')) && !code.contains(QLatin1Char('\r'));
    if (oneLine && Platform::rCodec()->fromUnicode(code).size() <= longestLine)
        return enqueue(code, label, QString());
    QTemporaryFile file(temporaryFile(QStringLiteral("orvo-statement-XXXXXX.R")));
    // The file must outlive this method, since R reads it later. perform deletes it when the
    // statement ends, and the failure path below has to delete it by hand.
    file.setAutoRemove(false);
    if (!file.open() || file.write(code.toUtf8()) < 0) {
        emit consoleNewLine(QStringLiteral("Could not save a long statement for R.\n"), true,
                            false);
        file.remove();
        return 0;
    }
    // Closed before the statement is queued, so that the code is out of the buffer when R opens
    // the file.
    file.close();
    return enqueue(runFileStatement(file.fileName()), label, file.fileName());
}

qint64 RManager::enqueue(const QString &line, const QString &label, const QString &file)
{
    if (!file.isEmpty())
        m_files.insert(file);
    // Taken before the tracker changes, so that perform can tell whether the busy state flipped.
    const bool wasBusy = isBusy();
    RStatementTracker::Actions actions;
    const qint64 id = m_statements.enqueue(line, label, file, actions);
    perform(actions, wasBusy);
    return id;
}

QString RManager::runFileStatement(const QString &file)
{
    // Runs in the global environment like typed code, printing visible
    // values and stopping at the first error.
    return QStringLiteral("base::source(%1, local = base::globalenv(), print.eval = TRUE, "
                          "encoding = \"UTF-8\")")
        .arg(RProtocol::rStringLiteral(file));
}

// Carries out the tracker's actions in their order, except for two things: console text is
// gathered into larger pieces, and statement ends wait until the list is done. The busy state is
// compared last.
void RManager::perform(const RStatementTracker::Actions &actions, bool wasBusy)
{
    // Statement ends are told after everything this read brought, so that a
    // caller which goes on at once finds the console and the values complete.
    QVector<const RStatementTracker::Action *> ended;
    QString console;
    qint64 printer = 0;
    const auto flush = [&] {
        if (console.isEmpty())
            return;
        const QString text = std::exchange(console, QString());
        emit consoleNewLine(text, false, false);
        // Text with printer 0 belongs to no statement and goes to the console alone.
        if (printer != 0)
            emit statementOutput(printer, text, false);
    };
    for (const RStatementTracker::Action &action : actions) {
        switch (action.kind) {
        case RStatementTracker::Action::Write:
            m_process->write(Platform::rCodec()->fromUnicode(action.text + QLatin1Char('\n')));
            break;
        case RStatementTracker::Action::Echo:
            flush();
            emit consoleNewLine(action.text + QLatin1Char('\n'), false, true);
            break;
        case RStatementTracker::Action::Console:
            // Neighbouring pieces from one statement are joined: "a" and "b" from statement 3,
            // then "c" from 0, are told as "ab" and "c".
            if (action.id != printer)
                flush();
            printer = action.id;
            console += action.text;
            break;
        case RStatementTracker::Action::Command:
            // V with two arguments reports a value, which is stored and not signalled: V("x", "3")
            // makes variable("x") return "3". Commands do not flush, so console text gathered
            // before one may be told after it.
            if (action.command.name == QLatin1String("V") && action.command.arguments.size() == 2)
                storeVariable(action.command.arguments.at(0).toString(),
                              action.command.arguments.at(1).toString());
            else
                emit newRCommand(action.command.name, action.command.arguments);
            break;
        case RStatementTracker::Action::Cancel:
            flush();
            emit consoleNewLine(QStringLiteral("The statement is not complete; it was dropped.\n"),
                                true, false);
            // R is waiting for the rest of the statement; the interrupt brings it back to its
            // prompt.
            sendInterrupt();
            break;
        case RStatementTracker::Action::Debugger:
            flush();
            emit consoleNewLine(
                QStringLiteral("R's debugger cannot be used here; the statement was ended.\n"),
                true, false);
            // Written without an echo; the user sees only the notice above.
            m_process->write(Platform::rCodec()->fromUnicode(action.text + QLatin1Char('\n')));
            break;
        case RStatementTracker::Action::Finished:
            if (!action.file.isEmpty()) {
                QFile::remove(action.file);
                m_files.remove(action.file);
            }
            // The end of the prelude shows that R answers, even if it was interrupted. Lost means
            // the process went away, which shows nothing.
            if (action.id == m_prelude && action.end != IRSession::Lost)
                m_answered = true;
            ended.append(&action);
            break;
        }
    }
    flush();
    // A slot may call execute from here. That call works with an action list of its own, so the
    // pointers into this one stay valid.
    for (const RStatementTracker::Action *action : qAsConst(ended))
        emit statementFinished(action->id, action->end);
    // If a slot has already queued the next statement, the session is busy again and no change is
    // told here; the nested call told its own.
    if (wasBusy != isBusy())
        emit serverStatusChanged();
}

void RManager::dropStatements()
{
    const bool wasBusy = isBusy();
    RStatementTracker::Actions actions;
    m_statements.dropAll(actions);
    perform(actions, wasBusy);
    // perform has deleted the files of statements it was told had ended; this clears whatever is
    // still listed.
    for (const QString &file : qAsConst(m_files))
        QFile::remove(file);
    m_files.clear();
}

void RManager::processChanged(QProcess::ProcessState state)
{
    switch (state) {
    case QProcess::NotRunning:
        // An error set by processError stays visible when the process then stops.
        if (m_status != Error)
            m_status = Stopped;
        // The status is set before this call, so a slot that hears of a lost statement and calls
        // execute gets 0 and queues nothing for a process that is gone.
        dropStatements();
        break;
    case QProcess::Starting:
        m_status = Starting;
        break;
    case QProcess::Running:
        m_status = Started;
        break;
    }
    emit serverStatusChanged();
}

void RManager::loadPrelude()
{
    QFile resource(QStringLiteral(":/resources/init.R"));
    // Each start gets a file of its own: with one fixed name, two ORVOs
    // starting together would source, and delete, each other's copy.
    QTemporaryFile file(temporaryFile(QStringLiteral("init-XXXXXX.R")));
    file.setAutoRemove(false);
    // Flushed before it counts as written: a full disk must not leave R a
    // prelude cut short.
    const QByteArray code = Platform::rCodec()->fromUnicode(
        resource.open(QIODevice::ReadOnly) ? QString::fromUtf8(resource.readAll()) : QString());
    // A resource that cannot be read leaves the code empty and is treated like a failed write.
    // Testing that first avoids creating a file for nothing.
    if (code.isEmpty() || !file.open() || file.write(code) != code.size() || !file.flush()) {
        // Told from the event loop, as R's own failures are: R is launched
        // before anyone listens. R runs but is of no use, and nothing will
        // ever answer for it.
        const QString text = QStringLiteral("Error: Couldn't initialize ORVO in R: the prelude "
                                            "could not be written to %1 (%2).\n")
                                 .arg(file.fileName(), file.errorString());
        QTimer::singleShot(0, this, [this, text, launch = m_launches] {
            if (launch != m_launches)
                return;
            emit consoleNewLine(text, true, false);
            emit newError();
            emit unresponsive();
        });
        file.remove();
        return;
    }
    file.close();
    const QString prelude = file.fileName();
    // Set back for each launch; perform sets it when the prelude ends, and both the timer below
    // and processFinished read it.
    m_answered = false;
    QTimer::singleShot(m_answerTimeout, this, [this, launch = m_launches] {
        // A process that has already ended is left out, because processFinished reports that case.
        if (m_answered || launch != m_launches || m_status != Started)
            return;
        emit consoleNewLine(QStringLiteral("R does not answer. Check that the path to R in the "
                                           "options names the R interpreter: %1\n")
                                .arg(m_rPath),
                            true, false);
        emit newError(); // for the top bar: R runs, but is of no use
        emit unresponsive();
    });
    const QString tool =
        Platform::helperFolder() + QLatin1Char('/') + Platform::spreadsheetToolName();
    // source runs first, since the assigns need package:orvo to be attached. The three values are
    // filled in together, so a "%2" inside a path is not taken for a placeholder. The file is
    // passed along as well, so it is also deleted here if R never gets to unlink it.
    m_prelude = enqueue(
        QStringLiteral("source(%1);unlink(%1);"
                       "assign(\"orvo.token\", %3, envir = as.environment(\"package:orvo\"));"
                       "assign(\"xlsx.path\", %2, envir = as.environment(\"package:orvo\"))")
            .arg(RProtocol::rStringLiteral(prelude), RProtocol::rStringLiteral(tool),
                 RProtocol::rStringLiteral(m_statements.token())),
        QString(), prelude);
}

void RManager::processOutput()
{
    const bool wasBusy = isBusy();
    const ROutputDecoder::Result result = m_output.feed(m_process->readAllStandardOutput());
    if (!result.handled)
        return;
    RStatementTracker::Actions actions;
    m_statements.feed(result.events, actions);
    perform(actions, wasBusy);
    const bool ended = std::any_of(actions.begin(), actions.end(), [](const auto &action) {
        return action.kind == RStatementTracker::Action::Finished;
    });
    // Passes true only when a statement is still running and none ended in this read, as in the
    // middle of a long printout. A read that ends one statement while the next is already under
    // way passes false.
    if (m_pacing)
        m_pacing->read(isBusy() && !ended);
}

void RManager::processOutputError()
{
    // The decoder keeps its state between reads, so a character whose bytes are split over two
    // reads comes out whole. Then one leading line break is taken off for each interrupt still
    // counted: with a count of 1, "\n\nError" becomes "\nError".
    QString text = m_errorDecoder->toUnicode(m_process->readAllStandardError());
    // Every interrupt makes R print a line break there; that is no error.
    for (; m_interruptBreaks > 0 && text.startsWith(QLatin1Char('\n')); --m_interruptBreaks)
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    emit consoleNewLine(text, true, false);
    // R writes its errors before the prompt that ends the statement, so
    // whatever comes before the statement's end report is its own.
    if (const qint64 statement = m_statements.current())
        emit statementOutput(statement, text, true);
    // Blank text is shown in the console but does not count as an error.
    if (!text.trimmed().isEmpty())
        emit newError();
}

bool RManager::sendInterrupt()
{
    if (!m_process || !Platform::interrupt(m_process->processId()))
        return false;
    // Counted only when the signal was sent, since processOutputError takes one line break away
    // for each.
    ++m_interruptBreaks;
    return true;
}

void RManager::processFinished(int, QProcess::ExitStatus exitStatus)
{
    emit consoleNewLine(exitStatus == QProcess::NormalExit
                            ? QStringLiteral("R normally terminated\n")
                            : QStringLiteral("R crashed\n"),
                        false, false);
    // Until the prelude has ended nothing shows that the program is R at all, so its path is
    // named, even after a normal exit.
    if (!m_answered)
        emit consoleNewLine(QStringLiteral("The program at %1 ended before it answered as R does. "
                                           "Check the path to R in the options.\n")
                                .arg(m_rPath),
                            true, false);
}

void RManager::processError(QProcess::ProcessError error)
{
    // Every kind of error ends in this status, from which start is allowed to try again.
    m_status = Error;
    switch (error) {
    // QProcess does not signal finished for a program that never started, so the console message
    // has to come from here. For a crash processFinished writes it.
    case QProcess::FailedToStart:
        m_errorText = QStringLiteral("Failed to start");
        emit consoleNewLine(QStringLiteral("R could not be started from %1. Set the path to R in "
                                           "the options.\n")
                                .arg(m_rPath),
                            true, false);
        break;
    case QProcess::Crashed:
        m_errorText = QStringLiteral("Crashed");
        break;
    case QProcess::Timedout:
        m_errorText = QStringLiteral("Timed out");
        break;
    case QProcess::ReadError:
        m_errorText = QStringLiteral("Output Error");
        break;
    case QProcess::WriteError:
        m_errorText = QStringLiteral("Input Error");
        break;
    case QProcess::UnknownError:
        m_errorText = QStringLiteral("Unknow error");
        break;
    }
    emit serverStatusChanged();
}

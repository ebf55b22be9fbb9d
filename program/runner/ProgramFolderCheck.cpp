/*
 * Checks a program folder in two stages: start() reads and checks the files at once, then hands
 * the R code found there to a separate R process for parsing. A finished process and one that
 * failed to start both end in finishLater(), which queues the finished() signal. cancel() raises
 * m_generation, so a signal queued for an earlier check is dropped; start() calls it first, so one
 * check runs at a time.
 */
#include "ProgramFolderCheck.h"

#include "Platform.h"
#include "RScriptCheck.h"

namespace {
// As long as orvo-pack waits: R parses a whole program in a second, and one
// that takes this long is stuck.
constexpr int parseTimeout = 120000;
} // namespace

ProgramFolderCheck::ProgramFolderCheck(QObject *parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(parseTimeout);
    // The kill ends the process as crashed, so parsed() still runs and uses m_timedOut to word the
    // reason.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_r.kill();
    });
    // R reads the code from its standard input; until the channel is closed it would wait for more
    // and not exit.
    connect(&m_r, &QProcess::started, this, [this] {
        m_r.write(RScriptCheck::parseCode(m_code).toUtf8());
        m_r.closeWriteChannel();
    });
    connect(&m_r, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &ProgramFolderCheck::parsed);
    connect(&m_r, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Other errors end in finished().
        if (error != QProcess::FailedToStart)
            return;
        m_timeout.stop();
        m_problems.append(
            {CheckProblem::Note, QString(), 0,
             tr("R (%1) could not be started; the R code was not parsed").arg(m_r.program())});
        finishLater();
    });
}

ProgramFolderCheck::~ProgramFolderCheck()
{
    cancel();
}

void ProgramFolderCheck::start(const QString &folder, const QString &rPath)
{
    cancel();
    m_running = true;
    m_readError.clear();
    m_code.clear();
    m_problems.clear();
    if (ProgramContents::readFolder(folder, &m_contents, &m_readError))
        m_problems = ProgramCheck::check(m_contents, &m_code);
    // This also covers a folder that could not be read: there is nothing to parse, so R is not
    // started.
    if (m_code.isEmpty()) {
        finishLater();
        return;
    }
    if (rPath.isEmpty()) {
        m_problems.append({CheckProblem::Note, QString(), 0,
                           tr("no R is set in the options; the R code was not parsed")});
        finishLater();
        return;
    }
    m_timedOut = false;
    // R reads the UTF-8 file names and texts in a UTF-8 locale, as ORVO
    // starts it.
    m_r.setProcessEnvironment(Platform::rEnvironment());
    m_r.start(rPath, {QStringLiteral("--vanilla"), QStringLiteral("--no-echo")});
    m_timeout.start();
}

void ProgramFolderCheck::cancel()
{
    ++m_generation;
    m_running = false;
    m_timeout.stop();
    if (m_r.state() != QProcess::NotRunning) {
        // Its end is no news: nothing waits for this check any more.
        m_r.blockSignals(true);
        m_r.kill();
        // The process must be gone before start() can launch the same QProcess again.
        m_r.waitForFinished();
        m_r.blockSignals(false);
    }
}

void ProgramFolderCheck::parsed(int exitCode, QProcess::ExitStatus status)
{
    m_timeout.stop();
    if (status == QProcess::NormalExit && exitCode == 0) {
        m_problems +=
            RScriptCheck::problems(QString::fromUtf8(m_r.readAllStandardOutput()), m_code);
    } else {
        const QString why = m_timedOut
                                ? tr("it did not finish within %1 seconds").arg(parseTimeout / 1000)
                                : QString::fromLocal8Bit(m_r.readAllStandardError()).trimmed();
        m_problems.append(
            {CheckProblem::Note, QString(), 0,
             tr("R (%1) did not finish parsing the R code: %2").arg(m_r.program(), why)});
    }
    finishLater();
}

void ProgramFolderCheck::finishLater()
{
    // Queued, so start() has returned before finished() arrives even when no R was needed. If the
    // generation was 4 when this was queued and a cancel() made it 5, the call does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            if (generation != m_generation)
                return;
            m_running = false;
            emit finished();
        },
        Qt::QueuedConnection);
}

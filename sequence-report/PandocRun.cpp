/*
 * Runs pandoc in the background, one process at a time, and hands the collected result to a
 * callback. start() prepares the text, then next() launches a process and finished() evaluates it
 * and calls next() again, until the file queue is empty. A pandoc path not met before is first
 * asked for its version, in the same cycle. The callback, the queue and the current process are
 * the shared state; cancel() clears them, and a cancelled run never calls its callback.
 */
#include "PandocRun.h"

#include "PandocConversion.h"
#include "Platform.h"
#include "ReportFiles.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {
// Whether each pandoc met so far knows --embed-resources, by its path.
QHash<QString, bool> &embedResources()
{
    // Shared by all PandocRun objects and kept until the program ends, so a path's version is
    // asked for once and not before each report.
    static QHash<QString, bool> known;
    return known;
}
} // namespace

PandocRun::PandocRun(QObject *parent)
    : QObject(parent)
{}

PandocRun::~PandocRun()
{
    cancel();
}

QString PandocRun::executable()
{
    // Looked up at each start(), so a pandoc installed while the program runs is found; the result
    // is empty when there is none.
    return QStandardPaths::findExecutable(Platform::pandocExecutableName());
}

QString PandocRun::missingMessage()
{
    return tr("pandoc is not installed (%1 was not found on the search path): the Word and HTML "
              "files are made by pandoc. Install pandoc to have them.")
        .arg(Platform::pandocExecutableName());
}

void PandocRun::start(const QString &latex, const QStringList &folders, const QString &stem,
                      bool toc, const QString &language, const QVector<File> &files, Done done)
{
    // A run still going is dropped before its members are overwritten, and its callback is not
    // called.
    cancel();
    m_result = Result();
    m_files = files;
    m_done = std::move(done);
    m_folders = folders;
    m_stem = stem;
    m_toc = toc;
    m_pandoc = executable();
    QFile source(latex);
    if (m_pandoc.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        const QString problem =
            m_pandoc.isEmpty()
                ? missingMessage()
                : tr("The LaTeX text %1 could not be read: %2").arg(latex, source.errorString());
        // Nothing can be run, yet the caller still gets its answer: one problem per requested
        // file, delivered before start() returns.
        for (const File &file : std::as_const(m_files))
            m_result.problems << tr("%1 file %2 not made: %3")
                                     .arg(PandocConversion::displayName(file.format), file.target,
                                          problem);
        m_files.clear();
        std::exchange(m_done, nullptr)(m_result);
        return;
    }
    // Kept for the whole run: each format is made from this text, and the log's line numbers are
    // checked against it.
    m_input = PandocConversion::input(QString::fromLocal8Bit(source.readAll()), m_folders,
                                      PandocConversion::today(), language);
    m_askingVersion = !embedResources().contains(m_pandoc);
    next();
}

void PandocRun::cancel()
{
    m_done = nullptr;
    m_files.clear();
    if (!m_process)
        return;
    // Disconnected before the kill, or the end of the killed process would enter finished() and
    // carry on the cancelled run.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(1000);
    delete std::exchange(m_process, nullptr);
}

void PandocRun::next()
{
    // The version question comes first even when no files are queued. The callback is taken out of
    // m_done before it is called, so a start() made from inside it is not wiped afterwards.
    if (!m_askingVersion && m_files.isEmpty()) {
        std::exchange(m_done, nullptr)(m_result);
        return;
    }
    m_process = new QProcess(this);
    // The first folder is where pandoc works and where its output, named without a path, lands;
    // start() therefore needs at least one folder.
    m_process->setWorkingDirectory(m_folders.constFirst());
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &PandocRun::finished);
    // QProcess sends no finished signal for a program that never started. Other errors are left
    // out, since a crash also sends finished and would be handled twice.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished();
    });
    if (m_askingVersion) {
        m_process->start(m_pandoc, {QStringLiteral("--version")});
        return;
    }
    const File &file = m_files.constFirst();
    const QString made = m_stem + QLatin1Char('.') + file.format;
    // A file left by an earlier run must not pass for this run's output.
    QFile::remove(m_folders.constFirst() + QLatin1Char('/') + made);
    m_process->start(m_pandoc, PandocConversion::arguments(file.format, made, m_toc, m_folders,
                                                           embedResources().value(m_pandoc)));
    m_process->write(m_input.toUtf8());
    // Marks the end of the input; pandoc would otherwise keep waiting for more.
    m_process->closeWriteChannel();
}

void PandocRun::finished()
{
    // m_process is freed for the process next() will create. Deletion is deferred because this
    // runs inside a signal of that very object, and its output is still read below.
    QProcess *process = std::exchange(m_process, nullptr);
    process->deleteLater();
    process->disconnect(this);
    const bool succeeded = process->error() != QProcess::FailedToStart &&
                           process->exitStatus() == QProcess::NormalExit &&
                           process->exitCode() == 0;
    // A failed version question is no problem for the report: false is stored, and HTML is made
    // with the older option.
    if (m_askingVersion) {
        m_askingVersion = false;
        embedResources().insert(
            m_pandoc, succeeded && PandocConversion::knowsEmbedResources(
                                       QString::fromLocal8Bit(process->readAllStandardOutput())));
        next();
        return;
    }
    const File file = m_files.takeFirst();
    const QString name = PandocConversion::displayName(file.format);
    const QString log = QString::fromLocal8Bit(process->readAllStandardError());
    if (!succeeded) {
        // The log is cut to its last 2000 characters, where the error that stopped pandoc is
        // normally found.
        const QString said = process->error() == QProcess::FailedToStart
                                 ? process->errorString()
                                 : log.trimmed().right(2000);
        m_result.problems
            << tr("%1 file %2 not made: pandoc failed: %3").arg(name, file.target, said);
        // One format's failure does not stop the rest of the queue.
        next();
        return;
    }
    for (const QString &command : PandocConversion::skippedPreambleCommands(log, m_input))
        m_result.warnings
            << tr("%1: the preamble's %2 is left out; pandoc does not know it.").arg(name, command);
    for (const QString &warning : PandocConversion::warnings(log))
        m_result.warnings << name + QStringLiteral(": ") + warning;
    // The target is written only after pandoc has succeeded; an empty answer means the copy
    // worked, any other text is the reason it did not.
    const QString copied = ReportFiles::copyWhole(m_folders.constFirst() + QLatin1Char('/') +
                                                      m_stem + QLatin1Char('.') + file.format,
                                                  file.target);
    if (copied.isEmpty())
        m_result.made << file.target;
    else
        m_result.problems << tr("%1 file %2 not made: %3").arg(name, file.target, copied);
    next();
}

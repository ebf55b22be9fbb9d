/*
 * Gathers the facts of one run in memory and writes them out when it is over. The caller notes the
 * folder's files before the run, adds console text and answers while it goes on, and calls write
 * last. At that point json scans the folder again and compares it with the first scan; what is new
 * or changed counts as this run's output. Hashes and the manifest are also read then, so the
 * record describes the files as they are at that moment.
 */
#include "RunRecord.h"

#include "ProgramPackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

const QString RunRecord::recordName = QStringLiteral("run.json");
const QString RunRecord::logName = QStringLiteral("run.log");
const QString RunRecord::lockName = QStringLiteral(".orvo-run.lock");

namespace {
// Reads the file through the hash piece by piece. A file that cannot be opened or read gives an
// empty string, and the record then shows an empty hash instead of failing.
QString sha256(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString writeWhole(const QString &path, const QByteArray &content)
{
    // Unbuffered: QSaveFile commits a file whose buffered write failed (a
    // full disk) as if it were whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(content) != content.size() || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return QString();
}
} // namespace

RunRecord::RunRecord(const QString &package)
    : m_package(package)
{}

void RunRecord::addOutput(const QString &text)
{
    m_transcript += text;
    const QString marker = QStringLiteral("R version ");
    const int at = text.indexOf(marker);
    // Only the first match is kept, without what stands before it on its line: "> R version 4.0.2
    // (x)\nCopyright" gives "R version 4.0.2 (x)".
    if (m_rVersion.isEmpty() && at >= 0)
        m_rVersion = text.mid(at).section(QLatin1Char('\n'), 0, 0);
}

QHash<QString, RunRecord::Stamp> RunRecord::files(const QString &folder)
{
    QHash<QString, Stamp> found;
    QDirIterator each(folder, QDir::Files, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        each.next();
        const QFileInfo info = each.fileInfo();
        // Keys are relative to the folder, so the scans before and after the run can be matched by
        // key.
        found.insert(QDir(folder).relativeFilePath(info.filePath()),
                     {info.size(), info.fileTime(QFileDevice::FileModificationTime)});
    }
    return found;
}

void RunRecord::noteEarlierFiles(const QString &folder)
{
    m_earlier = files(folder);
}

QJsonObject RunRecord::json(const QString &folder, int exitStatus, const QDateTime &ended) const
{
    const Manifest manifest = readPackageManifest(m_package);
    const QList<HistoryEntry> history = manifest.history();
    const QHash<QString, Stamp> now = files(folder);
    QStringList names;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto earlier = m_earlier.constFind(it.key());
        // A file rewritten with the same size still counts when its change time moved. Files
        // deleted during the run do not appear, as only the present files are walked.
        if (earlier == m_earlier.cend() || !(*earlier == it.value()))
            names << it.key();
    }
    // A hash has no fixed order; sorting keeps the list of outputs stable.
    names.sort();
    QJsonArray outputs;
    for (const QString &name : qAsConst(names)) {
        // Names are relative paths, so only the folder's own top-level files are left out:
        // "sub/run.json" would still be listed.
        if (name != recordName && name != logName && name != lockName)
            outputs.append(QJsonObject{{"file", name}, {"sha256", sha256(folder + '/' + name)}});
    }
    return QJsonObject{
        {"program", QJsonObject{{"name", manifest.name()},
                                {"version", history.isEmpty() ? QString() : history.last().version},
                                {"file", QFileInfo(m_package).absoluteFilePath()},
                                {"sha256", sha256(m_package)}}},
        {"answersFile", m_answersFile},
        {"answers", m_answers},
        {"r", m_rVersion},
        {"sessionInfo", m_sessionInfo},
        {"started", m_started.toString(Qt::ISODateWithMs)},
        {"ended", ended.toString(Qt::ISODateWithMs)},
        {"exitStatus", exitStatus},
        {"outputs", outputs}};
}

QString RunRecord::write(const QString &folder, int exitStatus, const QDateTime &ended) const
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot make the folder %1").arg(folder);
    // The record goes first. If the log then fails, run.json is already in place and the message
    // returned is about the log.
    const QString problem = writeWhole(folder + QLatin1Char('/') + recordName,
                                       QJsonDocument(json(folder, exitStatus, ended)).toJson());
    if (!problem.isEmpty())
        return problem;
    return writeWhole(folder + QLatin1Char('/') + logName, m_transcript.toUtf8());
}

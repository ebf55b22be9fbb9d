/*
 * Turns the run records below some folders into one table. collect finds the record files, puts
 * their paths in order, and reads each into either a run or a line of text saying what was wrong;
 * csv and json only format that result. A bad folder or record does not stop the others from being
 * read, but it does make succeeded false.
 */
#include "RunSummary.h"

#include "RunRecord.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// A field as RFC 4180 writes it: quoted when it holds a separator, a quote
// or a line break.
QByteArray csvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too: 5" pipe, cut becomes "5"" pipe, cut".
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

// The run a record tells of, or why it tells of none.
QString readRun(const QString &path, RunSummary::Run *run)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject record = document.object();
    // A numeric exit status is what marks a run record. JSON that parses but lacks it, such as a
    // list or {"exitStatus": "0"}, is refused as well; the parser's reason is added only when
    // parsing itself failed. Other fields may be missing and are then left empty.
    if (document.isNull() || !record.value(QStringLiteral("exitStatus")).isDouble())
        return QStringLiteral("%1: not a run record%2")
            .arg(path, error.error == QJsonParseError::NoError
                           ? QString()
                           : QStringLiteral(" (") + error.errorString() + QLatin1Char(')'));
    run->folder = QFileInfo(path).path();
    run->program = record.value(QStringLiteral("program")).toObject().value("name").toString();
    run->answersFile = record.value(QStringLiteral("answersFile")).toString();
    run->exitStatus = record.value(QStringLiteral("exitStatus")).toInt();
    run->started = record.value(QStringLiteral("started")).toString();
    const QDateTime started = QDateTime::fromString(run->started, Qt::ISODate);
    const QDateTime ended =
        QDateTime::fromString(record.value(QStringLiteral("ended")).toString(), Qt::ISODate);
    // From 10:00:00.250 to 10:00:02.000 is 1750 ms, so 1.75 seconds. A time that is missing or
    // unreadable gives 0, and the run is still listed.
    run->seconds = started.isValid() && ended.isValid() ? started.msecsTo(ended) / 1000.0 : 0;
    for (const QJsonValue output : record.value(QStringLiteral("outputs")).toArray()) {
        const QJsonObject entry = output.toObject();
        run->outputs.append({entry.value(QStringLiteral("file")).toString(),
                             entry.value(QStringLiteral("sha256")).toString()});
    }
    return QString();
}
} // namespace

RunSummary RunSummary::collect(const QStringList &folders)
{
    RunSummary summary;
    QStringList records;
    for (const QString &folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            summary.m_problems << QStringLiteral("%1: no such folder").arg(folder);
            continue;
        }
        QDirIterator found(folder, {RunRecord::recordName}, QDir::Files,
                           QDirIterator::Subdirectories);
        // Asked before the loop, because afterwards hasNext is false whether or not anything was
        // found.
        if (!found.hasNext())
            summary.m_problems << QStringLiteral("%1: no run records").arg(folder);
        // Cleaned so that one record reached through "runs" and "./runs" has the same spelling and
        // is seen as a duplicate below.
        while (found.hasNext())
            records << QDir::cleanPath(found.next());
    }
    std::sort(records.begin(), records.end());
    // Overlapping folders, such as "runs" and "runs/a", find the same record twice. unique drops
    // only equal neighbours, so the sort has to come first.
    records.erase(std::unique(records.begin(), records.end()), records.end());
    for (const QString &path : qAsConst(records)) {
        Run run;
        const QString problem = readRun(path, &run);
        if (problem.isEmpty())
            summary.m_runs << run;
        else
            summary.m_problems << problem;
    }
    return summary;
}

bool RunSummary::succeeded() const
{
    // With no folders asked there are no problems and no runs, and the result is true.
    return m_problems.isEmpty() && std::all_of(m_runs.cbegin(), m_runs.cend(),
                                               [](const Run &run) { return run.exitStatus == 0; });
}

QByteArray RunSummary::csv() const
{
    QByteArray text = "folder,program,answers,exit status,started,seconds,outputs\n";
    for (const Run &run : m_runs) {
        QStringList outputs;
        // Two outputs become "a.txt=ab12;b.txt=cd34". The joined text still goes through csvField,
        // since a file name may hold a comma or a quote.
        for (const auto &output : run.outputs)
            outputs << output.first + QLatin1Char('=') + output.second;
        text += csvField(run.folder) + ',' + csvField(run.program) + ',' +
                csvField(run.answersFile) + ',' + QByteArray::number(run.exitStatus) + ',' +
                csvField(run.started) + ',' + QByteArray::number(run.seconds, 'f', 3) + ',' +
                csvField(outputs.join(QLatin1Char(';'))) + '\n';
    }
    return text;
}

QByteArray RunSummary::json() const
{
    QJsonArray runs;
    for (const Run &run : m_runs) {
        QJsonArray outputs;
        for (const auto &output : run.outputs)
            outputs.append(QJsonObject{{"file", output.first}, {"sha256", output.second}});
        // "answers" is the path of the answers file here, while in run.json the same key holds the
        // answers themselves.
        runs.append(QJsonObject{{"folder", run.folder},
                                {"program", run.program},
                                {"answers", run.answersFile},
                                {"exitStatus", run.exitStatus},
                                {"started", run.started},
                                {"seconds", run.seconds},
                                {"outputs", outputs}});
    }
    return QJsonDocument(QJsonObject{{"runs", runs},
                                     {"problems", QJsonArray::fromStringList(m_problems)},
                                     {"succeeded", succeeded()}})
        .toJson();
}

#include "RScriptCheck.h"

#include "Platform.h"
#include "ProgramContents.h"
#include "RProtocol.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

QString RScriptCheck::parseCode(const QStringList &files)
{
    QStringList literals;
    for (const QString &file : files)
        literals.append(RProtocol::rStringLiteral(QDir::fromNativeSeparators(file)));
    return QStringLiteral("files <- c(%1)\n"
                          "for (i in seq_along(files)) {\n"
                          "  m <- tryCatch({ parse(files[i], keep.source = FALSE, encoding = "
                          "\"UTF-8\"); \"\" },\n"
                          "                error = function(e) conditionMessage(e))\n"
                          "  if (nzchar(m)) cat(i, \"\\t\", gsub(\"[\\r\\n]+\", \"\\t\", m), "
                          "\"\\n\", sep = \"\")\n"
                          "}\n")
        .arg(literals.join(QStringLiteral(", ")));
}

QVector<CheckProblem> RScriptCheck::problems(const QString &output, const QStringList &scripts)
{
    // R's first line: "<path>:<line>:<column>: <what>".
    static const QRegularExpression place(QStringLiteral(R"re(:(\d+):\d+: (.*)$)re"));
    QVector<CheckProblem> found;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int index = parts.first().toInt(&ok) - 1;
        if (!ok || index < 0 || index >= scripts.size() || parts.size() < 2)
            continue;
        const QRegularExpressionMatch match = place.match(parts.at(1));
        const QString what = match.hasMatch() ? match.captured(2) : parts.at(1);
        found.append({CheckProblem::Warning, scripts.at(index),
                      match.hasMatch() ? match.captured(1).toInt() : 0,
                      QStringLiteral("R cannot parse this script: %1").arg(what)});
    }
    return found;
}

QVector<CheckProblem> RScriptCheck::run(const QString &rPath, const ProgramContents &contents)
{
    const QStringList scripts = contents.rScripts();
    if (scripts.isEmpty())
        return {};
    QStringList files;
    for (const QString &script : scripts)
        files.append(contents.payloadFile(script));

    QProcess r;
    // R reads the UTF-8 file names in a UTF-8 locale, as ORVO starts it.
    r.setProcessEnvironment(Platform::rEnvironment());
    r.start(rPath, {QStringLiteral("--vanilla"), QStringLiteral("--no-echo")});
    if (!r.waitForStarted(30000))
        return {
            {CheckProblem::Note, QString(), 0,
             QStringLiteral("R (%1) could not be started; R scripts were not parsed").arg(rPath)}};
    r.write(parseCode(files).toUtf8());
    r.closeWriteChannel();
    if (!r.waitForFinished(120000) || r.exitStatus() != QProcess::NormalExit || r.exitCode() != 0) {
        r.kill();
        r.waitForFinished();
        return {{CheckProblem::Note, QString(), 0,
                 QStringLiteral("R (%1) did not finish parsing the R scripts: %2")
                     .arg(rPath, QString::fromLocal8Bit(r.readAllStandardError()).trimmed())}};
    }
    return problems(QString::fromUtf8(r.readAllStandardOutput()), scripts);
}

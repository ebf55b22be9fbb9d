/*
 * Turns pieces of R code into one R program that parses them without running them, feeds it to a
 * single R process on standard input, and turns the printed lines back into problems. run drives
 * the other two: parseCode makes the input and problems reads the output. Those two share a line
 * format, so a change to one needs the same change in the other. The number on each line is a
 * position in the code vector, so both must get the same vector in the same order.
 */
#include "RScriptCheck.h"

#include "Platform.h"
#include "RProtocol.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

// Both lists go into one arg call, which fills the two places in a single pass, so a %1 or %2
// inside the R code stays as written.
QString RScriptCheck::parseCode(const QVector<CheckRCode> &code)
{
    QStringList texts;
    QStringList scripts;
    for (const CheckRCode &piece : code) {
        texts.append(RProtocol::rStringLiteral(piece.script ? QDir::fromNativeSeparators(piece.text)
                                                            : piece.text));
        scripts.append(piece.script ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    // One piece a line: a script's file, or an expression's text.
    return QStringLiteral("code <- c(%1)\n"
                          "script <- c(%2)\n"
                          "for (i in seq_along(code)) {\n"
                          "  m <- tryCatch({\n"
                          "    if (script[i]) parse(code[i], keep.source = FALSE, encoding = "
                          "\"UTF-8\")\n"
                          "    else parse(text = code[i], keep.source = FALSE)\n"
                          "    \"\"\n"
                          "  }, error = function(e) conditionMessage(e))\n"
                          "  if (nzchar(m)) cat(i, \"\\t\", gsub(\"[\\r\\n]+\", \"\\t\", m), "
                          "\"\\n\", sep = \"\")\n"
                          "}\n")
        .arg(texts.join(QStringLiteral(",\n  ")), scripts.join(QStringLiteral(", ")));
}

QVector<CheckProblem> RScriptCheck::problems(const QString &output, const QVector<CheckRCode> &code)
{
    // R's first line: "<path or <text>>:<line>:<column>: <what>".
    static const QRegularExpression place(QStringLiteral(R"re(:(\d+):\d+: (.*)$)re"));
    QVector<CheckProblem> found;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int index = parts.first().toInt(&ok) - 1;
        // Skips lines that are not in the format or whose number names no piece.
        if (!ok || index < 0 || index >= code.size() || parts.size() < 2)
            continue;
        const CheckRCode &piece = code.at(index);
        // For "3\t<text>:2:5: unexpected symbol", index is 2, rLine 2 and what "unexpected
        // symbol"; later tabbed parts of the message are dropped.
        const QRegularExpressionMatch match = place.match(parts.at(1));
        const QString what = match.hasMatch() ? match.captured(2) : parts.at(1);
        const int rLine = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (piece.script) {
            found.append({piece.severity, piece.file, rLine,
                          QStringLiteral("R cannot parse this script: %1").arg(what)});
            continue;
        }
        // The expression stands on one line of its file; R counts the
        // lines of the text it holds, and one more for its end.
        const bool inside = rLine > 1 && rLine <= piece.text.count(QLatin1Char('\n')) + 1;
        const QString within =
            inside ? QStringLiteral(" (line %1 of the code)").arg(rLine) : QString();
        found.append(
            {piece.severity, piece.file, piece.line,
             QStringLiteral("%1: R cannot parse this code: %2%3").arg(piece.what, what, within)});
    }
    return found;
}

QVector<CheckProblem> RScriptCheck::run(const QString &rPath, const QVector<CheckRCode> &code)
{
    // With nothing to parse R is not started, so rPath may then be empty.
    if (code.isEmpty())
        return {};
    QProcess r;
    // R reads the UTF-8 file names and texts in a UTF-8 locale, as ORVO
    // starts it.
    r.setProcessEnvironment(Platform::rEnvironment());
    // Without --no-echo R would print the program itself into the output that problems reads.
    r.start(rPath, {QStringLiteral("--vanilla"), QStringLiteral("--no-echo")});
    if (!r.waitForStarted(30000))
        return {
            {CheckProblem::Note, QString(), 0,
             QStringLiteral("R (%1) could not be started; the R code was not parsed").arg(rPath)}};
    r.write(parseCode(code).toUtf8());
    // R reads its program until end of input, so it would not exit while this channel stays open.
    r.closeWriteChannel();
    if (!r.waitForFinished(120000) || r.exitStatus() != QProcess::NormalExit || r.exitCode() != 0) {
        r.kill();
        r.waitForFinished();
        return {{CheckProblem::Note, QString(), 0,
                 QStringLiteral("R (%1) did not finish parsing the R code: %2")
                     .arg(rPath, QString::fromLocal8Bit(r.readAllStandardError()).trimmed())}};
    }
    return problems(QString::fromUtf8(r.readAllStandardOutput()), code);
}

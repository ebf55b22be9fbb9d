/*
 * Names a report's files, writes them so that a failure leaves the old file in place, and reads
 * the LaTeX log for the error to show. Writing from memory and copying a file share saveWhole().
 * Functions that can fail return the problem as text, with an empty string for success.
 * atSpecialCharacter() expects an error in the form firstLatexError() gives it.
 */
#include "ReportFiles.h"

#include "CoreHelpers.h"
#include "Platform.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdlib>

namespace {
QString saveWhole(QIODevice &source, const QString &path)
{
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    // The result is not looked at: if the folder is still missing, opening the output fails next
    // and gives the message.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Not committed, it leaves the file at `path` as it was.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly))
        return output.errorString();
    while (!source.atEnd()) {
        // Read in pieces of 1 MiB, so a large file is never wholly in memory. An empty piece
        // before the end is a read error; returning then drops the new file uncommitted.
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty())
            return source.errorString();
        if (output.write(chunk) != chunk.size())
            return output.errorString();
    }
    // The commit would overlook the failure of the last, buffered, write and
    // put a cut file in place of the old one.
    if (!output.flush() || !output.commit())
        return output.errorString();
    return QString();
}
} // namespace

QString ReportFiles::baseName(const QString &stepFile)
{
    // Cuts at the first dot, unlike besideOutput(), which cuts at the last: "a.b.txt" gives "a"
    // here and "a.b" there.
    return QFileInfo(stepFile).fileName().section(QLatin1Char('.'), 0, 0);
}

QString ReportFiles::outputPath(const ReportDefinition &definition, const QString &computedName,
                                const QString &workingDirectory, const QString &stepFile)
{
    // The computed name counts only when the definition holds an expression. A name that is given
    // gets no suffix added.
    QString name = definition.filenameIsExpression() ? computedName : definition.filename();
    // No name at all would name the folder itself.
    if (name.isEmpty())
        name = baseName(stepFile) + QStringLiteral(".pdf");
    return QDir::isAbsolutePath(name) ? name : workingDirectory + QLatin1Char('/') + name;
}

QString ReportFiles::besideOutput(const QString &output, const QString &suffix)
{
    const QFileInfo file(output);
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('.') + suffix;
}

QString ReportFiles::numberedPath(const QString &path, int number)
{
    // "out/a.pdf" with 2 becomes "out/a-2.pdf", and "out/a" becomes "out/a-2" without a trailing
    // dot.
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('-') +
           QString::number(number) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QString ReportFiles::firstLatexError(const QString &log, const QString &tex)
{
    // Takes both forms of a LaTeX error, "! message" and "file:line: message"; the result always
    // has the first.
    static const QRegularExpression error(QStringLiteral("^(?:!|.+:\\d+:) ([^\\r\\n]*)"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression where(QStringLiteral("^l\\.(\\d+)[^\\r\\n]*"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch first = error.match(log);
    if (!first.hasMatch())
        return QString();
    QString quoted = QStringLiteral("! ") + first.captured(1);
    const QRegularExpressionMatch line = where.match(log, first.capturedEnd());
    const QRegularExpressionMatch next = error.match(log, first.capturedEnd());
    // An "l.<number>" line behind the next error belongs to that one, so this error is given
    // without a place.
    if (!line.hasMatch() || (next.hasMatch() && next.capturedStart() < line.capturedStart()))
        return quoted;
    quoted += QLatin1Char('\n') + line.captured();
    const int number = line.captured(1).toInt();
    const QStringList lines = tex.split(QLatin1Char('\n'));
    // LaTeX counts lines from 1, the list from 0. Splitting an empty text still gives one line,
    // hence the separate test. The line's text is put in by the last arg(), so a "%1" in it stays.
    if (number >= 1 && number <= lines.size() && !tex.isEmpty())
        quoted += QLatin1Char('\n') + QObject::tr("Line %1 of the LaTeX text: %2")
                                          .arg(number)
                                          .arg(lines.at(number - 1).trimmed());
    return quoted;
}

bool ReportFiles::atSpecialCharacter(const QString &error)
{
    static const QRegularExpression message(
        QStringLiteral("^! (?:Missing \\$ inserted|Misplaced alignment tab character|"
                       "You can't use `macro parameter character #'|Double su[bp]erscript)"));
    // TeX breaks the line it quotes where it stopped, so a special character at the end of the
    // "l." line, as in "l.5 a_", is the one it stopped at.
    static const QRegularExpression stop(QStringLiteral("^l\\.\\d+ .*[_^&#$]$"),
                                         QRegularExpression::MultilineOption);
    return message.match(error).hasMatch() || stop.match(error).hasMatch();
}

QString ReportFiles::writeWhole(const QString &path, const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    return saveWhole(buffer, path);
}

QString ReportFiles::copyWhole(const QString &source, const QString &path)
{
    QFile file(source);
    return saveWhole(file, path);
}

QString ReportFiles::texifyProblem(bool configured, const QString &path)
{
    // The order picks the message: the path is judged once it is configured, and then by its
    // ending, not by whether the file exists.
    if (!configured)
        return QObject::tr("LaTeX path is not setup. Please go in the Options.");
    if (path.isEmpty() || !path.endsWith(Platform::texifyExecutableName()))
        return QObject::tr("LaTeX not found. Please adjust the settings in the Options menu.");
    return QString();
}

bool ReportFiles::isNetworkShare(const QString &path)
{
    return path.startsWith(QLatin1String("\\\\"));
}

QString ReportFiles::networkShareBatch(const QString &texifyPath, const QString &programFolder,
                                       const QString &name, const QString &base)
{
    const auto quoted = [](const QString &text) {
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    // The batch file runs on Windows only: texify there is "texify.exe".
    const QString folder = texifyPath.left(texifyPath.size() - int(qstrlen("texify.exe")));
    // cmd.exe cannot have a network share as its current folder. So the batch works in texify's
    // folder ("C:/tex/texify.exe" gives "C:/tex/"), names the .tex file by its full path and moves
    // the PDF from there to the program folder. In the move, `name` is unquoted and must hold no
    // space.
    return QStringLiteral("@echo off\n") + QStringLiteral("pushd ") + quoted(folder) +
           QLatin1Char('\n') + QStringLiteral("texify.exe --batch --clean --pdf -I ") +
           quoted(programFolder) + QLatin1Char(' ') +
           quoted(programFolder + QLatin1Char('/') + name + QStringLiteral(".tex")) +
           QLatin1Char('\n') + QStringLiteral("move ") + name + QStringLiteral(".pdf ") +
           quoted(programFolder + QLatin1Char('/') + pdfName(base)) + QLatin1Char('\n') +
           QStringLiteral("popd\n");
}

QString ReportFiles::randomName()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Must come before the first draw: unseeded, std::rand() gives the same sequence in each run
    // of the program.
    seedRandomOnce();
    QString name;
    // 62 is 26 + 26 + 10, which keeps the array's closing zero out of reach. Letters and digits
    // need no quoting in a path or a command.
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(alphabet[std::rand() % 62]);
    return name;
}

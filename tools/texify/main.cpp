// texify: compiles a LaTeX file with TeX Live's pdflatex (or latex), as
// often as it takes for the cross-references and the table of contents to
// settle. Exits with 0 only when the output file was made.
//   texify [--batch] [--pdf] [--clean] [-I folder]... file.tex

#include "TexifyOptions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>

namespace {
constexpr int maxPasses = 5;

// What the next pass would read: when it is what this pass read, another
// pass changes nothing.
QByteArray auxiliaryState(const QString &stem)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char *suffix : {".aux", ".toc", ".out", ".lof", ".lot"}) {
        QFile file(stem + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
        hash.addData("\0", 1);
    }
    return hash.result();
}

bool logAsksForRerun(const QString &stem)
{
    QFile file(stem + QStringLiteral(".log"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray log = file.readAll();
    return log.contains("Rerun to get") || log.contains("Label(s) may have changed") ||
           log.contains("Rerun LaTeX");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const TexifyOptions options = TexifyOptions::parse(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        err << "texify: " << options.error
            << "\nusage: texify [--batch] [--pdf] [--clean] [-I folder]... file.tex\n";
        return 2;
    }
    const QFileInfo source(options.file);
    if (!source.isFile()) {
        err << "texify: cannot find " << options.file << "\n";
        return 1;
    }
    const QString engineName = options.pdf ? QStringLiteral("pdflatex") : QStringLiteral("latex");
    const QString engine = QStandardPaths::findExecutable(engineName);
    if (engine.isEmpty()) {
        err << "texify: " << engineName << " is not installed\n";
        return 1;
    }
    // Output goes next to the source, as texify has it.
    const QString folder = source.absolutePath();
    const QString stem = folder + QLatin1Char('/') + source.completeBaseName();
    const QString output = stem + (options.pdf ? QStringLiteral(".pdf") : QStringLiteral(".dvi"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString fallback = QCoreApplication::applicationDirPath() + QStringLiteral("/orvo-tex");
    environment.insert(QStringLiteral("TEXINPUTS"),
                       options.texInputs(environment.value(QStringLiteral("TEXINPUTS")),
                                         QFileInfo(fallback).isDir() ? fallback : QString(),
                                         QDir::listSeparator()));
    // Messages on whole lines, not cut at 79 characters.
    if (!environment.contains(QStringLiteral("max_print_line")))
        environment.insert(QStringLiteral("max_print_line"), QStringLiteral("10000"));
    const QStringList common{
        // Fields of a report are text, never commands.
        QStringLiteral("-no-shell-escape"),
        QStringLiteral("-interaction=") +
            (options.batch ? QStringLiteral("nonstopmode") : QStringLiteral("errorstopmode")),
        QStringLiteral("-file-line-error"), QStringLiteral("-output-directory=") + folder};
    QStringList arguments = common;
    if (options.pdf && qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH")) {
        // A reproducible build: no file paths in the PDF, and no trailer id
        // made of its path and time; the dates come from SOURCE_DATE_EPOCH.
        arguments << QStringLiteral("-jobname=") + source.completeBaseName()
                  << QStringLiteral("\\pdfsuppressptexinfo=-1\\pdftrailerid{}\\input{%1}")
                         .arg(source.fileName());
    } else {
        arguments << source.absoluteFilePath();
    }

    QFile::remove(output);
    for (int pass = 1;; ++pass) {
        const QByteArray before = auxiliaryState(stem);
        QProcess latex;
        latex.setProcessEnvironment(environment);
        latex.setWorkingDirectory(folder);
        latex.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!options.batch)
            latex.setInputChannelMode(QProcess::ForwardedInputChannel);
        latex.start(engine, arguments);
        if (!latex.waitForFinished(-1) || latex.exitStatus() != QProcess::NormalExit ||
            latex.exitCode() != 0) {
            err << "texify: " << engineName << " failed on " << options.file << " (pass " << pass
                << "); see the messages above\n";
            return 1;
        }
        if (pass == maxPasses || (auxiliaryState(stem) == before && !logAsksForRerun(stem)))
            break;
    }
    if (!QFileInfo(output).isFile()) {
        err << "texify: " << engineName << " made no " << QFileInfo(output).fileName() << "\n";
        return 1;
    }
    if (options.clean) {
        for (const char *suffix : {".aux", ".log", ".toc", ".out", ".lof", ".lot"})
            QFile::remove(stem + QLatin1String(suffix));
    }
    return 0;
}

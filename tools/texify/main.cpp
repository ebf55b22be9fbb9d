// texify: compiles a LaTeX file with TeX Live's pdflatex (or latex), as
// often as it takes for the cross-references and the table of contents to
// settle. Exits with 0 only when the output file was made. Each pass is
// bounded in time and in what it writes (see TexifyOptions::usage).
//   texify [--batch] [--pdf] [--clean] [--timeout SECONDS] [--max-output MB]
//          [-I folder]... file.tex

#include "LatexPass.h"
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

#include <csignal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr int maxPasses = 5;

// The signal that asked texify to stop; the pass running ends LaTeX first.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int signal)
{
    stopSignal = signal;
}

void stopOnSignals()
{
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
#else
    for (int signal : {SIGTERM, SIGINT})
        std::signal(signal, requestStop);
#endif
}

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
        err << "texify: " << options.error << "\n" << TexifyOptions::usage();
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
    // pdfTeX copies the rows of some images (a 1-bit palette PNG) with padding
    // bits it never sets, so the PDF holds whatever glibc's allocator left in
    // that memory and differs from run to run. In a reproducible build a
    // fixed fill of allocated memory makes the bytes the same; it costs each
    // pass a third of its time, so only there. A pattern set by the caller (a
    // check for reads of freed memory) stays.
    const bool reproducible = qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH");
    if (reproducible && !environment.contains(QStringLiteral("MALLOC_PERTURB_")))
        environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    const QStringList common{
        // Fields of a report are text, never commands.
        QStringLiteral("-no-shell-escape"),
        QStringLiteral("-interaction=") +
            (options.batch ? QStringLiteral("nonstopmode") : QStringLiteral("errorstopmode")),
        QStringLiteral("-file-line-error"), QStringLiteral("-output-directory=") + folder};
    QStringList arguments = common;
    if (options.pdf && reproducible) {
        // A reproducible build: no file paths in the PDF, and no trailer id
        // made of its path and time; the dates come from SOURCE_DATE_EPOCH.
        arguments << QStringLiteral("-jobname=") + source.completeBaseName()
                  << QStringLiteral("\\pdfsuppressptexinfo=-1\\pdftrailerid{}\\input{%1}")
                         .arg(source.fileName());
    } else {
        arguments << source.absoluteFilePath();
    }

#ifdef Q_OS_UNIX
    // Talking with the user on the terminal, LaTeX must stay in its group.
    const bool ownGroup = options.batch || !isatty(STDIN_FILENO);
#else
    const bool ownGroup = false;
#endif
    stopOnSignals();
    QFile::remove(output);
    for (int pass = 1;; ++pass) {
        const QByteArray before = auxiliaryState(stem);
        LatexPass latex(folder, options.timeoutSeconds, options.maxOutputMegabytes, ownGroup);
        latex.setProcessEnvironment(environment);
        latex.setWorkingDirectory(folder);
        latex.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!options.batch)
            latex.setInputChannelMode(QProcess::ForwardedInputChannel);
        const LatexPass::End end =
            stopSignal ? LatexPass::Stopped : latex.run(engine, arguments, stopSignal);
        if (end == LatexPass::Stopped) {
            err << "texify: stopped by signal " << stopSignal << "; " << engineName
                << " was ended\n";
            return 128 + stopSignal;
        }
        if (end != LatexPass::Finished) {
            err << "texify: " << engineName;
            if (end == LatexPass::TimedOut)
                err << " took longer than " << options.timeoutSeconds << " s";
            else if (end == LatexPass::WroteTooMuch)
                err << " wrote more than " << options.maxOutputMegabytes << " MB";
            else
                err << " failed";
            err << " on " << options.file << " (pass " << pass << ")";
            err << (end == LatexPass::Failed ? "; see the messages above\n" : "; it was ended\n");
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

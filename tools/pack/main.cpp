// orvo-pack: builds a program package from a folder, lists a package, or
// checks a program before it ships.
//   orvo-pack [--force] [--r <R>] <folder> <package.kel>
//   orvo-pack --list <package.kel>
//   orvo-pack --check [--json] [--r <R>] <folder or package.kel>

#include "PackageWriter.h"
#include "PathDetection.h"
#include "ProgramCheck.h"
#include "ProgramContents.h"
#include "RScriptCheck.h"
#include "SettingsValue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The R that ORVO is set to use, else one found where R usually lives.
QString configuredR()
{
    const QSettings settings(QStringLiteral("Kelgard"), QStringLiteral("ORVO"));
    const QString configured = SettingsValue::text(settings.value(QStringLiteral("rpath")));
    return configured.isEmpty() ? PathDetection::detectRPath() : configured;
}

// The checker's problems, with what R finds in the R code; `rPath` empty
// for the R ORVO uses.
QVector<CheckProblem> checkProgram(const ProgramContents &contents, QString rPath)
{
    QVector<CheckRCode> rCode;
    QVector<CheckProblem> problems = ProgramCheck::check(contents, &rCode);
    if (rPath.isEmpty())
        rPath = configuredR();
    if (rPath.isEmpty() && !rCode.isEmpty())
        problems.append({CheckProblem::Note, QString(), 0,
                         QStringLiteral("no R found (give one with --r); the R code was not "
                                        "parsed")});
    else
        problems += RScriptCheck::run(rPath, rCode);
    return problems;
}

int check(const QString &path, bool json, const QString &rPath)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    ProgramContents contents;
    QString error;
    QTemporaryDir unpacked;
    const bool read = QFileInfo(path).isDir()
                          ? ProgramContents::readFolder(path, &contents, &error)
                          : ProgramContents::readPackage(path, unpacked.path(), &contents, &error);
    if (!read) {
        err << error << '\n';
        return 1;
    }
    const QVector<CheckProblem> problems = checkProgram(contents, rPath);
    if (json)
        out << QString::fromUtf8(ProgramCheck::json(problems));
    else
        out << ProgramCheck::text(problems);
    return ProgramCheck::count(problems, CheckProblem::Error) > 0 ? 1 : 0;
}

// Packs `folder` unless the check finds errors in it and `force` is off.
int pack(const QString &folder, const QString &package, bool force, const QString &rPath)
{
    QTextStream err(stderr);
    ProgramContents contents;
    QString error;
    if (!ProgramContents::readFolder(folder, &contents, &error)) {
        err << error << '\n';
        return 1;
    }
    const QVector<CheckProblem> problems = checkProgram(contents, rPath);
    const int errors = ProgramCheck::count(problems, CheckProblem::Error);
    if (!problems.isEmpty())
        err << ProgramCheck::text(problems);
    if (errors > 0 && !force) {
        err << "Not packed: fix the errors, or pack anyway with --force.\n";
        return 1;
    }
    if (!PackageWriter::packFolder(folder, package, &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // zlib takes and gives back a quarter megabyte for every entry; by
    // default glibc hands it to the kernel each time and gets it back zeroed,
    // which costs more than compressing a small file.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvo-pack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds a program package (.kel) from a folder holding manifest.json, "
                       "step files and payload; the output is the same for the same input. "
                       "A folder with errors is not packed."));
    parser.addHelpOption();
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("List the entries of a package."));
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Check a program folder or package and list its problems; the exit "
                       "status is 1 when there are errors."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("With --check: print the list as JSON."));
    const QCommandLineOption rOption(QStringLiteral("r"),
                                     QStringLiteral("The R that parses the program's R code."),
                                     QStringLiteral("R"));
    const QCommandLineOption forceOption(QStringLiteral("force"),
                                         QStringLiteral("Pack a folder even when it has errors."));
    parser.addOptions({listOption, checkOption, jsonOption, rOption, forceOption});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to pack."));
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("Package file."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    if (parser.isSet(checkOption)) {
        if (args.size() != 1)
            parser.showHelp(2);
        return check(args.at(0), parser.isSet(jsonOption), parser.value(rOption));
    }
    if (parser.isSet(listOption)) {
        if (args.size() != 1)
            parser.showHelp(2);
        QStringList names;
        QString error;
        if (!PackageWriter::list(args.at(0), &names, &error)) {
            err << error << '\n';
            return 1;
        }
        for (const QString &name : names)
            out << name << '\n';
        return 0;
    }
    if (args.size() != 2)
        parser.showHelp(2);
    return pack(args.at(0), args.at(1), parser.isSet(forceOption), parser.value(rOption));
}

// orvo-pack: builds a program package from a folder, or lists a package.
//   orvo-pack <folder> <package.kel>
//   orvo-pack --list <package.kel>

#include "PackageWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvo-pack"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds a program package (.kel) from a folder holding manifest.json, "
                       "step files and payload; the output is the same for the same input."));
    parser.addHelpOption();
    const QCommandLineOption listOption(QStringLiteral("list"),
                                        QStringLiteral("List the entries of a package."));
    parser.addOption(listOption);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to pack."));
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("Package file."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    QString error;
    if (parser.isSet(listOption)) {
        if (args.size() != 1)
            parser.showHelp(2);
        QStringList names;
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
    if (!PackageWriter::packFolder(args.at(0), args.at(1), &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}

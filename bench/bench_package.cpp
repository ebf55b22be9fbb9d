// Unpacks a package into a folder, as ORVO does when it opens a program.
//   bench_package <package.kel> <folder>

#include "ProgramPackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: bench_package <package> <folder>\n";
        return 2;
    }
    QDir().mkpath(args.at(1));
    ProgramPackage package;
    if (!package.open(args.at(0)) || !package.extractTo(args.at(1))) {
        err << package.errorString() << '\n';
        return 1;
    }
    return 0;
}

// The home page with 10 000 listed programs: time to fill the table at start,
// one search keystroke and one sort.
//   QT_QPA_PLATFORM=offscreen bench_chooser

#include "PackageWriter.h"
#include "ProgramChooser.h"
#include "Resources.h"
#include "WidgetLineEditClear.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("program.kel"));
    PackageWriter::write(package, {{QStringLiteral("manifest.json"), "{}"}});
    {
        // Every row names its own link to one package, so every row is shown.
        ProgramListStore store(nullptr, dir.path());
        for (int i = 0; i < 10000; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.kel").arg(i));
            QFile::link(package, path);
            store.addProgram({path, QStringLiteral("Program %1").arg(i),
                              QStringLiteral("Company %1").arg(i % 97),
                              QStringLiteral("1.%1").arg(i % 10),
                              QDate(2016, 1, 1).addDays(i % 365), QDate(2017, 1, 1),
                              QDateTime(QDate(2016, 1, 1), QTime(0, 0)).addSecs(i * 60)});
        }
    }
    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    ProgramChooser chooser(nullptr, dir.path());
    chooser.show();
    QCoreApplication::processEvents();
    out << "fill at start: " << chooser.table()->rowCount() << " rows in " << timer.elapsed()
        << " ms\n";
    timer.restart();
    QTest::keyClick(chooser.search(), Qt::Key_7);
    QCoreApplication::processEvents();
    out << "search keystroke: " << chooser.table()->rowCount() << " rows in " << timer.elapsed()
        << " ms\n";
    chooser.search()->clear();
    QCoreApplication::processEvents();
    timer.restart();
    chooser.table()->sortByColumn(0, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    out << "sort by name: " << timer.elapsed() << " ms\n";
    return 0;
}

// The home page with 10 000 listed programs: time to fill the table at start,
// one search keystroke and one sort. Keystroke and sort are the median of
// several runs.
//   QT_QPA_PLATFORM=offscreen bench_chooser

#include "PackageWriter.h"
#include "ProgramChooser.h"
#include "Resources.h"
#include "WidgetLineEditClear.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {
// Milliseconds of the median of `runs` runs of `work`.
qint64 median(int runs, const std::function<void()> &work, const std::function<void()> &undo)
{
    QVector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        times.append(timer.elapsed());
        undo();
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times.at(runs / 2);
}

// Lists 10 000 programs in one transaction. Every row names its own hard
// link to one package, so every row is shown.
void seed(const QString &folder)
{
    const QString package = folder + QStringLiteral("/program.kel");
    PackageWriter::write(package, {{QStringLiteral("manifest.json"), "{}"}});
    {
        ProgramListStore schema(folder);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "seed");
        db.setDatabaseName(folder + QStringLiteral("/client.db"));
        db.open();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO programs VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < 10000; ++i) {
            const QString path = folder + QStringLiteral("/p%1.kel").arg(i);
            ::link(QFile::encodeName(package).constData(), QFile::encodeName(path).constData());
            insert.addBindValue(path);
            insert.addBindValue(QStringLiteral("Program %1").arg(i));
            insert.addBindValue(QStringLiteral("Company %1").arg(i % 97));
            insert.addBindValue(QStringLiteral("1.%1").arg(i % 10));
            insert.addBindValue(QDate(2016, 1, 1).addDays(i % 365).toString(Qt::ISODate));
            insert.addBindValue(QStringLiteral("2017-01-01"));
            insert.addBindValue(QDateTime(QDate(2016, 1, 1), QTime(0, 0))
                                    .addSecs(i * 60)
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            insert.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("seed");
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    QTemporaryDir dir;
    seed(dir.path());

    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    ProgramChooser chooser(nullptr, dir.path());
    chooser.resize(1000, 700);
    chooser.show();
    QCoreApplication::processEvents();
    out << "fill at start: " << chooser.model()->rowCount() << " rows in " << timer.elapsed()
        << " ms\n";

    QTest::keyClick(chooser.search(), Qt::Key_7);
    const int found = chooser.model()->rowCount();
    chooser.search()->clear();
    const qint64 keystroke = median(
        9, [&] { QTest::keyClick(chooser.search(), Qt::Key_7); },
        [&] { chooser.search()->clear(); });
    out << "search keystroke: " << found << " rows in " << keystroke << " ms\n";
    QVector<ProgramInfo> programs;
    const qint64 query = median(
        9, [&] { programs = chooser.store().findPrograms(QStringLiteral("7")); }, [] {});
    ProgramListModel model;
    model.sort(ProgramListModel::executedColumn, Qt::DescendingOrder);
    const qint64 rows = median(
        9, [&] { model.setPrograms(programs); }, [] {});
    out << "  of which the query " << query << " ms, the rows " << rows
        << " ms (package files checked, sorted), the view the rest\n";

    const qint64 sort = median(
        9, [&] { chooser.table()->sortByColumn(0, Qt::AscendingOrder); },
        [&] { chooser.table()->sortByColumn(4, Qt::DescendingOrder); });
    out << "sort by name: " << sort << " ms\n";
    return 0;
}

// The home page with 10 000 and with 100 000 listed programs: time to fill
// the table at start, one search keystroke and a sort by each column.
// Keystroke and sorts are the median of several runs.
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
// A file system allows a file only so many hard links (ext4: 65 000).
constexpr int linksPerPackage = 50000;

// Milliseconds of the median of `runs` runs of `work`.
qint64 median(int runs, const std::function<void()> &work, const std::function<void()> &undo)
{
    QVector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        // The timed part is the work plus the events it leaves queued, such as repaints. The undo
        // step and its events come after the time is read, so each later run starts from the
        // restored state without its cost being counted.
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        times.append(timer.elapsed());
        undo();
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    // With 9 runs this is index 4, the true middle; an even number would give the upper of the two
    // middle values, and zero runs would leave nothing to read.
    return times.at(runs / 2);
}

// Lists `count` programs in one transaction. Every row names its own hard
// link to a package, so every row is shown.
void seed(const QString &folder, int count)
{
    {
        // Nothing else in this function creates the programs table that the insert below needs.
        // The store lives only in this block, so it is gone before the second connection opens the
        // database.
        ProgramListStore schema(folder);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "seed");
        db.setDatabaseName(folder + QStringLiteral("/client.db"));
        db.open();
        // Without a transaction SQLite would commit each insert on its own, and seeding 100 000
        // rows would take far longer.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO programs VALUES (?, ?, ?, ?, ?, ?, ?)"));
        QString package;
        for (int i = 0; i < count; ++i) {
            // Rows 0 to 49 999 link to program0.kel and row 50 000 starts program1.kel, so 100 000
            // rows need two packages and 10 000 need one. The package's own name counts as a link
            // too.
            if (i % linksPerPackage == 0) {
                package = folder + QStringLiteral("/program%1.kel").arg(i / linksPerPackage);
                PackageWriter::write(package, {{QStringLiteral("manifest.json"), "{}"}});
            }
            const QString path = folder + QStringLiteral("/p%1.kel").arg(i);
            if (::link(QFile::encodeName(package).constData(),
                       QFile::encodeName(path).constData()) != 0)
                qFatal("cannot link %s", qPrintable(path));
            insert.addBindValue(path);
            insert.addBindValue(QStringLiteral("Program %1").arg(i));
            insert.addBindValue(QStringLiteral("Company %1").arg(i % 97));
            insert.addBindValue(QStringLiteral("1.%1").arg(i % 10));
            insert.addBindValue(QDate(2016, 1, 1).addDays(i % 365).toString(Qt::ISODate));
            insert.addBindValue(QStringLiteral("2017-01-01"));
            // Each row is one minute later than the row before: row 90 gets 2016-01-01T01:30:00.
            // Text in this form sorts in the order of time.
            insert.addBindValue(QDateTime(QDate(2016, 1, 1), QTime(0, 0))
                                    .addSecs(i * 60)
                                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            insert.exec();
        }
        db.commit();
    }
    // Qt wants no database handle or query left on a connection when it is removed, hence the
    // block above. Removing it also frees the name for the next call.
    QSqlDatabase::removeDatabase("seed");
}

void measure(int count, int goalFill, int goalKeystroke, int goalSort)
{
    QTemporaryDir dir;
    seed(dir.path(), count);
    QTextStream out(stdout);
    const QString programs = QStringLiteral("%1 programs").arg(count);

    QElapsedTimer timer;
    timer.start();
    ProgramChooser chooser(nullptr, dir.path());
    chooser.resize(1000, 700);
    chooser.show();
    QCoreApplication::processEvents();
    out << "fill at start, " << programs << ": " << timer.elapsed() << " ms (goal < " << goalFill
        << " ms)" << Qt::endl;

    // Clearing the field is the untimed undo, so each of the nine keystrokes goes from an empty
    // search to "7" and not from "7" to "77".
    const qint64 keystroke = median(
        9, [&] { QTest::keyClick(chooser.search(), Qt::Key_7); },
        [&] { chooser.search()->clear(); });
    out << "search keystroke, " << programs << ": " << keystroke << " ms (goal < " << goalKeystroke
        << " ms)" << Qt::endl;

    const char *names[] = {"name", "version", "company", "date"};
    for (int column = 0; column < 4; ++column) {
        // Going back to column 4, which is not measured, makes the next run sort anew; otherwise
        // it would find the column in order already.
        const qint64 sort = median(
            9, [&] { chooser.table()->sortByColumn(column, Qt::AscendingOrder); },
            [&] { chooser.table()->sortByColumn(4, Qt::DescendingOrder); });
        out << "sort by " << names[column] << ", " << programs << ": " << sort << " ms (goal < "
            << goalSort << " ms)" << Qt::endl;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    measure(10000, 1000, 50, 100);
    measure(100000, 1000, 50, 100);
    return 0;
}

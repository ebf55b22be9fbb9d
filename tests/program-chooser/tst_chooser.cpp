/*
 * Drives the chooser window with simulated clicks, keys and signals, and compares its model cells,
 * its run signal and its store with what each step should have left. Tests that need rows
 * beforehand write them to the database in an inner scope, so that connection is gone before the
 * chooser opens the same directory. The helper methods build package files, read the model as text
 * and answer the modal file dialog. The temporary directory is the state they share, and it is
 * renewed before each test along with the settings.
 */
#include "PackageWriter.h"
#include "ProgramChooser.h"
#include "TestSupport.h"
#include "WidgetLineEditClear.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TestChooser : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Returns the full path, which is also the key of the program in the store. Writing to a name
    // already in use replaces the package, which the context menu test uses to change a listed
    // program. The texts go into the JSON unescaped, so they must not contain double quotes or
    // backslashes.
    QString package(const QString &name, const QString &programName,
                    const QString &company = "Kelgard")
    {
        const QString path = m_dir->filePath(name);
        // Both texts are filled in by one call to arg, so a percent sign in a program name such as
        // "100% sure" is not taken for a place marker while the company is filled in.
        const QByteArray manifest =
            QStringLiteral(
                "{\"name\": \"%1\", \"company\": \"%2\", \"created\": \"2016-03-01T10:00:00\", "
                "\"lastChange\": \"2017-01-02T10:00:00\", \"history\": [{\"version\": \"1.2\"}]}")
                .arg(programName, company)
                .toUtf8();
        PackageWriter::write(path, {{"manifest.json", manifest}});
        return path;
    }
    static QString cell(const ProgramChooser &chooser, int row, int column,
                        int role = Qt::DisplayRole)
    {
        return chooser.model()->index(row, column).data(role).toString();
    }
    // Sees only the rows the model has loaded so far; for a list longer than one window use
    // allNames.
    static QStringList names(const ProgramChooser &chooser)
    {
        QStringList list;
        for (int row = 0; row < chooser.model()->rowCount(); ++row)
            list << cell(chooser, row, 0);
        return list;
    }
    // Every row, once the view has scrolled to the end.
    static QStringList allNames(const ProgramChooser &chooser)
    {
        while (chooser.model()->canFetchMore({}))
            chooser.model()->fetchMore({});
        return names(chooser);
    }
    // The rectangle is in viewport coordinates, so its centre can be passed to mouse events on the
    // viewport and to the context menu signal.
    static QRect firstCell(const ProgramChooser &chooser)
    {
        return chooser.table()->visualRect(chooser.model()->index(0, 0));
    }
    // Chooses `path` in the file dialogs shown while the result lives.
    static std::unique_ptr<TestSupport::ModalBoxes> chooseFile(const QString &path)
    {
        // The path is captured by value because the callback runs after this function has
        // returned.
        return std::make_unique<TestSupport::ModalBoxes>([path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Open program"));
            dialog->selectFile(path);
            // accept is protected in QFileDialog, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }

private slots:
    // Qt Test runs this before each test function and each data row. Replacing the pointer deletes
    // the previous directory, and clearing the settings keeps remembered values such as the last
    // open folder from reaching the next test.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QSettings().clear();
    }

    void listsMostRecentlyRunFirstAndOnlyExistingPackages()
    {
        {
            ProgramListStore store(m_dir->path());
            store.addProgram({package("a.kel", "January"), "January", "K", "1", QDate(),
                              QDate(2016, 1, 1), QDateTime(QDate(2016, 1, 31), QTime(9, 0))});
            // February has the later date but the earlier time of day, so an order that looked
            // only at the clock would put January first.
            store.addProgram({package("b.kel", "February"), "February", "K", "1", QDate(), QDate(),
                              QDateTime(QDate(2016, 2, 1), QTime(8, 0))});
            // The latest run of the three, so it would head the list if its missing file did not
            // keep it out.
            store.addProgram({m_dir->filePath("gone.kel"), "Gone", "K", "1", QDate(), QDate(),
                              QDateTime(QDate(2017, 1, 1), QTime(8, 0))});
        }
        ProgramChooser chooser(nullptr, m_dir->path());
        QCOMPARE(names(chooser), (QStringList{"February", "January"}));
        QCOMPARE(cell(chooser, 0, 4), QStringLiteral("2016-02-01 08:00:00"));
        QCOMPARE(cell(chooser, 1, 3), QStringLiteral("2016-01-01"));
        // February was added with a null update date, which shows as an empty cell.
        QCOMPARE(cell(chooser, 0, 3), QString());
        QCOMPARE(cell(chooser, 0, 0, Qt::ToolTipRole), m_dir->filePath("b.kel"));
        QCOMPARE(chooser.table()->objectName(), QStringLiteral("home-list"));
        QCOMPARE(chooser.search()->objectName(), QStringLiteral("lineeditclear"));
        QVERIFY(chooser.table()->verticalHeader()->isHidden());
        // The missing package is only left out of the view; its row stays in the store, so three
        // programs remain there.
        QCOMPARE(chooser.store().allPrograms().size(), 3);
    }

    // What the store reports comes up in a box over the chooser, as it
    // always has: a list that cannot be read, and one that cannot be opened.
    void storeFailuresAreShown_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("icon");
        // Holds only the start of the expected "title|text", because the damage message goes on
        // with paths that differ on each run.
        QTest::addColumn<QString>("shown");
        QTest::newRow("damaged") << true << int(QMessageBox::Warning)
                                 << "Program list|The list of programs you opened, ";
        QTest::newRow("cannot open")
            << false << int(QMessageBox::Critical) << "Cannot open database|Error CL_DAO_O_0x02";
    }
    void storeFailuresAreShown()
    {
        QFETCH(bool, damaged);
        QFETCH(int, icon);
        QFETCH(QString, shown);
        const QString file = m_dir->filePath("client.db");
        if (damaged) {
            QFile garbage(file);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // 4096 bytes of 'x' lack the SQLite header, so the file can be opened but not read as
            // a database.
            garbage.write(QByteArray(4096, 'x'));
        } else {
            // A directory under the name of the database file makes opening it fail, whatever
            // rights the user has.
            QVERIFY(QDir().mkpath(file));
        }
        // The watcher has to exist before the chooser, because the store is opened, and its
        // failure shown, while the chooser is being constructed.
        TestSupport::ModalBoxes boxes([icon](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(int(box->icon()), icon);
            // The box must already have the chooser as its parent, although the constructor has
            // not returned yet.
            QVERIFY(qobject_cast<ProgramChooser *>(box->parentWidget()));
        });
        ProgramChooser chooser(nullptr, m_dir->path());
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown.first().startsWith(shown), qPrintable(boxes.shown.first()));
    }

    void openingAPackage()
    {
        ProgramChooser chooser(nullptr, m_dir->path());
        QSignalSpy runs(&chooser, &ProgramChooser::programRunRequested);
        const QString path = package("survey.kel", "Survey");
        // Set up before the click, because the click does not return until the file dialog has
        // been answered.
        auto dialogs = chooseFile(path);
        QTest::mouseClick(chooser.openButton(), Qt::LeftButton);
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runs.first().first().toString(), path);
        QCOMPARE(names(chooser), QStringList{"Survey"});
        // Version and company come from the manifest that package() wrote: "1.2" from its history
        // entry and "Kelgard" from the default argument.
        QCOMPARE(cell(chooser, 0, 1), QStringLiteral("1.2"));
        QCOMPARE(cell(chooser, 0, 2), QStringLiteral("Kelgard"));
        QCOMPARE(QSettings().value("clientLastOpenDir").toString(), m_dir->path());

        // The same package again: listed once, its time updated.
        dialogs = chooseFile(path);
        QTest::mouseClick(chooser.openButton(), Qt::LeftButton);
        QCOMPARE(runs.count(), 2);
        QCOMPARE(names(chooser), QStringList{"Survey"});

        // No name: run, not listed.
        const QString nameless = package("nameless.kel", "");
        dialogs = chooseFile(nameless);
        QTest::mouseClick(chooser.openButton(), Qt::LeftButton);
        // The run count rises from 2 to 3 while the list stays at one row, so a run does not
        // depend on being listed.
        QCOMPARE(runs.count(), 3);
        QCOMPARE(names(chooser), QStringList{"Survey"});
    }

    // A program opened from the command line or a file manager, by a path
    // that may be relative, joins the list under its full path.
    void openedFromOutside()
    {
        ProgramChooser chooser(nullptr, m_dir->path());
        QSignalSpy runs(&chooser, &ProgramChooser::programRunRequested);
        const QString path = package("outside.kel", "Outside");
        const QString before = QDir::currentPath();
        // Makes the bare file name below resolve to the package. The old directory is restored
        // before the first comparison, since a failed QCOMPARE returns at once and would leave
        // later tests in the wrong directory.
        QDir::setCurrent(m_dir->path());
        chooser.openProgram("outside.kel");
        QDir::setCurrent(before);
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runs.first().first().toString(), path);
        QCOMPARE(names(chooser), QStringList{"Outside"});
        // Looking the program up by its full path shows that the store holds the resolved path,
        // not the relative one that was passed in.
        QCOMPARE(chooser.store().getProgram(path).name, QStringLiteral("Outside"));
    }

    void doubleClickRuns()
    {
        const QString path = package("a.kel", "A");
        {
            ProgramListStore store(m_dir->path());
            store.addProgram(
                {path, "A", "K", "1", QDate(), QDate(), QDateTime(QDate(2016, 1, 1), QTime(1, 0))});
        }
        ProgramChooser chooser(nullptr, m_dir->path());
        chooser.show();
        QSignalSpy runs(&chooser, &ProgramChooser::programRunRequested);
        QTableView *table = chooser.table();
        // The cell rectangle and the mouse events need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        const QRect first = firstCell(chooser);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, first.center());
        // A single click may select the row but must not run the program.
        QCOMPARE(runs.count(), 0);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(runs.count(), 1);
        const QDateTime stored = chooser.store().getProgram(path).executed;
        // The stored time was 2016-01-01, hundreds of millions of seconds ago, so anything under
        // 60 proves that the run replaced it, with room for a slow machine.
        QVERIFY(stored.secsTo(QDateTime::currentDateTime()) < 60);
        QCOMPARE(cell(chooser, 0, 4), stored.toString("yyyy-MM-dd HH:mm:ss"));
    }

    void headersSortAndARunMovesToTheTop()
    {
        {
            ProgramListStore store(m_dir->path());
            int hour = 0;
            // The hour goes up with each name: banana ran at 1:00, Cherry at 2:00 and apple at
            // 3:00. Most recent first therefore gives apple, Cherry, banana.
            for (const char *name : {"banana", "Cherry", "apple"}) {
                store.addProgram({package(QString(name) + ".kel", name), name, "K", "1", QDate(),
                                  QDate(), QDateTime(QDate(2016, 1, 1), QTime(++hour, 0))});
            }
        }
        ProgramChooser chooser(nullptr, m_dir->path());
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QCOMPARE(names(chooser), (QStringList{"apple", "Cherry", "banana"}));
        chooser.runProgram(m_dir->filePath("banana.kel"));
        QCOMPARE(names(chooser), (QStringList{"banana", "apple", "Cherry"}));

        QHeaderView *header = chooser.table()->horizontalHeader();
        // A point 5 pixels inside the left edge of the name column and halfway down the header, so
        // the click lands on that section wherever it is placed.
        const QPoint nameHeader(header->sectionViewportPosition(0) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        // The order ignores case: by plain character codes the capital C would put Cherry before
        // apple.
        QCOMPARE(names(chooser), (QStringList{"apple", "banana", "Cherry"}));
        // A second click on the same header turns the order round.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QCOMPARE(names(chooser), (QStringList{"Cherry", "banana", "apple"}));
        // A search keeps the chosen order.
        QTest::keyClicks(chooser.search(), "an");
        QCOMPARE(names(chooser), (QStringList{"banana"}));
        chooser.search()->clear();
        QCOMPARE(names(chooser), (QStringList{"Cherry", "banana", "apple"}));
    }

    void searchRebuildsTheList()
    {
        {
            ProgramListStore store(m_dir->path());
            for (const auto &[file, name, company] : {std::tuple{"a.kel", "Statistics Pro", "Acme"},
                                                      std::tuple{"b.kel", "Survey", "BioStat"},
                                                      std::tuple{"c.kel", "100% sure", "O'Neil"}}) {
                // The three run times are nearly the same, so the checks below use row counts or a
                // single name and do not rely on the order.
                store.addProgram({package(file, name, company), name, company, "1", QDate(),
                                  QDate(), QDateTime::currentDateTime()});
            }
        }
        ProgramChooser chooser(nullptr, m_dir->path());
        chooser.show();
        QTest::keyClicks(chooser.search(), "stat");
        // "stat" is found in the name "Statistics Pro" and in the company "BioStat", so the search
        // covers both columns and ignores case.
        QCOMPARE(chooser.model()->rowCount(), 2);
        chooser.search()->clear();
        QCOMPARE(chooser.model()->rowCount(), 3);
        QTest::keyClicks(chooser.search(), "'ne");
        QCOMPARE(names(chooser), QStringList{"100% sure"});
        chooser.search()->setText("%");
        // A percent sign acts as a wildcard, so all three rows are found and not just "100% sure".
        QCOMPARE(chooser.model()->rowCount(), 3);
    }

    // More programs than one read of the store brings, every fifth package
    // file missing: the rows come window by window, in order, and whatever
    // changes keeps the rows that are shown and the row that is selected.
    void listsLongerThanOneWindow()
    {
        const int count = ProgramListModel::windowRows * 3 + 100;
        // The number is padded to four digits so that text order equals number order: "Program
        // 0002" sorts before "Program 0010", where "Program 2" would sort after "Program 10".
        auto name = [](int i) { return QStringLiteral("Program %1").arg(i, 4, 10, QChar('0')); };
        auto path = [this](int i) { return m_dir->filePath(QStringLiteral("p%1.kel").arg(i)); };
        auto exists = [](int i) { return i % 5 != 0; };
        {
            // Constructing the store creates the tables, which the direct inserts below rely on.
            ProgramListStore schema(m_dir->path());
            const QString original = package("original.kel", "Program");
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "seed");
            db.setDatabaseName(m_dir->filePath("client.db"));
            QVERIFY(db.open());
            // One transaction around all the inserts; otherwise SQLite would commit each row on
            // its own, which is far slower.
            db.transaction();
            QSqlQuery insert(db);
            // The values follow the column order of the table: path, name, company, version,
            // created, updated, executed.
            QVERIFY(insert.prepare("INSERT INTO programs VALUES (?, ?, ?, '1', '', '', ?)"));
            for (int i = 0; i < count; ++i) {
                if (exists(i))
                    QVERIFY(QFile::copy(original, path(i)));
                insert.addBindValue(path(i));
                insert.addBindValue(name(i));
                insert.addBindValue(i % 2 ? "Odd" : "Even");
                // Each program ran one minute after the one before it, so the times are unique and
                // most recent first means highest number first.
                insert.addBindValue(QDateTime(QDate(2016, 1, 1), QTime(0, 0))
                                        .addSecs(i * 60)
                                        .toString("yyyy-MM-ddTHH:mm:ss"));
                QVERIFY(insert.exec());
            }
            QVERIFY(db.commit());
            db.close();
        }
        // The connection may be removed only after the database and query objects using it are
        // gone, hence the block that ends above.
        QSqlDatabase::removeDatabase("seed");
        // Works out the names that should be listed, without asking the model: the numbers up or
        // down, less those whose file is missing and those that `shown` rejects.
        auto expected = [&](bool descending, const std::function<bool(int)> &shown) {
            QStringList list;
            for (int n = 0; n < count; ++n) {
                const int i = descending ? count - 1 - n : n;
                if (exists(i) && shown(i))
                    list << name(i);
            }
            return list;
        };
        auto all = [](int) { return true; };
        auto odd = [](int i) { return i % 2 == 1; };

        ProgramChooser chooser(nullptr, m_dir->path());
        ProgramListModel *model = chooser.model();
        // count * 4 / 5 is the number of packages that exist: of 7 programs, 0 and 5 are missing,
        // which leaves 5, and 28 / 5 is 5. Fewer rows than that means the model has not loaded
        // everything at the start.
        QVERIFY(model->rowCount() < count * 4 / 5);
        QCOMPARE(allNames(chooser), expected(true, all));

        // A row chosen among the first sorts by name far below them.
        chooser.search()->setText("Program");
        QTableView *table = chooser.table();
        // Row 1 is the second highest number that exists, so in ascending order it becomes the
        // second row from the end. The selection and the current index must follow the path there,
        // not stay at row 1.
        const QString chosen = model->pathAt(1);
        table->selectRow(1);
        table->sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(model->pathAt(table->selectionModel()->selectedRows().first().row()), chosen);
        QCOMPARE(model->pathAt(table->currentIndex().row()), chosen);
        QCOMPARE(allNames(chooser), expected(false, all));

        // Ties keep the order before: by name within each company.
        table->sortByColumn(2, Qt::AscendingOrder);
        QStringList byCompany = expected(false, [](int i) { return i % 2 == 0; });
        // "Even" sorts before "Odd", and inside each company the names keep the ascending order
        // set by the sort before.
        byCompany << expected(false, odd);
        QCOMPARE(allNames(chooser), byCompany);

        // Running a program beyond the rows built so far moves it to the top.
        chooser.search()->setText("Program 0");
        table->sortByColumn(4, Qt::DescendingOrder);
        // Program 1 has the oldest run among the existing files, so it is last in this order, and
        // -1 shows that its row is not loaded yet.
        QCOMPARE(model->rowOf(path(1)), -1);
        chooser.runProgram(path(1));
        QCOMPARE(model->pathAt(0), path(1));
        // The search text "Program 0" matches numbers below 1000 only, so this full list holds as
        // long as count is at most 1000, that is windowRows at most 300.
        QStringList afterRun = expected(true, [](int i) { return i != 1; });
        afterRun.prepend(name(1));
        QCOMPARE(allNames(chooser), afterRun);

        // A search that finds more than one window.
        table->sortByColumn(0, Qt::DescendingOrder);
        chooser.search()->setText("odd");
        // Two of every five programs are odd and have a file, about 1.2 windows plus 40 rows, so
        // this search cannot fit in one window.
        QCOMPARE(allNames(chooser), expected(true, odd));

        // A program opened while the search hides it joins the rows.
        const QString other = package("other.kel", "Survey", "Acme");
        // Neither "Survey" nor "Acme" contains "odd", so the search alone would leave this program
        // out.
        chooser.openProgram(other);
        QVERIFY(allNames(chooser).contains("Survey"));
    }

    void contextMenuActions()
    {
        const QString path = package("a.kel", "Old name");
        {
            ProgramListStore store(m_dir->path());
            store.addProgram({path, "Old name", "K", "1", QDate(), QDate(),
                              QDateTime(QDate(2016, 1, 1), QTime(1, 0))});
        }
        ProgramChooser chooser(nullptr, m_dir->path());
        // Tall enough to leave free space below the single row, which the click beside the rows
        // needs.
        chooser.resize(600, 400);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTableView *table = chooser.table();
        QStringList offered;
        QString pick;
        QTimer watch;
        // Emitting the signal returns only once the menu is closed, so a timer answers it from the
        // menu's own event loop: it notes the entries, makes the one named in `pick` active and
        // presses Return. The timer is declared after the two strings it uses and so is destroyed
        // before them.
        connect(&watch, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    offered << action->text();
                for (QAction *action : menu->actions()) {
                    if (action->text() == pick)
                        menu->setActiveAction(action);
                }
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        watch.start(5);

        // Below the last row: no menu.
        emit table->customContextMenuRequested(QPoint(10, table->viewport()->height() - 5));
        QVERIFY(offered.isEmpty());

        // Refresh keeps the time of the last run.
        package("a.kel", "New name");
        pick = "&Refresh info";
        emit table->customContextMenuRequested(firstCell(chooser).center());
        // The list of offered entries keeps growing with each menu, so this exact comparison works
        // only after the first one.
        QCOMPARE(offered, (QStringList{"&Execute", "&Refresh info", "&Remove from list"}));
        QCOMPARE(cell(chooser, 0, 0), QStringLiteral("New name"));
        QCOMPARE(cell(chooser, 0, 4), QStringLiteral("2016-01-01 01:00:00"));
        QCOMPARE(chooser.store().getProgram(path).name, QStringLiteral("New name"));

        // A package that cannot be read any more: the cells empty, the time
        // and the stored row stay, and a run changes only the time.
        PackageWriter::write(path, {{"manifest.json", "not JSON"}});
        pick = "&Refresh info";
        emit table->customContextMenuRequested(firstCell(chooser).center());
        // The row itself remains, with an empty name, so the list still has one entry.
        QCOMPARE(names(chooser), QStringList{""});
        QCOMPARE(cell(chooser, 0, 4), QStringLiteral("2016-01-01 01:00:00"));
        QCOMPARE(chooser.store().getProgram(path).name, QStringLiteral("New name"));
        QSignalSpy runs(&chooser, &ProgramChooser::programRunRequested);
        pick = "&Execute";
        emit table->customContextMenuRequested(firstCell(chooser).center());
        QCOMPARE(runs.count(), 1);
        QCOMPARE(names(chooser), QStringList{""});
        // The new time cannot be known beforehand, so the check is only that it differs from the
        // old one.
        QVERIFY(cell(chooser, 0, 4) != QStringLiteral("2016-01-01 01:00:00"));

        pick = "&Remove from list";
        emit table->customContextMenuRequested(firstCell(chooser).center());
        QCOMPARE(chooser.model()->rowCount(), 0);
        QVERIFY(chooser.store().allPrograms().isEmpty());
        // Removing takes the program out of the view and the store but leaves the package file on
        // disk.
        QVERIFY(QFileInfo(path).isFile());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a source file
// rather than in a header.
ORVO_TEST_MAIN(TestChooser)
#include "tst_chooser.moc"

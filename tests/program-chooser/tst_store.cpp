/*
 * Tests the program list store against real SQLite files: what it writes, reads back, finds and
 * reports when something fails. Where the stored form matters, client.db is opened over a second
 * named connection or compared byte for byte, so the store is not its own witness. Each test has a
 * temporary directory of its own, declared before the stores that use it, so the stores are closed
 * before the directory is deleted.
 */
#include "ProgramListStore.h"
#include "TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <future>
#include <thread>

namespace {
// Fills the fields in the order path, name, company, version, created, updated, executed. The
// dates and version are fixed, so tests can compare against them; the 5 minutes and 9 seconds also
// show whether stored times are padded to two digits.
ProgramInfo program(const QString &path, const QString &name, const QString &company = QString())
{
    return {path,
            name,
            company,
            "1.0",
            QDate(2016, 3, 1),
            QDate(2017, 1, 2),
            QDateTime(QDate(2016, 1, 31), QTime(14, 5, 9))};
}

// Keeps what a store reports as "severity title|text".
ProgramListStore::FailureReport into(QStringList &failures)
{
    // Holds a reference to the list, so the list must outlive the store that was given this
    // callback.
    return [&failures](const ProgramListStore::Failure &failure) {
        failures << (failure.severity == ProgramListStore::Failure::Warning ? "warning "
                                                                            : "critical ") +
                        failure.title + '|' + failure.text;
    };
}
} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesTheDatabase()
    {
        QTemporaryDir dir;
        QStringList failures;
        {
            // Neither "data" nor "deeper" exists yet, so the store has to create both levels
            // before the database file.
            ProgramListStore store(dir.filePath("data/deeper"), into(failures));
            QVERIFY(store.allPrograms().isEmpty());
        }
        QVERIFY(failures.isEmpty());
        QVERIFY(QFileInfo(dir.filePath("data/deeper/client.db")).isFile());
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(dir.filePath("data/deeper/client.db"));
        QVERIFY(db.open());
        QCOMPARE(db.tables(), (QStringList{"programs", "folders"}));
        db.close();
        // Lets go of the last handle to the connection, since Qt warns if a connection is removed
        // while a handle is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
    }

    void textsAreKeptExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << "O'Neil Labs";
        // If the text were pasted into a statement instead of bound, the quotes and the semicolon
        // would change what the statement does.
        QTest::newRow("quotes") << "say \"hi\"; DROP TABLE programs; --";
        QTest::newRow("wildcards") << "100% _sure_";
        QTest::newRow("backslashes") << "C:\\data\\x";
        QTest::newRow("non-ASCII") << "Gr\u00F6\u00DFe \u20AC \u65E5\u672C";
        // Each of these characters takes two bytes in UTF-8, so the stored text is 20 000 bytes
        // long.
        QTest::newRow("10 000 characters") << QString(10000, QChar(0x00E9));
    }
    void textsAreKeptExactly()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        QStringList failures;
        ProgramListStore store(dir.path(), into(failures));
        const QString path = "/programs/" + text + ".kel";
        QVERIFY(store.addProgram(program(path, text, text)));
        // The path is the key: a second program with the same path is refused with false, the
        // first row keeps its name, and nothing is reported as a failure.
        QVERIFY(!store.addProgram(program(path, "other")));
        ProgramInfo read = store.getProgram(path);
        QCOMPARE(read.path, path);
        QCOMPARE(read.name, text);
        QCOMPARE(read.company, text);
        QCOMPARE(read.executed, QDateTime(QDate(2016, 1, 31), QTime(14, 5, 9)));
        // The search uses at most the first 50 characters, which is enough to find the one row,
        // even for the longest text.
        QCOMPARE(store.findPrograms(text.left(50)).size(), 1);
        // An update finds its row by path, so the changed copy replaces the stored version and the
        // count stays at one.
        read.version = "2.0";
        store.updateProgram(read);
        QCOMPARE(store.getProgram(path).version, QStringLiteral("2.0"));
        QCOMPARE(store.allPrograms().size(), 1);
        store.removeProgram(path);
        // An unknown path gives an entry with an empty path, which is how a caller can tell that
        // nothing was found.
        QVERIFY(store.getProgram(path).path.isEmpty());
        QVERIFY(failures.isEmpty());
    }

    void search()
    {
        QTemporaryDir dir;
        ProgramListStore store(dir.path());
        store.addProgram(program("/a.kel", "Statistics Pro", "Acme"));
        store.addProgram(program("/b.kel", "Survey", "BioStat"));
        store.addProgram(program("/c.kel", "Other", "O'Neil Labs"));
        // A row with empty name and company, which tells the two wildcards apart in the last
        // checks.
        store.addProgram(program("/d.kel", "", ""));
        auto names = [&](const QString &text) {
            QStringList found;
            for (const ProgramInfo &info : store.findPrograms(text))
                found << info.path;
            return found;
        };
        // The first match is by name and the second by company, both without regard to case.
        QCOMPARE(names("stat"), (QStringList{"/a.kel", "/b.kel"}));
        QCOMPARE(names("neil"), QStringList{"/c.kel"});
        QCOMPARE(names(""), (QStringList{"/a.kel", "/b.kel", "/c.kel", "/d.kel"}));
        QCOMPARE(names("%"), (QStringList{"/a.kel", "/b.kel", "/c.kel", "/d.kel"}));
        // An underscore stands for exactly one character, so the row with empty texts is left out,
        // while "%" also matches nothing at all and finds it.
        QCOMPARE(names("_"), (QStringList{"/a.kel", "/b.kel", "/c.kel"}));
    }

    // The file holds ISO dates with ASCII digits whatever the user's locale,
    // and empty texts rather than NULL.
    void storedTexts()
    {
        QTemporaryDir dir;
        {
            ProgramListStore store(dir.path());
            QVERIFY(store.addProgram(program("/a.kel", "A", "K")));
            // Null strings and null dates, which have to reach the file as empty texts; that gives
            // five empty fields after the name.
            QVERIFY(store.addProgram(
                {"/b.kel", "B", QString(), QString(), QDate(), QDate(), QDateTime()}));
            QCOMPARE(store.getProgram("/a.kel").executed, program("", "").executed);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(dir.filePath("client.db"));
        QVERIFY(db.open());
        QStringList rows;
        QSqlQuery query("SELECT * FROM programs ORDER BY path", db);
        while (query.next()) {
            QStringList fields;
            for (int column = 0; column < 7; ++column) {
                const QVariant value = query.value(column);
                // NULL is spelled out because toString() would turn it into an empty text and hide
                // the difference being tested.
                fields << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            }
            rows << fields.join('|');
        }
        QCOMPARE(rows, (QStringList{"/a.kel|A|K|1.0|2016-03-01|2017-01-02|2016-01-31T14:05:09",
                                    "/b.kel|B|||||"}));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("reader");
    }

    void nullDatesAndUnknownPaths()
    {
        QTemporaryDir dir;
        ProgramListStore store(dir.path());
        store.addProgram({"/x.kel", "X", "", "", QDate(), QDate(), QDateTime()});
        const ProgramInfo read = store.getProgram("/x.kel");
        // Null dates survive the round trip as null and do not come back as some default day.
        QVERIFY(read.created.isNull() && read.updated.isNull() && read.executed.isNull());
        QVERIFY(store.getProgram("/unknown.kel").path.isEmpty());
    }

    // Date texts as this store writes them and as other writers may have
    // left them in the file.
    void storedDatesAreRead_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("executed");
        QTest::addColumn<QDate>("expectedDate");
        QTest::addColumn<QDateTime>("expectedExecuted");
        const QDateTime time(QDate(2016, 1, 31), QTime(9, 0, 5));
        QTest::newRow("own forms") << "2016-01-31"
                                   << "2016-01-31T09:00:05" << QDate(2016, 1, 31) << time;
        QTest::newRow("milliseconds") << "2016-01-31"
                                      << "2016-01-31T09:00:05.000" << QDate(2016, 1, 31) << time;
        // Missing seconds are read as zero, so the time is still accepted.
        QTest::newRow("no seconds") << "2016-01-31"
                                    << "2016-01-31T09:00" << QDate(2016, 1, 31)
                                    << QDateTime(QDate(2016, 1, 31), QTime(9, 0));
        // Month 13, 30 February and hour 25 give null values; they are not moved to the nearest
        // possible date.
        QTest::newRow("impossible") << "2016-13-45"
                                    << "2016-02-30T25:00:00" << QDate() << QDateTime();
        QTest::newRow("letters") << "2016-0a-01"
                                 << "2016-01-31T09:x0:05" << QDate() << QDateTime();
        QTest::newRow("empty") << ""
                               << "" << QDate() << QDateTime();
        QTest::newRow("letter year") << "abcd-01-01"
                                     << "abcd-01-31T09:00:05" << QDate() << QDateTime();
    }

    void storedDatesAreRead()
    {
        QFETCH(QString, date);
        QFETCH(QString, executed);
        QFETCH(QDate, expectedDate);
        QFETCH(QDateTime, expectedExecuted);
        QTemporaryDir dir;
        {
            // Opened and closed only to create the tables that the insert below needs.
            ProgramListStore schema(dir.path());
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
            db.setDatabaseName(dir.filePath("client.db"));
            QVERIFY(db.open());
            QSqlQuery insert(db);
            // The same date text goes into both the created and the updated column; the third
            // value is the time of the last run.
            QVERIFY(insert.prepare("INSERT INTO programs VALUES ('/p.kel', 'P', '', '', ?, ?, ?)"));
            insert.addBindValue(date);
            insert.addBindValue(date);
            insert.addBindValue(executed);
            QVERIFY(insert.exec());
        }
        QSqlDatabase::removeDatabase("writer");
        ProgramListStore store(dir.path());
        const ProgramInfo read = store.getProgram("/p.kel");
        QCOMPARE(read.created, expectedDate);
        QCOMPARE(read.updated, expectedDate);
        QCOMPARE(read.executed, expectedExecuted);
    }

    // A damaged file is kept under a name of its own, untouched, and the list
    // starts anew; one warning says so, naming both files.
    void damagedFileIsSetAside_data()
    {
        // The two kinds of damage show up at different moments: garbage is no database from its
        // first bytes, while a broken table page sits behind an intact header and is met only when
        // that page is read.
        QTest::addColumn<QString>("damage");
        QTest::newRow("no database") << "garbage";
        QTest::newRow("damaged list") << "table page";
    }
    void damagedFileIsSetAside()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath("client.db");
        QByteArray damaged;
        if (damage == "garbage") {
            damaged = QByteArray(4096, 'x');
            // A repeatable pattern of varied bytes: index 0 gives 0, index 1 gives 7919 % 251 =
            // 138, index 2 gives 25. The largest product, 4095 * 7919, still fits an int.
            for (int i = 0; i < damaged.size(); ++i)
                damaged[i] = char(i * 7919 % 251);
        } else {
            {
                ProgramListStore store(dir.path());
                for (int i = 0; i < 200; ++i)
                    store.addProgram(program(QStringLiteral("/p%1.kel").arg(i), "P"));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The 2000 bytes replaced below start at offset 4104 and are exchanged for as many, so
            // the file keeps its length and its first page, with the SQLite header, stays as it
            // was.
            damaged = file.readAll();
            // The second page holds the list's table: its cells go.
            damaged.replace(4096 + 8, 2000, QByteArray(2000, '\xff'));
        }
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }
        QStringList failures;
        {
            ProgramListStore store(dir.path(), into(failures));
            QVERIFY(store.allPrograms().isEmpty());
            // The new list must be usable at once, in the same store object that found the damage.
            QVERIFY(store.addProgram(program("/a.kel", "A")));
        }
        // The end of the name is chosen by the store, so the file is found by pattern, and the
        // expected message is then built from the name found.
        const QStringList kept = QDir(dir.path()).entryList({"client.db.damaged-*"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(failures,
                 QStringList{"warning Program list|The list of programs you opened, " + path +
                             ", was damaged and could not be read. It was kept as " +
                             dir.filePath(kept.first()) + ", and a new, empty list was started."});
        QFile file(dir.filePath(kept.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        failures.clear();
        // A second start reads the new list with its one program and reports nothing, so the
        // damage is announced only once.
        ProgramListStore again(dir.path(), into(failures));
        QCOMPARE(again.allPrograms().size(), 1);
        QVERIFY(failures.isEmpty());
    }

    void readOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("client.db");
        {
            ProgramListStore store(dir.path());
            QVERIFY(store.addProgram(program("/a.kel", "A")));
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read before the store opens the file, to compare with its bytes at the end.
        const QByteArray before = file.readAll();
        file.close();

        TestSupport::FilePermissionsBind bind;
        // An administrator account can write in spite of the permission bits. The failures
        // expected below would then not occur, so the test first checks that opening for writing
        // is really refused.
        QVERIFY2(!QFile(path).open(QIODevice::Append), "the file must really be read-only");
        QStringList failures;
        {
            ProgramListStore store(dir.path(), into(failures));
            QCOMPARE(store.allPrograms().size(), 1);
            QCOMPARE(store.findPrograms("a").size(), 1);
            store.addProgram(program("/b.kel", "B"));
            store.updateProgram(program("/a.kel", "Renamed"));
            store.removeProgram("/a.kel");
            // The failed update and removal left the row as it was, still under its old name.
            QCOMPARE(store.getProgram("/a.kel").name, QStringLiteral("A"));
        }
        // One report for each refused write, in the order add, update, remove. Opening the store
        // and reading from it add none.
        QCOMPARE(failures, (QStringList{"critical Critical error|Error CL_DAO_A_0x02",
                                        "critical Critical error|Error CL_DAO_UP_0x01",
                                        "critical Critical error|Error CL_DAO_R_0x01"}));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void twoCopiesShareTheFile()
    {
        QTemporaryDir dir;
        QStringList failures;
        ProgramListStore first(dir.path(), into(failures));
        ProgramListStore second(dir.path(), into(failures));
        // Another process holds a write lock for a moment.
        std::promise<void> locked;
        // A Qt database connection may be used only in the thread that created it, so the holder
        // opens its own. The path is copied into the thread, while the promise is shared with this
        // one.
        std::thread holder([path = dir.filePath("client.db"), &locked] {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "holder");
            db.setDatabaseName(path);
            db.open();
            // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait until
            // the first write.
            QSqlQuery(db).exec("BEGIN IMMEDIATE");
            QSqlQuery(db).exec("INSERT INTO programs (path, name) VALUES ('/held.kel', 'H')");
            // Signalled only after the lock is taken, so the add in the main thread is sure to
            // start while the file can still be locked.
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            QSqlQuery(db).exec("COMMIT");
            db.close();
        });
        locked.get_future().wait();
        // The store has to wait until the holder commits, up to about 800 ms, and then succeed
        // without reporting a failure.
        QVERIFY(first.addProgram(program("/a.kel", "A")));
        // The thread must have ended, and its database object with it, before the connection is
        // removed.
        holder.join();
        QSqlDatabase::removeDatabase("holder");
        QVERIFY(second.addProgram(program("/b.kel", "B")));
        // The three are the holder's row and one from each store, and both stores see them all
        // without being reopened.
        QCOMPARE(first.allPrograms().size(), 3);
        QCOMPARE(second.allPrograms().size(), 3);
        QVERIFY(failures.isEmpty());
    }
};

ORVO_TEST_MAIN(TestStore)
#include "tst_store.moc"

/*
 * Builds real zip packages in a temporary folder and checks what reading, unpacking, packing and
 * admitting them does to memory and disk. In the usual path a helper writes an archive,
 * ProgramPackage::open loads the step files into memory, extractTo writes the remaining payload
 * into a folder that already exists, and the listing and reading helpers compare the result. The
 * tests share one temporary folder and one counter that keeps numbered names apart. Further tests
 * cover names that try to leave the folder, links, size limits, damaged archives, the locks that
 * mark program folders as in use, and the checks made before a program is opened.
 */
#include "EntryNameCodec.h"
#include "PackageWriter.h"
#include "ProgramAdmission.h"
#include "ProgramFolders.h"
#include "ProgramPackage.h"
#include "TestSupport.h"

#include <unistd.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

using Entry = PackageWriter::Entry;

namespace {
// The smallest manifest the tests need. It has no kelVersion, which reads as 0 and is accepted, so
// packages built with it are not refused for their version.
const QByteArray manifest = R"({"name": "P", "start": "main.pseq"})";

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Folders, hidden files and system entries are listed too, the last of which includes dangling
    // links on Unix, so that nothing unexpected on the disk goes unnoticed. Links to folders are
    // listed but not entered.
    QDirIterator it(folder,
                    QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, and the callers compare with fixed lists.
    files.sort();
    return files;
}

// A file that cannot be opened gives a marker text, so a comparison can tell it from a file that
// exists but is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use by the helpers and by the packing test, so numbered files and folders
    // stay distinct across tests and across the rows of one test.
    int m_count = 0;

    // A package of the given entries, written to a fresh file.
    QString makePackage(const QVector<Entry> &entries)
    {
        const QString path = m_dir.filePath(QStringLiteral("p%1.kel").arg(++m_count));
        QString error;
        // A failure here means the setup is broken, so the run ends at once. QVERIFY is no
        // alternative, because it leaves the function with a plain return and this one has to
        // return a value.
        if (!PackageWriter::write(path, entries, &error))
            qFatal("%s", qPrintable(error));
        return path;
    }
    // Packs the folder of that name from the test data. The target has no number, so repeated
    // calls for one fixture write to the same path.
    QString fixture(const QString &name)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".kel"));
        QString error;
        if (!PackageWriter::packFolder(QStringLiteral(TEST_DATA_DIR "/") + name, path, &error))
            qFatal("%s", qPrintable(error));
        return path;
    }
    // The folder is called "program" and sits alone in a numbered parent. Whatever an entry name
    // with ".." puts beside it can therefore be found by listing the parent.
    QString freshFolder()
    {
        const QString path = m_dir.filePath(QStringLiteral("out%1/program").arg(++m_count));
        QDir().mkpath(path);
        return path;
    }
    // Writes the bytes as they are, without making a zip of them. The local QFile is closed as the
    // function returns, so the content is on disk before the caller opens the path.
    QString rawFile(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("raw%1.kel").arg(++m_count));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

private slots:
    void openReadsStepFilesAndExtractsPayload()
    {
        ProgramPackage package;
        QVERIFY(package.open(fixture(QStringLiteral("basic"))));
        QCOMPARE(package.entryNames(),
                 QStringList({"data/logo.txt", "data/values.csv", "forms/form.pgui", "main.pseq",
                              "manifest.json", "reports/summary.prep", "scripts/analysis.R"}));
        // The seven entries are split in two: the four named here are held in memory as step
        // files, and the other three are the payload that extractTo writes further down.
        QStringList steps;
        for (const auto &file : package.stepFiles())
            steps << file.first;
        QCOMPARE(steps, QStringList({"forms/form.pgui", "main.pseq", "manifest.json",
                                     "reports/summary.prep"}));

        QCOMPARE(package.manifest()->name(), QStringLiteral("Basic \"quoted\" program"));
        QCOMPARE(package.sequence("main.pseq")->step("form")->dataText("file"),
                 QStringLiteral("forms/form.pgui"));
        // A missing sequence comes back empty, whereas a missing form or report reads as one with
        // default values. That is why toc is false for the real report, which sets it, and true
        // for the missing one.
        QVERIFY(!package.sequence("other.pseq"));
        QCOMPARE(package.form("forms/form.pgui").widgets.size(), 1);
        QVERIFY(package.form("missing.pgui").widgets.isEmpty());
        QVERIFY(!package.report("reports/summary.prep").toc());
        QVERIFY(package.report("missing.prep").toc());

        // No folder to unpack into is an error, not an empty program.
        QVERIFY(!package.extractTo(freshFolder() + "/missing"));
        QCOMPARE(package.errorString(), QStringLiteral("The program folder could not be created."));

        // extractTo does not create its target, so the folder has to exist first. The failed
        // attempt above leaves the package open and usable for this one.
        const QString folder = freshFolder();
        QVERIFY(package.extractTo(folder));
        QCOMPARE(filesBelow(folder), QStringList({"data", "data/logo.txt", "data/values.csv",
                                                  "scripts", "scripts/analysis.R"}));
        QCOMPARE(readFile(folder + "/data/values.csv"), QByteArray("a,b\n1,2\n"));

        // After closing, the step files are still served from memory.
        package.closeArchive();
        QCOMPARE(package.form("forms/form.pgui").widgets.size(), 1);
        package.clear();
        // Closing the archive kept the step files, but clear() drops them together with the entry
        // names.
        QVERIFY(package.entryNames().isEmpty());
        QVERIFY(!package.manifest());
    }

    void unreadableFilesHaveNoEntries_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a zip file\n");
        // These are the signature bytes of a zip entry with nothing behind them, so a look at the
        // start of the file alone would wrongly accept it.
        QTest::newRow("zip magic only") << QByteArray("PK\x03\x04", 4);
    }
    // The same file is tried through three doors, and each reports failure in its own way: open()
    // returns false, readPackageManifest gives an empty object, and admission gives a text with
    // details that name the path.
    void unreadableFilesHaveNoEntries()
    {
        QFETCH(QByteArray, bytes);
        const QString path = rawFile(bytes);
        ProgramPackage package;
        QVERIFY(!package.open(path));
        QVERIFY(package.entryNames().isEmpty());
        QVERIFY(!package.manifest());
        QVERIFY(package.manifest() == std::nullopt);
        QCOMPARE(readPackageManifest(path).root(), QJsonObject());
        const AdmissionError refused = ProgramAdmission::openPackage(path).error;
        QCOMPARE(refused.text, ProgramAdmission::invalidProgram);
        QCOMPARE(refused.details, path + " is not a zip file, so it is no program package.");
    }

    // The truncated row leaves the entry name empty, because with half of the file gone no
    // particular entry can be expected in the error message.
    void damagedPackagesAreRefused_data()
    {
        QTest::addColumn<QString>("damagedEntry");
        QTest::addColumn<bool>("truncate");
        QTest::newRow("corrupt step file") << QStringLiteral("main.pseq") << false;
        QTest::newRow("corrupt payload") << QStringLiteral("data.bin") << false;
        QTest::newRow("truncated") << QString() << true;
    }
    void damagedPackagesAreRefused()
    {
        QFETCH(QString, damagedEntry);
        QFETCH(bool, truncate);
        const QByteArray marker(200, 'Q');
        // The third field of an Entry makes it a symbolic link and the fourth stores it
        // uncompressed. main.pseq is stored so that the marker appears in the file byte for byte
        // and can be found there; data.bin is compressed.
        const QString path = makePackage({{"manifest.json", manifest},
                                          {"main.pseq", "{\"steps\": []}" + marker, false, true},
                                          {"data.bin", marker + "data", false, false}});
        QByteArray bytes = readFile(path);
        if (truncate) {
            // A zip keeps its central directory at the end, so half of the file is left without
            // it.
            bytes.truncate(bytes.size() / 2);
        } else if (damagedEntry == "main.pseq") {
            // Stored data: flipping a byte breaks the checksum.
            bytes[bytes.indexOf(marker) + 10] = 'X';
        } else {
            // Deflated data: overwrite the middle of the compressed stream.
            const int at = bytes.indexOf("data.bin") + 8 + 4;
            // The first "data.bin" in the file is the name in the entry's own header, which comes
            // before its data. Adding 8 for the length of the name and 4 more leads past the start
            // of what follows it, and eight bytes are overwritten from there.
            for (int i = 0; i < 8; ++i)
                bytes[at + i] = char(0xFF);
        }
        const QString damaged = rawFile(bytes);

        ProgramPackage package;
        // Step files are read by open() and payload only by extractTo, so the damage may come to
        // light in either. The test accepts both, as long as one of them fails.
        const bool opened = package.open(damaged);
        bool extracted = true;
        const QString folder = freshFolder();
        if (opened)
            extracted = package.extractTo(folder);
        QVERIFY(!opened || !extracted);
        if (!truncate) {
            QVERIFY2(package.errorString().contains(damagedEntry),
                     qPrintable(package.errorString()));
            // Whichever entry was damaged, data.bin must not be left behind, not even in part.
            QVERIFY(!QFile::exists(folder + "/data.bin"));
        }
    }

    // The written column is the path expected below the program folder. An empty one means that
    // the entry must leave nothing on the disk.
    void entryNamesCannotEscape_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "a/b.txt"
                               << "a/b.txt";
        QTest::newRow("dot parts") << "./a/./b.txt"
                                   << "a/b.txt";
        QTest::newRow("parent") << "../evil.txt"
                                << "";
        QTest::newRow("deep parent") << "a/../../evil.txt"
                                     << "";
        // This path would resolve to b.txt inside the folder, but a ".." part refuses the name
        // instead of being worked out. A "." part, as in the second row, is simply dropped.
        QTest::newRow("inner parent") << "a/../b.txt"
                                      << "";
        QTest::newRow("absolute") << "/tmp/evil.txt"
                                  << "";
        QTest::newRow("drive") << "C:/evil.txt"
                               << "";
        // On Windows such a name is relative to the current folder of drive C, so looking for a
        // leading slash or for "C:/" would miss it.
        QTest::newRow("drive relative") << "C:evil.txt"
                                        << "";
        QTest::newRow("backslash root") << "\\evil.txt"
                                        << "";
        QTest::newRow("backslash parent") << "..\\evil.txt"
                                          << "";
        // A backslash separates folders on every platform here, although Linux allows it inside a
        // file name. That is also what makes "..\evil.txt" a step to the parent.
        QTest::newRow("backslash folders") << "a\\b.txt"
                                           << "a/b.txt";
        // Not even an empty folder is made for such an entry; folders come into being through the
        // files in them.
        QTest::newRow("folder entry") << "folder/"
                                      << "";
        // Suffixes are matched case-sensitively, so this entry is payload and not a step file. In
        // the same way a manifest counts as one only at the root of the package, which the next
        // row covers.
        QTest::newRow("upper-case suffix") << "A.PSEQ"
                                           << "A.PSEQ";
        QTest::newRow("manifest in a folder") << "x/manifest.json"
                                              << "x/manifest.json";
    }
    void entryNamesCannotEscape()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        // The naming rule is checked on its own first and then through a whole package, so that
        // extraction is shown to follow it.
        QCOMPARE(ProgramPackage::payloadPath(name), written);

        ProgramPackage package;
        QVERIFY(package.open(makePackage({{"manifest.json", manifest}, {name, "payload"}})));
        QVERIFY(!package.stepFiles().count(name));
        const QString folder = freshFolder();
        QVERIFY(package.extractTo(folder));
        const QString outside = QFileInfo(folder).path();
        if (written.isEmpty()) {
            // The listing starts at the parent, so finding just "program" shows that nothing was
            // written either inside the folder or next to it.
            QCOMPARE(filesBelow(outside), QStringList({"program"}));
        } else {
            QCOMPARE(readFile(folder + "/" + written), QByteArray("payload"));
        }
        // The absolute row names a file in /tmp, which is the usual temporary folder on Linux.
        QVERIFY(!QFile::exists(QDir::tempPath() + "/evil.txt"));
    }

    // Extraction tells how far it got, and stops when told to, leaving no
    // half-written file.
    void extractionProgress()
    {
        const QByteArray big(300 * 1024, 'b');
        const QString path = makePackage(
            {{"manifest.json", manifest}, {"a.bin", big}, {"b.bin", big}, {"main.pseq", "{}"}});
        ProgramPackage package;
        QVERIFY(package.open(path));
        // Only payload is counted. The manifest and main.pseq are step files, so the size is that
        // of the two .bin files, 2 * 307200 = 614400 bytes.
        QCOMPARE(package.declaredPayloadSize(), 2 * big.size());
        QVector<qint64> seen;
        // The callback gets the bytes written so far over all files and the declared total. It
        // returns false if the total is wrong or the count fails to grow, which stops the
        // extraction and so fails the test; a QVERIFY inside the lambda would not end the test
        // itself.
        QVERIFY(package.extractTo(freshFolder(), [&](qint64 written, qint64 declared) {
            if (declared != 2 * big.size() || (!seen.isEmpty() && written <= seen.last()))
                return false;
            seen.append(written);
            return true;
        }));
        QCOMPARE(seen.last(), 2 * big.size());

        QVERIFY(package.open(path));
        const QString folder = freshFolder();
        // The limit is 307200 + 1024 = 308224 bytes: a.bin fits below it and b.bin goes past it.
        // The finished a.bin stays in the folder, while the file being written at the stop must be
        // gone.
        QVERIFY(!package.extractTo(
            folder, [&](qint64 written, qint64) { return written <= big.size() + 1024; }));
        QCOMPARE(package.errorString(),
                 QStringLiteral("The unpacking of the program was stopped."));
        QCOMPARE(filesBelow(folder), QStringList{"a.bin"});
    }

    // A folder packs whole: many small files, and one too large to be held
    // whole, come back byte for byte in name order. A file that cannot be
    // read fails the packing and leaves the package that was there.
    void packFolderWholeOrNotAtAll()
    {
        const QString folder = m_dir.filePath(QStringLiteral("packed%1").arg(++m_count));
        QVERIFY(QDir().mkpath(folder + "/data"));
        // QMap keeps its keys sorted, so this map is both the expected content and the expected
        // order of the entries.
        QMap<QString, QByteArray> files{{"manifest.json", manifest}};
        // The numbers are padded to three digits, 000 to 299, so that name order equals number
        // order. The content is repeated 1 to 50 times, which gives files of many sizes.
        for (int i = 0; i < 300; ++i)
            files.insert(QStringLiteral("data/%1.csv").arg(i, 3, 10, QLatin1Char('0')),
                         QByteArray::number(i * 7919).repeated(i % 50 + 1));
        QByteArray large;
        // The product wraps around at 2^32, which is well defined for unsigned numbers, and gives
        // varied digits up to 6 MiB. A block that was lost, repeated or swapped would therefore
        // show in the comparison.
        for (int i = 0; large.size() < (6 << 20); ++i)
            large += QByteArray::number(i * 2654435761u) + ',';
        files.insert("data/large.bin", large);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(folder + '/' + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(it.value()), it.value().size());
        }
        const QString path = m_dir.filePath(QStringLiteral("whole%1.kel").arg(m_count));
        QString error;
        QVERIFY2(PackageWriter::packFolder(folder, path, &error), qPrintable(error));
        // The archive is read back with QuaZip directly, so this check of the writer does not
        // depend on ProgramPackage.
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QStringList names;
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFile entry(&zip);
            QVERIFY(entry.open(QIODevice::ReadOnly));
            names << zip.getCurrentFileName();
            QCOMPARE(entry.readAll(), files.value(names.last()));
            // The checksum of an entry is compared when it is closed after being read to the end,
            // so the error code has to be asked for after close() and not before.
            entry.close();
            QCOMPARE(entry.getZipError(), UNZ_OK);
        }
        zip.close();
        QCOMPARE(names, QStringList(files.keys()));

        // Reading this file fails on Linux, even for root.
        QVERIFY(QFile::remove(folder + "/data/150.csv"));
        // Opening /proc/self/mem works, but reading from its start fails because nothing is mapped
        // there. Packing thus meets the error while reading, at a file in the middle of the name
        // order.
        QVERIFY(QFile::link("/proc/self/mem", folder + "/data/150.csv"));
        const auto contents = [](const QString &name) {
            QFile file(name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = contents(path);
        QVERIFY(!PackageWriter::packFolder(folder, path, &error));
        QVERIFY2(error.startsWith("Cannot read") && error.endsWith("data/150.csv"),
                 qPrintable(error));
        QCOMPARE(contents(path), before);
        // The listing includes hidden files and takes in names that begin like the package's, so a
        // temporary file of that kind left by the failed packing would appear as a second entry.
        QCOMPARE(QDir(m_dir.path()).entryList({"whole*"}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }

    // The length of 7 carries the NUL into the string, since fromLatin1 would otherwise stop there
    // and give just "a". File functions that take C strings would cut the name in the same place.
    void namesWithNulAreNotWritten()
    {
        // Zip headers may hold NUL bytes inside a name; such a name never reaches the disk.
        QCOMPARE(ProgramPackage::payloadPath(QString::fromLatin1("a\0b.txt", 7)), QString());
    }

    // A zip may hold several entries of one name. The rule is checked for both routes, the step
    // files kept in memory and the payload written to disk.
    void duplicateNamesLaterWins()
    {
        ProgramPackage package;
        QVERIFY(package.open(makePackage({{"manifest.json", manifest},
                                          {"a.pseq", R"({"start": "first"})"},
                                          {"d.txt", "first"},
                                          {"a.pseq", R"({"start": "second"})"},
                                          {"d.txt", "second"}})));
        QCOMPARE(package.sequence("a.pseq")->start(), QStringLiteral("second"));
        const QString folder = freshFolder();
        QVERIFY(package.extractTo(folder));
        QCOMPARE(readFile(folder + "/d.txt"), QByteArray("second"));
    }

    void symbolicLinksAreNeverCreatedOrFollowed()
    {
        const QString outside = m_dir.filePath("outside");
        QDir().mkpath(outside);
        ProgramPackage package;
        // The content of a link entry is the path it points to. The link comes before
        // "link/file.txt", so if it were created, the file after it would be written into the
        // outside folder. evil.pseq is a link with a step file's suffix and must not be read as a
        // step file.
        QVERIFY(package.open(makePackage({{"manifest.json", manifest},
                                          {"link", outside.toUtf8(), true},
                                          {"link/file.txt", "through the link"},
                                          {"evil.pseq", outside.toUtf8(), true}})));
        QVERIFY(!package.stepFiles().count("evil.pseq"));
        const QString folder = freshFolder();
        QVERIFY(package.extractTo(folder));
        QVERIFY(filesBelow(outside).isEmpty());
        QVERIFY(!QFileInfo(folder + "/link").isSymLink());
        // The regular entry below it lands in a real folder inside the program folder.
        QCOMPARE(readFile(folder + "/link/file.txt"), QByteArray("through the link"));
    }

    void existingLinkInTheFolderIsNotFollowed()
    {
        const QString outside = m_dir.filePath("outside2");
        QDir().mkpath(outside);
        const QString folder = freshFolder();
        // Here the link is already on the disk and the package holds only an ordinary entry, so
        // checking the types of the entries would not be enough. The extraction has to succeed and
        // still leave the outside folder empty.
        QVERIFY(QFile::link(outside, folder + "/data"));
        ProgramPackage package;
        QVERIFY(package.open(makePackage({{"manifest.json", manifest}, {"data/x.csv", "1"}})));
        QVERIFY(package.extractTo(folder));
        QVERIFY(filesBelow(outside).isEmpty());
    }

    // Unpacking over an earlier run's folder replaces its files; a hard link
    // there to a file elsewhere leaves that file as it was.
    void existingFilesAreReplacedNotWrittenThrough()
    {
        const QString outside = m_dir.filePath("outside3.txt");
        {
            // The inner block closes the file, so its text is on disk before the hard link is made
            // and compared.
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        const QString folder = freshFolder();
        QDir().mkpath(folder + "/data");
        // QFile::link makes symbolic links on Unix, hence the system call. Both names then share
        // one file, so opening data/x.csv for writing and truncating it would change outside3.txt
        // as well; the entry has to be replaced by a new file.
        QVERIFY(::link(QFile::encodeName(outside).constData(),
                       QFile::encodeName(folder + "/data/x.csv").constData()) == 0);
        ProgramPackage package;
        QVERIFY(package.open(makePackage({{"manifest.json", manifest}, {"data/x.csv", "new"}})));
        QVERIFY(package.extractTo(folder));
        QCOMPARE(readFile(folder + "/data/x.csv"), QByteArray("new"));
        QCOMPARE(readFile(outside), QByteArray("keep me"));
    }

    void zipBombIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("copies");
        QTest::newRow("step file") << QStringLiteral("big.pseq") << 1;
        QTest::newRow("payload entry") << QStringLiteral("big.bin") << 1;
        QTest::newRow("payload total") << QStringLiteral("part.bin") << 6;
    }
    void zipBombIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(int, copies);
        // 64 KiB of zeros deflate to well under a kilobyte.
        QVector<Entry> entries{{"manifest.json", manifest}};
        // Several copies go into folders of their own, "0/part.bin", "1/part.bin" and so on,
        // because of two entries with the same name the later one would win and the total would
        // not grow.
        for (int i = 0; i < copies; ++i)
            entries.append({copies == 1 ? name : QStringLiteral("%1/%2").arg(i).arg(name),
                            QByteArray(copies == 1 ? 64 << 10 : 20 << 10, '\0')});
        const QString path = makePackage(entries);
        // The package itself is small, so its size on disk cannot be what gets it refused; the
        // unpacked size has to be.
        QVERIFY(QFileInfo(path).size() < 16 << 10);

        // The last limit is the payload total. One entry of 64 KiB breaks a single limit of 32
        // KiB, while six entries of 20 KiB each pass it and together reach 120 KiB, more than the
        // 100 KiB allowed.
        ProgramPackage package(ProgramPackage::Limits{32 << 10, 32 << 10, 100 << 10});
        const QString folder = freshFolder();
        const bool ok = package.open(path) && package.extractTo(folder);
        QVERIFY(!ok);
        QVERIFY2(package.errorString().contains("more than ORVO allows"),
                 qPrintable(package.errorString()));
        // A refusal in the middle of unpacking may leave earlier files behind, but together they
        // have to stay within the total. The listing also contains folders, which count as 0.
        qint64 written = 0;
        for (const QString &file : filesBelow(folder))
            written +=
                QFileInfo(folder + "/" + file).isFile() ? QFileInfo(folder + "/" + file).size() : 0;
        QVERIFY(written <= 100 << 10);
    }

    // A manifest below a folder and a package that does not exist both give an empty object, so
    // callers cannot tell the two apart by the result.
    void readPackageManifestReadsOnlyTheRootManifest()
    {
        QCOMPARE(readPackageManifest(fixture("basic")).company(), QStringLiteral("Kelgard"));
        const QString nested = makePackage({{"x/manifest.json", manifest}});
        QCOMPARE(readPackageManifest(nested).root(), QJsonObject());
        QCOMPARE(readPackageManifest(m_dir.filePath("missing.kel")).root(), QJsonObject());
    }

    void entryNamesWithoutUtf8Flag()
    {
        // Names that are valid UTF-8 are taken as such, and plain ASCII is the simplest case of
        // that.
        QCOMPARE(EntryNameCodec::decode("plain/name.R"), QStringLiteral("plain/name.R"));
        QCOMPARE(EntryNameCodec::decode("gr\xC3\xBC\xC3\x9F.csv"), QStringLiteral("grüß.csv"));
        // These bytes are not valid UTF-8 and are read in the DOS code page, where 0x81 is ü, 0x94
        // is ö and 0xE1 is ß. The literal is split because b and e are hexadecimal digits and
        // would otherwise become part of the escape.
        QCOMPARE(EntryNameCodec::decode("\x81"
                                        "ber \x94"
                                        "l \xE1.csv"),
                 QStringLiteral("über öl ß.csv"));
        // 0xC3 opens a two-byte UTF-8 sequence that "(" cannot complete, so the name falls back to
        // the DOS code page, where that byte is a box-drawing character.
        QCOMPARE(EntryNameCodec::decode("\xC3("), QStringLiteral("├("));

        // A name written as raw bytes, without the UTF-8 flag, as DOS tools do.
        const QString path = m_dir.filePath("dos.kel");
        {
            QuaZip zip(path);
            // ISO-8859-1 turns each character below 256 into the byte of the same value, so the
            // character 0x81 reaches the header as exactly that byte.
            zip.setFileNameCodec("ISO-8859-1");
            QVERIFY(zip.open(QuaZip::mdCreate));
            for (const QString &name :
                 {QStringLiteral("manifest.json"), QString::fromLatin1("\x81"
                                                                       "ber.txt")}) {
                QuaZipFile file(&zip);
                QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
                file.write(manifest);
                file.close();
            }
            // Closing writes the central directory, so it has to happen before the package is
            // opened below.
            zip.close();
        }
        ProgramPackage package;
        QVERIFY(package.open(path));
        QCOMPARE(package.entryNames(), QStringList({"manifest.json", "über.txt"}));
        const QString folder = freshFolder();
        QVERIFY(package.extractTo(folder));
        QVERIFY(QFile::exists(folder + "/über.txt"));
    }

    void folders_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::addColumn<QString>("packagePath");
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("plain") << "/tmp"
                               << "/home/u/survey.kel"
                               << "/tmp/orvo/survey";
        // Only the last suffix is removed, so "report.final" keeps its dot. The slash at the end
        // of the temporary folder is not doubled.
        QTest::newRow("two suffixes") << "/tmp/"
                                      << "report.final.kel"
                                      << "/tmp/orvo/report.final";
        QTest::newRow("dated") << "C:\\Temp\\"
                               << "C:/p/survey.2016.kel"
                               << "C:\\Temp\\orvo/survey.2016";
        // Without the suffix nothing is left of the name, and "program" takes its place. In the
        // next row ".." would be left, which as a folder name would lead out of the root.
        QTest::newRow("no base name") << "/tmp"
                                      << "/p/.kel"
                                      << "/tmp/orvo/program";
        QTest::newRow("dot dot") << "/tmp"
                                 << "/p/...kel"
                                 << "/tmp/orvo/program";
    }
    void folders()
    {
        QFETCH(QString, temp);
        QFETCH(QString, packagePath);
        QFETCH(QString, programFolder);
        const QString root = ProgramFolders::temporaryRoot(temp);
        QCOMPARE(root + '/' + ProgramFolders::folderName(packagePath), programFolder);
        // The output folder is named by the same rule as the program folder, so the expected name
        // is the last part of that path.
        QCOMPARE(ProgramFolders::programOutputFolder("/out", packagePath),
                 "/out/" + QFileInfo(programFolder).fileName());
    }

    void programOutputFolder()
    {
        const QString output = m_dir.filePath("output/deeper");
        // Neither "output" nor "deeper" exists yet, so the missing parents have to be created as
        // well. The second call below finds the folder in place and succeeds too.
        QVERIFY(ProgramFolders::createProgramOutputFolder(output, "x/survey.kel"));
        QVERIFY(QFileInfo(output + "/survey").isDir());
        QVERIFY(ProgramFolders::createProgramOutputFolder(output, "x/survey.kel"));
        // Opening for writing creates a regular file, and no folder can be made below it. An empty
        // output path is refused as well.
        QFile file(m_dir.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(!ProgramFolders::createProgramOutputFolder(file.fileName(), "x/survey.kel"));
        QVERIFY(!ProgramFolders::createProgramOutputFolder(QString(), "x/survey.kel"));
    }

    // Every open has a folder of its own, and only folders that no running
    // process holds are taken for leftovers.
    void programFoldersOfTheirOwn()
    {
        const QString root = m_dir.filePath("orvo");
        QVERIFY(QDir().mkpath(root));
        // Both packages are called survey.kel, so the name alone would give them one folder. What
        // follows "survey-" has to keep them apart.
        ProgramFolders::Lease first = ProgramFolders::createProgramFolder(root, "/p/survey.kel");
        ProgramFolders::Lease second = ProgramFolders::createProgramFolder(root, "/q/survey.kel");
        QVERIFY(QFileInfo(first.folder).isDir() && QFileInfo(second.folder).isDir());
        QVERIFY(first.folder != second.folder);
        QVERIFY(QFileInfo(first.folder).fileName().startsWith("survey-"));

        // Leftovers: a folder whose lock names a process that is gone, and
        // one without a lock (an older ORVO's).
        QProcess gone;
        gone.start("true", {});
        QVERIFY(gone.waitForStarted());
        // The process id is available only while QProcess regards the process as running, so it is
        // read before waiting for the end. After that the process is gone and the id stands for a
        // dead owner.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString dead = root + "/dead-1";
        QVERIFY(QDir().mkpath(dead + "/scripts"));
        {
            // A lock as QLockFile writes it, but for that process.
            QLockFile model(root + "/model.lock");
            QVERIFY(model.tryLock(0));
            QFile written(root + "/model.lock");
            QVERIFY(written.open(QIODevice::ReadOnly));
            QList<QByteArray> lines = written.readAll().split('\n');
            // The first line of a QLockFile is the process id. Only that line is changed, because
            // the rest, such as the host name, also decides whether the lock is judged stale.
            lines[0] = QByteArray::number(pid);
            // The lock lies beside its folder and not in it: dead-1.lock belongs to dead-1. At the
            // end of the block this file is flushed and the model lock is released, so neither
            // disturbs the clean-up.
            QFile lock(dead + ".lock");
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(lines.join('\n'));
        }
        QVERIFY(QDir().mkpath(root + "/survey"));
        ProgramFolders::removeLeftovers(root);
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(!QFileInfo::exists(dead + ".lock"));
        QVERIFY(!QFileInfo::exists(root + "/survey"));
        QVERIFY(QFileInfo(first.folder).isDir() && QFileInfo(second.folder).isDir());

        // Given up, a folder is a leftover like any other.
        first.lock.reset();
        // Resetting the lock only releases it and leaves the folder in place. This second pass
        // removes the folder, although the process that made it still runs, and spares the one
        // whose lease is held.
        ProgramFolders::removeLeftovers(root);
        QVERIFY(!QFileInfo::exists(first.folder));
        QVERIFY(QFileInfo(second.folder).isDir());
    }

    void admission()
    {
        // The second argument says that a program is already open, and it decides the outcome even
        // for a valid path.
        QCOMPARE(ProgramAdmission::checkPath(fixture("basic"), true).text,
                 ProgramAdmission::alreadyOpened);
        const QString missing = m_dir.filePath("nope.kel");
        const AdmissionError notFound = ProgramAdmission::checkPath(missing, false);
        QCOMPARE(notFound.text, ProgramAdmission::fileNotFound);
        QCOMPARE(notFound.details, missing);
        // A folder exists but is no file, so it is reported as not found.
        QVERIFY(ProgramAdmission::checkPath(m_dir.path(), false).text ==
                ProgramAdmission::fileNotFound);
        QVERIFY(ProgramAdmission::checkPath(fixture("basic"), false).isNull());

        ProgramAdmission::Opened opened = ProgramAdmission::openPackage(fixture("basic"));
        QVERIFY(opened.error.isNull());
        QVERIFY(opened.package);
        QCOMPARE(opened.manifest.start(), QStringLiteral("main.pseq"));
    }

    // An empty error means that the package is admitted. What counts is a manifest.json at the
    // root and its version; a version of -1 gets the same text as one that is too high.
    void admissionChecksManifestAndVersion_data()
    {
        QTest::addColumn<QString>("manifestName");
        QTest::addColumn<QByteArray>("manifestJson");
        QTest::addColumn<QString>("error");
        QTest::newRow("no manifest")
            << "other.json" << QByteArray("{}") << ProgramAdmission::invalidProgram;
        QTest::newRow("manifest in a folder")
            << "x/manifest.json" << QByteArray("{}") << ProgramAdmission::invalidProgram;
        QTest::newRow("20000") << "manifest.json" << QByteArray(R"({"kelVersion": 20000})")
                               << QString();
        QTest::newRow("20001") << "manifest.json" << QByteArray(R"({"kelVersion": 20001})")
                               << ProgramAdmission::newerVersion;
        QTest::newRow("-1") << "manifest.json" << QByteArray(R"({"kelVersion": -1})")
                            << ProgramAdmission::newerVersion;
        QTest::newRow("absent") << "manifest.json" << QByteArray("{}") << QString();
        // A version of the wrong type and a manifest that is not valid JSON both read as version
        // 0, so these packages are admitted.
        QTest::newRow("string") << "manifest.json" << QByteArray(R"({"kelVersion": "99999"})")
                                << QString();
        QTest::newRow("invalid JSON") << "manifest.json" << QByteArray("{") << QString();
    }
    void admissionChecksManifestAndVersion()
    {
        QFETCH(QString, manifestName);
        QFETCH(QByteArray, manifestJson);
        QFETCH(QString, error);
        const ProgramAdmission::Opened opened =
            ProgramAdmission::openPackage(makePackage({{manifestName, manifestJson}}));
        QCOMPARE(opened.error.text, error);
        // The reason goes with the text.
        QCOMPARE(opened.error.details, error == ProgramAdmission::invalidProgram
                                           ? QStringLiteral("manifest.json: not in the package")
                                           : QString());
        // The package is handed over exactly when there is no error, so callers may test either
        // one.
        QCOMPARE(bool(opened.package), error.isEmpty());
    }
};

ORVO_TEST_MAIN(TestPackage)
#include "tst_package.moc"

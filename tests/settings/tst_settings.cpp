/*
 * Checks the settings code through Qt Test: parsing a configuration file, deciding which R to use,
 * finding programs on disk, sealing secrets, and typed reads of stored values. Cases that touch
 * the disk work in their own QTemporaryDir, so none depends on what another left behind.
 * Table-driven cases fill rows in a slot ending in _data, and the slot of the same name runs once
 * per row. The secret store cases inspect POSIX permission bits with stat and change them with
 * chmod.
 */
#include "ConfigFile.h"
#include "PathDetection.h"
#include "RPathSetting.h"
#include "SecretStore.h"
#include "SettingsValue.h"
#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
// Creates the parent folders first, so a test can name a deep path such as opt/4.2.1/bin/R
// directly. An existing file is truncated. With `executable` the owner's execute bit is added to
// whatever permissions the new file got.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input bytes and the whole expected result. `wellFormed` and `rooted` are
    // separate because a document can be valid XML and still have the wrong root; in both cases no
    // entries are expected.
    void configFile_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("rooted");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("entries at any depth")
            << QByteArray("<Config><ConfigEntry key=\"rpath\" value=\"/r\"/>"
                          "<Group><ConfigEntry key=\"proxy\" value=\"1\"/></Group></Config>")
            << true << true << QStringList{"rpath=/r", "proxy=1"};
        // An entry that lacks a key or a value is kept, with an empty string for the missing part,
        // rather than dropped.
        QTest::newRow("missing attributes")
            << QByteArray("<Config><ConfigEntry key=\"rpath\"/><ConfigEntry value=\"v\"/></Config>")
            << true << true << QStringList{"rpath=", "=v"};
        // Root names are compared by case: this is valid XML, so only `rooted` turns false, and
        // the entry inside is not reported.
        QTest::newRow("lower-case root")
            << QByteArray("<config><ConfigEntry key=\"rpath\" value=\"/r\"/></config>") << true
            << false << QStringList();
        // The byte FC is a u-umlaut in ISO-8859-1 but is not valid UTF-8 by itself, so this passes
        // only if the parser honours the declared encoding.
        QTest::newRow("declared encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                          "<Config><ConfigEntry key=\"proxyLogin\" value=\"J\xFCrg\"/></Config>")
            << true << true << QStringList{QStringLiteral("proxyLogin=J\u00FCrg")};
        // Names are read as written: a prefix is part of the name.
        QTest::newRow("prefixed root")
            << QByteArray("<x:Config xmlns:x=\"urn:x\"><x:ConfigEntry key=\"rpath\" value=\"/r\"/>"
                          "</x:Config>")
            << true << false << QStringList();
        // The prefixed entry is passed over without spoiling the document; its plain neighbour is
        // still read.
        QTest::newRow("prefixed entry")
            << QByteArray("<Config xmlns:x=\"urn:x\"><x:ConfigEntry key=\"rpath\" value=\"/r\"/>"
                          "<ConfigEntry key=\"proxy\" value=\"1\"/></Config>")
            << true << true << QStringList{"proxy=1"};
        QTest::newRow("not XML") << QByteArray("rpath=/r\n") << false << false << QStringList();
        // The entry is complete before the input breaks off, yet none is expected: an error
        // discards what was gathered so far.
        QTest::newRow("unclosed") << QByteArray("<Config><ConfigEntry key=\"a\" value=\"b\"/>")
                                  << false << false << QStringList();
        QTest::newRow("empty") << QByteArray() << false << false << QStringList();
        // Each entity from l1 to l9 refers ten times to the one before it, so l9 would expand to
        // 10^9 copies of "lol", about 3 GB of text, from under a kilobyte of input. The parser has
        // to give up instead of expanding it.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE Config [<!ENTITY l0 \"lol\">";
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;"
                                     "&l%2;\">")
                          .arg(i)
                          .arg(i - 1)
                          .toLatin1();
        laughs += "]><Config><ConfigEntry key=\"proxyLogin\" value=\"&l9;\"/></Config>";
        QTest::newRow("billion laughs") << laughs << false << false << QStringList();
    }
    void configFile()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, wellFormed);
        QFETCH(bool, rooted);
        QFETCH(QStringList, entries);
        const ConfigFile::Result result = ConfigFile::parse(xml);
        QCOMPARE(result.wellFormed, wellFormed);
        QCOMPARE(result.rooted, rooted);
        QStringList got;
        // Flattening to key=value lets one list comparison check the number, order and content of
        // the entries.
        for (const ConfigFile::Entry &entry : result.entries)
            got << entry.key + QLatin1Char('=') + entry.value;
        QCOMPARE(got, entries);
    }

    void configFileOnDisk()
    {
        QTemporaryDir dir;
        QVERIFY(!ConfigFile::read(dir.filePath("missing.xml")).wellFormed);
        // A folder exists but cannot be read as a file, and has to end like a missing file.
        QVERIFY(!ConfigFile::read(dir.path()).wellFormed);
        // 50 MB: never read into memory.
        const QString big = dir.filePath("big.xml");
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Config>");
        // Extends the file to 52,428,800 bytes without writing them from here; only the opening
        // tag is real content.
        QVERIFY(file.resize(50 << 20));
        file.close();
        QVERIFY(!ConfigFile::read(big).wellFormed);
    }

    // Which R the options stand for, read before they exist.
    void rPathBeforeTheOptions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("path");
        const QByteArray namesR =
            R"(<Config><ConfigEntry key="rpath" value="/shared/R"/></Config>)";
        QTest::newRow("stored") << "/opt/R" << QByteArray() << "/opt/R";
        // A null `stored` leaves the rpath setting unwritten, so this is the row that has to fall
        // back on the finder.
        QTest::newRow("none stored: found") << QString() << QByteArray() << "/found/R";
        QTest::newRow("the file names one") << "/opt/R" << namesR << "/shared/R";
        QTest::newRow("the file names none")
            << "/opt/R" << QByteArray(R"(<Config><ConfigEntry key="x" value="y"/></Config>)")
            << "/opt/R";
        QTest::newRow("the file has another root")
            << "/opt/R"
            << QByteArray(R"(<Other><ConfigEntry key="rpath" value="/shared/R"/></Other>)")
            << "/opt/R";
        // The word "missing" is a marker for the test body: the configFile setting is written, but
        // the file it names is not created. The stored path must then still count.
        QTest::newRow("the file is missing") << "/opt/R" << QByteArray("missing") << "/opt/R";
    }
    void rPathBeforeTheOptions()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, config);
        QFETCH(QString, path);
        QTemporaryDir dir;
        QSettings settings(dir.filePath("orvo.conf"), QSettings::IniFormat);
        if (!stored.isNull())
            settings.setValue("rpath", stored);
        if (!config.isEmpty()) {
            if (config != "missing")
                writeFile(dir.filePath("config.xml"), config);
            settings.setValue("configFile", dir.filePath("config.xml"));
        }
        // The finder is passed in as a function, so the result does not depend on whether this
        // machine has R. Its answer differs from the other paths in the table, which shows when it
        // was used wrongly.
        QCOMPARE(RPathSetting::read(settings, [] { return QStringLiteral("/found/R"); }), path);
    }

    void windowsCandidates()
    {
        // A trailing backslash on the install folder must not be doubled. The flag picks the x64
        // or i386 subfolder.
        QCOMPARE(PathDetection::windowsRCandidate("C:\\Program Files\\R\\R-4.2.2\\", true),
                 QStringLiteral("C:\\Program Files\\R\\R-4.2.2\\bin\\x64\\R.exe"));
        QCOMPARE(PathDetection::windowsRCandidate("C:/R/R-3.0.2", false),
                 QStringLiteral("C:/R/R-3.0.2\\bin\\i386\\R.exe"));
        // With no install folder the result is empty, not a bare relative path such as
        // \bin\x64\R.exe.
        QCOMPARE(PathDetection::windowsRCandidate(QString(), true), QString());
        // The "MiKTeX 22" entry is expected although "MiKTeX 2.9" comes first, and the lower-case
        // "miktex" after it does not displace it. D:\M has no trailing backslash, so one is added.
        QCOMPARE(PathDetection::windowsTexifyCandidate({{"MiKTeX 2.9", "C:\\MiKTeX\\"},
                                                        {"Other", "C:\\Other"},
                                                        {"MiKTeX 22", "D:\\M"},
                                                        {"miktex", "E:\\M"}}),
                 QStringLiteral("D:\\M\\miktex\\bin\\texify.exe"));
        QCOMPARE(PathDetection::windowsTexifyCandidate({{"Other", "C:\\Other"}}), QString());
    }

    void findR()
    {
        QTemporaryDir dir;
        const QString bin1 = dir.filePath("bin1");
        const QString bin2 = dir.filePath("bin2");
        const QString opt = dir.filePath("opt");
        // bin1 is searched first, so this file would be the answer if the execute bit were not
        // checked.
        writeFile(bin1 + "/R", "not executable");
        writeFile(opt + "/4.2.1/bin/R", "#!/bin/sh\n", true);
        // 4.10.0 is newer than 4.2.1 only when the parts are compared as numbers; compared as
        // text, 4.2.1 would win.
        writeFile(opt + "/4.10.0/bin/R", "#!/bin/sh\n", true);
        writeFile(opt + "/3.6.3/bin/R", "#!/bin/sh\n", true);
        // The highest version number, but its bin folder holds no R, so it has to be skipped.
        QDir().mkpath(opt + "/5.0.0/bin");
        // The newest version under /opt/R wins; a file that is not executable never counts.
        QCOMPARE(PathDetection::findR({bin1, bin2}, opt, {dir.filePath("usr/lib/R/bin/R")}),
                 opt + "/4.10.0/bin/R");
        // Once the listed fixed path exists it wins over the versions under `opt`; before that,
        // the same call fell through to them.
        writeFile(dir.filePath("usr/lib/R/bin/R"), "#!/bin/sh\n", true);
        QCOMPARE(PathDetection::findR({bin1, bin2}, opt, {dir.filePath("usr/lib/R/bin/R")}),
                 dir.filePath("usr/lib/R/bin/R"));
        // An executable R in a search folder also comes before `opt`, even though bin1 still holds
        // the unusable one.
        writeFile(bin2 + "/R", "#!/bin/sh\n", true);
        QCOMPARE(PathDetection::findR({bin1, bin2}, opt, {}), bin2 + "/R");
        QCOMPARE(PathDetection::findR({}, dir.filePath("none"), {}), QString());
    }

    void findTexify()
    {
        QTemporaryDir dir;
        const QString app = dir.filePath("app");
        const QString bin = dir.filePath("bin");
        writeFile(bin + "/texify", "#!/bin/sh\n", true);
        QCOMPARE(PathDetection::findTexify(app, {bin}), bin + "/texify");
        // With a copy in both places, the one in the application folder is preferred to the search
        // folders.
        writeFile(app + "/texify", "#!/bin/sh\n", true);
        QCOMPARE(PathDetection::findTexify(app, {bin}), app + "/texify");
        QCOMPARE(PathDetection::findTexify(dir.filePath("x"), {}), QString());
    }

    void secretsRoundTrip()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("keys/secret.key");
        const SecretStore store(keyFile);
        const QString secret = QStringLiteral("p\u00E4ss \"w\u00F6rd\"");
        const QString sealed = store.protect(secret);
        QVERIFY(SecretStore::isProtected(sealed));
        // Neither the stored text nor the bytes behind it hold the clear text.
        QVERIFY(!sealed.contains(secret));
        // The sealed form is a marker, a colon, then base64. Decoding the part after the first
        // colon matters, since base64 alone would hide clear text from a plain search.
        const QByteArray raw = QByteArray::fromBase64(sealed.section(':', 1).toLatin1());
        QVERIFY(!raw.contains(secret.toUtf8()));
        QCOMPARE(store.reveal(sealed), std::optional<QString>(secret));
        // A fresh nonce every time.
        QVERIFY(store.protect(secret) != sealed);
        // Nothing here creates the keys folder, so both it and the key file come from the store,
        // which has to close them to everyone but the owner.
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(::stat(QFile::encodeName(dir.filePath("keys")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        // Tampering is detected; a clear text is no protected form.
        QString tampered = sealed;
        // Base64 ends in at most two padding signs, so the third character from the end is always
        // data. Swapping to B when it is already A guarantees that the text changes.
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
        QVERIFY(!store.reveal(tampered));
        QVERIFY(!store.reveal(QStringLiteral("clear text")));
        // Another key cannot open it.
        QVERIFY(!SecretStore(dir.filePath("other/secret.key")).reveal(sealed));
    }

    void keyFileOpenToOthersIsRefused()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("keys/secret.key");
        const SecretStore store(keyFile);
        const QString sealed = store.protect(QStringLiteral("x"));
        QVERIFY(!sealed.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(keyFile).constData(), 0644) == 0);
        QVERIFY(!store.reveal(sealed));
        QVERIFY(store.protect(QStringLiteral("x")).isEmpty());
        // The file's mode is restored before the folder's is loosened, so the next refusal can
        // only come from the folder.
        QVERIFY(::chmod(QFile::encodeName(keyFile).constData(), 0600) == 0);
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("keys")).constData(), 0755) == 0);
        QVERIFY(!store.reveal(sealed));

        // Nothing stored is lost while the key cannot be used: an old clear
        // text stays until it can be protected, a new secret is refused.
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        settings.setValue("proxyPassword", "old clear text");
        QCOMPARE(store.read(settings, "proxyPassword"),
                 std::optional<QString>(QStringLiteral("old clear text")));
        // A refused write reports failure and leaves the earlier value alone, instead of storing
        // the new secret in the clear.
        QVERIFY(!store.write(settings, "proxyPassword", "new"));
        QCOMPARE(settings.value("proxyPassword").toString(), QStringLiteral("old clear text"));
    }

    // A key file cut short by a crash is replaced at the next write; what
    // it sealed reads as lost, not as no password.
    void damagedKeyIsReplaced()
    {
        QTemporaryDir dir;
        const QString keyFile = dir.filePath("keys/secret.key");
        const SecretStore store(keyFile);
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        QVERIFY(store.write(settings, "proxyPassword", "first"));
        QFile key(keyFile);
        // Leaves 7 of the key's 32 bytes, as an interrupted write might.
        QVERIFY(key.resize(7));
        // nullopt means that a secret is stored but cannot be opened, which callers must be able
        // to tell from an empty password.
        QCOMPARE(store.read(settings, "proxyPassword"), std::nullopt);
        QVERIFY(store.write(settings, "proxyPassword", "second"));
        QCOMPARE(store.read(settings, "proxyPassword"), std::optional<QString>("second"));
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        // No temporary key is left beside it.
        QCOMPARE(QDir(dir.filePath("keys")).entryList(QDir::Files), QStringList{"secret.key"});
        // The counterpart to the lost secret above: an empty stored value reads as an empty
        // string, not as nullopt.
        settings.setValue("proxyPassword", QString());
        QCOMPARE(store.read(settings, "proxyPassword"), std::optional<QString>(""));
    }

    // Reading has a side effect here: a clear value is returned as it is and replaced in the
    // settings by its sealed form, so the second read goes through decryption.
    void clearTextIsMigrated()
    {
        QTemporaryDir dir;
        const SecretStore store(dir.filePath("keys/secret.key"));
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        settings.setValue("proxyPassword", "old clear text");
        QCOMPARE(store.read(settings, "proxyPassword"),
                 std::optional<QString>(QStringLiteral("old clear text")));
        const QString stored = settings.value("proxyPassword").toString();
        QVERIFY(SecretStore::isProtected(stored));
        QCOMPARE(store.read(settings, "proxyPassword"),
                 std::optional<QString>(QStringLiteral("old clear text")));
        // QSettings holds changes in memory, so they must be flushed before the file's own bytes
        // are examined.
        settings.sync();
        QFile file(dir.filePath("s.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("clear"));
    }

    // A stored value of the wrong type or out of range gives the caller's default, not whatever
    // QVariant would convert it to.
    void typedValues()
    {
        QCOMPARE(SettingsValue::text(QVariant(QStringList{"a", "b"}), "d"), QStringLiteral("d"));
        QCOMPARE(SettingsValue::text(QVariant(QStringLiteral("x")), "d"), QStringLiteral("x"));
        QCOMPARE(SettingsValue::boolean(QVariant(QStringLiteral("true")), false), true);
        // QVariant's own conversion would call this text true, as it does for strings other than
        // empty, "0" and "false"; the default false shows that it is not relied on.
        QCOMPARE(SettingsValue::boolean(QVariant(QStringLiteral("garbage")), false), false);
        QCOMPARE(SettingsValue::boolean(QVariant(7), true), true);
        QCOMPARE(SettingsValue::size(QVariant(QStringLiteral("abc")), QSize(9, 9)), QSize(9, 9));
        // A real QSize can still be unusable: the negative width is enough to reject the whole
        // value.
        QCOMPARE(SettingsValue::size(QVariant(QSize(-5, 3)), QSize(9, 9)), QSize(9, 9));
        QCOMPARE(SettingsValue::point(QVariant(QStringLiteral("1,2")), QPoint(3, 4)), QPoint(3, 4));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc source has to be included after
// its definition.
ORVO_TEST_MAIN(TestSettings)
#include "tst_settings.moc"

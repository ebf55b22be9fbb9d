#include "ProgramPackage.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {
struct Run
{
    int exitCode;
    QString out;
    QString err;
};

Run pack(const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(ORVO_PACK), arguments);
    if (!process.waitForFinished(60000))
        return {-1, QString(), QString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A small program whose second script R cannot parse at line 3.
void writeProgram(const QString &folder, const QByteArray &nextOfScript = "\"\"")
{
    write(folder + "/manifest.json", R"({"name": "p", "kelVersion": 20000, "start": "main.pseq"})");
    write(folder + "/main.pseq", R"({"start": "s", "steps": [
        {"id": "s", "type": "start", "nextStep": "a"},
        {"id": "a", "type": "rscript", "nextStep": )" +
                                     nextOfScript + R"(, "data": {"file": "ok.R"}},
        {"id": "b", "type": "rscript", "data": {"file": "scripts/bad é.R"}}]})");
    write(folder + "/ok.R", "x <- 1\n");
    write(folder + "/scripts/bad é.R", "x <- 1\ny <- 2\nz <- (3 +\n)\n");
}
} // namespace

class TestPackTool : public QObject
{
    Q_OBJECT

private slots:
    void packsTheDemoDeterministically()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath("a.kel");
        const QString second = dir.filePath("b.kel");
        QCOMPARE(pack({DEMO_DIR, first}).exitCode, 0);
        // Relative paths resolve against the working folder.
        QCOMPARE(pack({"demo", second}, QFileInfo(DEMO_DIR).path()).exitCode, 0);
        QVERIFY(!bytesOf(first).isEmpty());
        QCOMPARE(bytesOf(first), bytesOf(second));

        const Run list = pack({"--list", first});
        QCOMPARE(list.exitCode, 0);
        QStringList names = list.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(names.contains("manifest.json"));
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);

        ProgramPackage package;
        QVERIFY(package.open(first));
        QCOMPARE(package.entryNames(), names);
        QCOMPARE(package.manifest()->name(), QStringLiteral("ORVO demo"));
    }

    // --check with the real R: text and JSON, from a folder and a package.
    void checksAProgram()
    {
        QTemporaryDir dir;
        writeProgram(dir.filePath("p"));
        const Run text = pack({"--check", "--r", R_EXECUTABLE, dir.filePath("p")});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out, QStringLiteral("main.pseq: warning: never reached from the start: step "
                                          "\"b\"\n"
                                          "scripts/bad é.R:4: warning: R cannot parse this script: "
                                          "unexpected ')'\n"
                                          "0 errors, 2 warnings\n"));

        // An error: no packing without --force, and the check says so.
        writeProgram(dir.filePath("p"), "\"c\"");
        const QString package = dir.filePath("p.kel");
        const Run refused = pack({dir.filePath("p"), package});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("main.pseq: error: step \"a\": \"nextStep\" names no step "
                                      "of this sequence: \"c\""),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains("--force"));
        QVERIFY(!QFile::exists(package));
        QCOMPARE(pack({"--force", dir.filePath("p"), package}).exitCode, 0);

        const Run json = pack({"--check", "--json", "--r", R_EXECUTABLE, package});
        QCOMPARE(json.exitCode, 1);
        const QJsonObject report = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(report.value("errors").toInt(), 1);
        const QJsonArray problems = report.value("problems").toArray();
        QVERIFY(std::any_of(problems.begin(), problems.end(), [](const QJsonValue &value) {
            const QJsonObject problem = value.toObject();
            return problem.value("file").toString() == QStringLiteral("scripts/bad é.R") &&
                   problem.value("line").toInt() == 4;
        }));

        // Without an R to run, the scripts go unparsed, and the check says so.
        const Run noR = pack({"--check", "--r", dir.filePath("no-R"), dir.filePath("p")});
        QCOMPARE(noR.exitCode, 1);
        QVERIFY2(noR.out.contains("package: note: R (") && noR.out.contains("could not be started"),
                 qPrintable(noR.out));
    }

    void refusesWhatIsNoProgram()
    {
        QTemporaryDir dir;
        QVERIFY(pack({dir.path(), dir.filePath("x.kel")}).exitCode != 0);
        QVERIFY(!QFile::exists(dir.filePath("x.kel")));
        QVERIFY(pack({"--list", dir.filePath("missing.kel")}).exitCode != 0);
        QVERIFY(pack({"only-one-argument"}).exitCode != 0);
        QCOMPARE(pack({"--check", dir.filePath("missing.kel")}).exitCode, 1);
    }
};

ORVO_TEST_MAIN(TestPackTool)
#include "tst_packtool.moc"

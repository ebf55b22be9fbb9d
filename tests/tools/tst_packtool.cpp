#include "ProgramPackage.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
struct Run
{
    int exitCode;
    QString out;
};

Run pack(const QStringList &arguments, const QString &workingDirectory = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(ORVO_PACK), arguments);
    if (!process.waitForFinished(60000))
        return {-1, QString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    void refusesWhatIsNoProgram()
    {
        QTemporaryDir dir;
        QVERIFY(pack({dir.path(), dir.filePath("x.kel")}).exitCode != 0);
        QVERIFY(!QFile::exists(dir.filePath("x.kel")));
        QVERIFY(pack({"--list", dir.filePath("missing.kel")}).exitCode != 0);
        QVERIFY(pack({"only-one-argument"}).exitCode != 0);
    }
};

ORVO_TEST_MAIN(TestPackTool)
#include "tst_packtool.moc"

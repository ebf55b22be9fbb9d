#include "RunRecord.h"
#include "ScriptProgram.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

class TestRunRecord : public QObject
{
    Q_OBJECT

private slots:
    // What the record says of the program, R and the outputs; the record's
    // own files are not outputs.
    void written()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath("p.kel");
        QVERIFY(writeScriptProgram(package, "x <- 1\n"));
        const QString folder = dir.filePath("out/p");
        QVERIFY(QDir().mkpath(folder + "/figures"));
        // Files of an earlier run count only when this run changed them.
        const auto put = [&](const QString &name, const QByteArray &content) {
            QFile file(folder + '/' + name);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(put("earlier.txt", "old") && put("changed.txt", "old"));
        RunRecord record(package);
        record.setAnswers(QJsonObject{{"form.pgui", QJsonObject{{"a", "1"}}}});
        record.noteEarlierFiles(folder);
        QVERIFY(put("changed.txt", "new content") && put("figures/a.txt", "abc"));
        record.setStarted(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // The version line may come in pieces, after other text.
        record.addOutput("> \n");
        record.addOutput("R version 4.2.2 (2022-10-31) -- \"Innocent and Trusting\"\nCopyright");
        record.addOutput("R version 9.9.9\n");
        record.setSessionInfo("info");
        QCOMPARE(record.write(folder, 6, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 9), Qt::UTC)),
                 QString());
        // A second run replaces the first record, and its files stay out of
        // the outputs.
        QCOMPARE(record.write(folder, 6, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 9), Qt::UTC)),
                 QString());

        QFile json(folder + "/run.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject read = QJsonDocument::fromJson(json.readAll()).object();
        QCOMPARE(read.value("program").toObject().value("name").toString(),
                 QStringLiteral("Program"));
        QCOMPARE(read.value("r").toString(),
                 QStringLiteral("R version 4.2.2 (2022-10-31) -- \"Innocent and Trusting\""));
        QCOMPARE(read.value("exitStatus").toInt(), 6);
        QCOMPARE(read.value("started").toString(), QStringLiteral("2026-01-02T03:04:05Z"));
        QCOMPARE(read.value("sessionInfo").toString(), QStringLiteral("info"));
        QCOMPARE(read.value("answers").toObject().value("form.pgui").toObject().value("a"),
                 QJsonValue("1"));
        const QJsonArray outputs = read.value("outputs").toArray();
        QCOMPARE(outputs.size(), 2);
        QCOMPARE(outputs.at(0).toObject().value("file").toString(), QStringLiteral("changed.txt"));
        QCOMPARE(outputs.at(1).toObject().value("file").toString(),
                 QStringLiteral("figures/a.txt"));
        QCOMPARE(outputs.at(1).toObject().value("sha256").toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex()));
        QFile log(folder + "/run.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("> \nR version 4.2.2"));
    }

    // A record that cannot be written says so and leaves no partial file.
    void notWritten()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkpath(folder + "/run.json")); // a folder in the record's place
        RunRecord record(dir.filePath("missing.kel"));
        QVERIFY(record.write(folder, 0, QDateTime::currentDateTimeUtc()).contains("run.json"));
        QVERIFY(!QFileInfo::exists(folder + "/run.log"));
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(
            !record.write(dir.filePath("file/out"), 0, QDateTime::currentDateTimeUtc()).isEmpty());
    }
};

ORVO_TEST_MAIN(TestRunRecord)
#include "tst_runrecord.moc"

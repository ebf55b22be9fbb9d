/*
 * Tests the record a program run leaves in its output folder, and the summary made from many such
 * records. A RunRecord first notes the files already there, then gathers answers, start time and
 * R's output, and write() puts run.json and run.log in the folder, returning an empty string or an
 * error text. RunSummary::collect() searches folders for those records and offers them as CSV and
 * JSON. Fixed UTC times make the expected text the same on any machine.
 */
#include "RunRecord.h"
#include "RunSummary.h"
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
            // The file closes when the lambda returns, so the bytes are on disk before the record
            // looks at the folder.
            QFile file(folder + '/' + name);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(put("earlier.txt", "old") && put("changed.txt", "old"));
        RunRecord record(package);
        record.setAnswers(QJsonObject{{"form.pgui", QJsonObject{{"a", "1"}}}});
        // Must come after the old files are in place and before the run changes any: it is the
        // baseline that separates outputs from leftovers.
        record.noteEarlierFiles(folder);
        QVERIFY(put("changed.txt", "new content") && put("figures/a.txt", "abc"));
        record.setStarted(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // The version line may come in pieces, after other text.
        record.addOutput("> \n");
        record.addOutput("R version 4.2.2 (2022-10-31) -- \"Innocent and Trusting\"\nCopyright");
        // A later version text must not replace the first one found; the record is expected to say
        // 4.2.2.
        record.addOutput("R version 9.9.9\n");
        record.setSessionInfo("info");
        // The exit status 6 is only recorded: a failed run still gets its record, and an empty
        // string reports that writing worked.
        QCOMPARE(record.write(folder, 6, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 9), Qt::UTC)),
                 QString());
        // A second run replaces the first record, and its files stay out of
        // the outputs.
        QCOMPARE(record.write(folder, 6, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 9), Qt::UTC)),
                 QString());

        QFile json(folder + "/run.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QJsonObject read = QJsonDocument::fromJson(json.readAll()).object();
        // The name comes from inside the package, not from its file name p.kel.
        QCOMPARE(read.value("program").toObject().value("name").toString(),
                 QStringLiteral("Program"));
        QCOMPARE(read.value("r").toString(),
                 QStringLiteral("R version 4.2.2 (2022-10-31) -- \"Innocent and Trusting\""));
        QCOMPARE(read.value("exitStatus").toInt(), 6);
        QCOMPARE(read.value("started").toString(), QStringLiteral("2026-01-02T03:04:05.000Z"));
        QCOMPARE(read.value("sessionInfo").toString(), QStringLiteral("info"));
        QCOMPARE(read.value("answers").toObject().value("form.pgui").toObject().value("a"),
                 QJsonValue("1"));
        const QJsonArray outputs = read.value("outputs").toArray();
        // Of three files, changed.txt and figures/a.txt count. earlier.txt was noted and then left
        // alone, so it is out.
        QCOMPARE(outputs.size(), 2);
        // Outputs are listed by path relative to the folder, in sorted order.
        QCOMPARE(outputs.at(0).toObject().value("file").toString(), QStringLiteral("changed.txt"));
        QCOMPARE(outputs.at(1).toObject().value("file").toString(),
                 QStringLiteral("figures/a.txt"));
        QCOMPARE(outputs.at(1).toObject().value("sha256").toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex()));
        QFile log(folder + "/run.log");
        // The log keeps R's output from its first piece on, including the text before the version
        // line.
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
        // A file cannot be opened for writing where a folder has its name, and the error must say
        // which path failed.
        QVERIFY(record.write(folder, 0, QDateTime::currentDateTimeUtc()).contains("run.json"));
        QVERIFY(!QFileInfo::exists(folder + "/run.log"));
        // A plain file where a parent folder is needed: "file/out" cannot be created below it.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(
            !record.write(dir.filePath("file/out"), 0, QDateTime::currentDateTimeUtc()).isEmpty());
    }

    // Many runs' records in one table: the rows in the order of their
    // folders, fields quoted where they must be, and any failed run or
    // unreadable record makes the whole fail.
    void summary()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath("p.kel");
        QVERIFY(writeScriptProgram(package, "x <- 1\n"));
        // Makes one finished run with a single output and returns what write() returned.
        const auto run = [&](const QString &name, const QString &answers, int status) {
            const QString folder = dir.filePath("runs/" + name);
            RunRecord record(package);
            record.setAnswersFile(answers);
            // The folder does not exist yet, so nothing counts as earlier and report.pdf becomes
            // an output.
            record.noteEarlierFiles(folder);
            QDir().mkpath(folder);
            QFile output(folder + "/report.pdf");
            output.open(QIODevice::WriteOnly);
            output.write("abc");
            // Closed before write(), so that the hash covers all three bytes.
            output.close();
            record.setStarted(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
            // From 03:04:05 to 03:04:07.500 is the 2.500 in the seconds column.
            return record.write(folder, status,
                                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 7, 500), Qt::UTC));
        };
        // Written before "nested/site 1" but expected after it, so the order of the rows cannot
        // come from the order of the runs.
        QCOMPARE(run("site 2", "/answers/site \"2\", final.json", 0), QString());
        QCOMPARE(run("nested/site 1", "/answers/site1.json", 0), QString());
        const QByteArray abc = QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex();

        RunSummary summary = RunSummary::collect({dir.filePath("runs")});
        QCOMPARE(summary.problems(), QStringList());
        QVERIFY(summary.succeeded());
        const QString runs = dir.filePath("runs");
        // Only the field with a comma and quotes is quoted, its inner quotes doubled: site "2"
        // becomes site ""2"". The spaces in the folder names need no quoting. An output is written
        // as its name, an equals sign and its SHA-256.
        QCOMPARE(summary.csv(),
                 "folder,program,answers,exit status,started,seconds,outputs\n" + runs.toUtf8() +
                     "/nested/site 1,Program,/answers/site1.json,0,2026-01-02T03:04:05.000Z,2.500,"
                     "report.pdf=" +
                     abc + "\n" + runs.toUtf8() +
                     "/site 2,Program,\"/answers/site \"\"2\"\", final.json\",0,"
                     "2026-01-02T03:04:05.000Z,2.500,report.pdf=" +
                     abc + "\n");
        const QJsonObject json = QJsonDocument::fromJson(summary.json()).object();
        QCOMPARE(json.value("runs").toArray().size(), 2);
        // JSON holds the answers path as it was given, without the doubled quotes of CSV. Index 1
        // is "site 2", as in the table.
        QCOMPARE(json.value("runs").toArray().at(1).toObject().value("answers").toString(),
                 QStringLiteral("/answers/site \"2\", final.json"));
        QCOMPARE(json.value("succeeded"), QJsonValue(true));

        // A failed run, a record that is not one, a folder that is not there.
        QCOMPARE(run("site 3", "", 7), QString());
        QVERIFY(QDir().mkpath(dir.filePath("runs/broken")));
        QFile broken(dir.filePath("runs/broken/run.json"));
        // Cut off after the colon, so the file exists under the right name but does not parse.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("{\"exitStatus\": ") > 0);
        broken.close();
        summary = RunSummary::collect({dir.filePath("runs"), dir.filePath("missing")});
        // The two good runs and "site 3"; the broken record adds no run.
        QCOMPARE(summary.runs().size(), 3);
        // By folder order "site 3" comes last, after "nested/site 1" and "site 2".
        QCOMPARE(summary.runs().at(2).exitStatus, 7);
        // A non-zero exit status is not a problem in this list; the two are the missing folder and
        // the broken record.
        QCOMPARE(summary.problems().size(), 2);
        // The missing folder is listed first although it was passed last.
        QVERIFY(summary.problems().at(0).startsWith(dir.filePath("missing")));
        QVERIFY(summary.problems().at(1).startsWith(dir.filePath("runs/broken/run.json")));
        QVERIFY(!summary.succeeded());
        QCOMPARE(QJsonDocument::fromJson(summary.json()).object().value("succeeded"),
                 QJsonValue(false));
    }
};

ORVO_TEST_MAIN(TestRunRecord)
#include "tst_runrecord.moc"

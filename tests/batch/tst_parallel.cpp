#include "ScriptProgram.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// Many unattended runs of one program side by side, through GNU parallel and
// the recipe users copy: each run is a job of its own, and none of them
// touches what another one uses.
class TestParallel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_package;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Answers for `count` runs, from a table as the recipe makes them: the
    // sites "a", "b", "c", "d" in turn.
    QString answers(int count)
    {
        const QString folder = path(QStringLiteral("answers%1").arg(count));
        QFile table(folder + ".csv");
        table.open(QIODevice::WriteOnly);
        table.write("run,site\n");
        for (int i = 0; i < count; ++i)
            table.write("run" + QByteArray::number(i) + ',' + char('a' + i % 4) + '\n');
        table.close();
        QProcess r;
        r.setProcessChannelMode(QProcess::MergedChannels);
        r.start("Rscript", {ANSWERS_FROM_TABLE, table.fileName(), "site.pgui", folder});
        r.waitForFinished(60000);
        if (r.exitCode() != 0)
            qWarning() << r.readAll();
        return folder;
    }

    // The recipe as users run it: its exit status and what it printed.
    QPair<int, QString> recipe(const QString &answers, const QString &output, int jobs)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ORVO", ORVO);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("sh", {RECIPE, m_package, answers, output, QString::number(jobs)});
        process.waitForFinished(600000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // A form for the site, and a report that names it: one PDF a run.
        m_package = path("sites.kel");
        QVERIFY(writeProgram(
            m_package, R"(
              {"id": "first", "name": "Site", "type": "gui", "nextStep": "report",
               "data": {"file": "site.pgui"}},
              {"id": "report", "name": "Report", "type": "report", "nextStep": "end",
               "data": {"file": "site.prep"}},
              {"id": "end", "name": "End", "type": "end"})",
            {{"site.pgui", R"({"widgets": [{"id": "site", "type": "text",
                                  "data": {"label": "Site", "required": true}}]})"},
             {"site.prep", "{\"filename\": \"site.pdf\", \"toc\": false, \"properties\": "
                           "{\"title\": \"paste('Site', site)\", \"titleR\": true}, "
                           "\"elements\": [{\"type\": \"text\", \"data\": {\"textType\": "
                           "\"R\", \"text\": \"paste('Letters in the site name:', "
                           "nchar(site))\"}}]}"}}));
    }

    // Two jobs at a time, eight answers files: every run ends well, leaves
    // its record, the same answers give the same PDF, and the summary lists
    // every run.
    void recipeWithTwoJobs()
    {
        const QString output = path("out2");
        const auto [status, printed] = recipe(answers(8), output, 2);
        QVERIFY2(status == 0, qPrintable(printed));
        const QList<QByteArray> rows = contents(output + "/summary.csv").trimmed().split('\n');
        QCOMPARE(rows.size(), 9);
        QMap<QString, QByteArray> pdfs;
        for (int i = 0; i < 8; ++i) {
            const QString run = output + QStringLiteral("/run%1/sites").arg(i);
            const QJsonObject record =
                QJsonDocument::fromJson(contents(run + "/run.json")).object();
            QCOMPARE(record.value("exitStatus").toInt(-1), 0);
            QVERIFY(record.value("answersFile")
                        .toString()
                        .endsWith(QStringLiteral("/run%1.json").arg(i)));
            const QByteArray pdf = contents(run + "/site.pdf");
            QVERIFY(pdf.startsWith("%PDF"));
            const QString site(QChar('a' + i % 4));
            if (pdfs.contains(site))
                QVERIFY2(pdfs.value(site) == pdf, qPrintable("site " + site));
            pdfs.insert(site, pdf);
            QVERIFY(
                rows.at(1 + i).contains(QStringLiteral("/run%1/sites,Program,").arg(i).toUtf8()));
            QVERIFY(rows.at(1 + i).contains(
                "site.pdf=" + QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
        }
        QCOMPARE(pdfs.size(), 4);
        QVERIFY(pdfs.value("a") != pdfs.value("b"));
    }

    // Eight at once: they share no file. The settings are only read and the
    // list of programs is never opened, so neither appears in a new home.
    void eightAtOnce()
    {
        // Where orvo keeps them; this test's own home (CTest gives each test one).
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(!config.isEmpty() && !data.isEmpty());
        const QString output = path("out8");
        const auto [status, printed] = recipe(answers(8), output, 8);
        QVERIFY2(status == 0, qPrintable(printed));
        QCOMPARE(contents(output + "/summary.csv").trimmed().split('\n').size(), 9);
        QVERIFY(!QFileInfo::exists(config + "/Kelgard/ORVO.conf"));
        QVERIFY(!QFileInfo::exists(data + "/Kelgard/ORVO/client.db"));
    }

    // A failed run makes the recipe fail, and the summary says which.
    void failedRun()
    {
        const QString folder = path("bad");
        QDir().mkpath(folder);
        QFile good(folder + "/good.json"), bad(folder + "/bad.json");
        QVERIFY(good.open(QIODevice::WriteOnly) && good.write(R"({"site.pgui": {"site": "a"}})"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("{}"));
        good.close();
        bad.close();
        const QString output = path("outbad");
        const auto [status, printed] = recipe(folder, output, 2);
        QCOMPARE(status, 1);
        const QByteArray summary = contents(output + "/summary.csv");
        QVERIFY2(summary.contains("/bad/sites,Program,") && summary.contains("/bad.json,4,") &&
                     summary.contains("/good.json,0,"),
                 summary.constData());
    }
};

ORVO_TEST_MAIN(TestParallel)
#include "tst_parallel.moc"

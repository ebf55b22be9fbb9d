#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

// The spreadsheet tool and the prelude's xlsx functions, with the real R;
// what the tool writes is read back by R's own readxl and openxlsx.
class TestXlsx : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Runs R code after the prelude, with the tool in place; what R printed.
    QString r(const QString &code)
    {
        QFile script(path("script.R"));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write(
            QStringLiteral("suppressMessages({source(%1)\n"
                           "assign('xlsx.path', %2, envir = as.environment('package:orvo'))\n"
                           "assign('xlsx.tempFile', %3, envir = as.environment('package:orvo'))})\n"
                           "setwd(%4)\ncat('---\\n')\n")
                .arg(quoted(PRELUDE), quoted(ORVO_XLSX), quoted(path("orvo-xlsx.instr")),
                     quoted(m_dir.path()))
                .toUtf8() +
            code.toUtf8());
        script.close();
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("Rscript"), {QStringLiteral("--vanilla"), script.fileName()});
        process.waitForFinished(120000);
        const QString out = QString::fromUtf8(process.readAll());
        return out.mid(out.indexOf(QStringLiteral("---\n")) + 4).trimmed();
    }
    // An R script of the test's own folder.
    static QString script(const char *name)
    {
        QFile file(QStringLiteral(SCRIPTS "/%1.R").arg(QLatin1String(name)));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    static QString quoted(const QString &text)
    {
        return QLatin1Char('"') + QString(text).replace("\\", "\\\\").replace("\"", "\\\"") +
               QLatin1Char('"');
    }
    QByteArray part(const QString &workbook, const QString &name)
    {
        QuaZip zip(workbook);
        if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
            return QByteArray();
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // A template: a styled header, a formula, a defined name, a picture.
    void makeTemplate()
    {
        const QString out = r(script("template"));
        QVERIFY2(out.endsWith("made"), qPrintable(out));
    }

private slots:
    // The instruction lines the prelude writes.
    void instructionLines()
    {
        const QString out = r(script("lines"));
        QCOMPARE(out, QStringLiteral("/cell:B2,3,1,3,5,2,4,6\n"
                                     "/cell:A1,1,1{{comma}}5,x\n"
                                     "/named:Total,2,1,p,2,q\n"
                                     "/selectWorksheet:My sheet\n"
                                     "/addRows:3,2\n"
                                     "/author:Ann\n"
                                     "last: My sheet"));
    }

    // Every instruction on a template; readxl and openxlsx read the result.
    void editTemplate()
    {
        makeTemplate();
        const QString out = r(script("edit"));
        const QStringList lines = out.split('\n');
        QVERIFY2(lines.size() == 6, qPrintable(out));
        QCOMPARE(lines.at(0), QStringLiteral("Renamed|Data|Copy of data|Neu, mit Leerzeichen"));
        QCOMPARE(lines.at(1).trimmed(), QStringLiteral("1.5 -2 1e+06 0.3"));
        QCOMPARE(lines.at(2), QString::fromUtf8("a,b|line 1\\nline 2|ünïcödé 日本|NA"));
        // The name's cell, and the styled header kept its texts.
        QCOMPARE(lines.at(3).trimmed(), QStringLiteral("42 x y"));
        QCOMPARE(lines.at(4).trimmed(), QStringLiteral("<mergeCell ref=\"A10:B11\"/>"));
        QCOMPARE(lines.at(5).trimmed(), QStringLiteral("1.5"));
        // Formulas and the name followed the rows and columns.
        const QByteArray data = part(path("out.xlsx"), "xl/worksheets/sheet1.xml");
        QVERIFY2(data.contains("<f>SUM(A3:A5)</f>"), data.constData());
        QVERIFY(part(path("out.xlsx"), "xl/workbook.xml").contains("Data!$E$3"));
        QVERIFY(part(path("out.xlsx"), "xl/worksheets/sheet2.xml").contains("<f>Data!A4*2</f>"));
        // Untouched parts are the template's bytes.
        for (const char *name : {"xl/styles.xml", "xl/media/image1.png", "xl/theme/theme1.xml"})
            QCOMPARE(part(path("out.xlsx"), name), part(path("template.xlsx"), name));
    }

    // Reading back, with commas, quotes, line breaks and non-ASCII letters.
    void roundTrip()
    {
        const QString out = r(script("roundtrip"));
        QCOMPARE(out, QStringLiteral("TRUE \n1.5 12 NA \n3 3"));
    }

    // Failures arrive as warnings with NA, and nothing is written.
    void failures()
    {
        QFile junk(path("junk.xlsx"));
        junk.open(QIODevice::WriteOnly);
        junk.write("not a zip");
        junk.close();
        const QString out = r(script("failures"));
        const QStringList lines = out.split('\n');
        QVERIFY2(lines.size() == 6, qPrintable(out));
        QVERIFY(lines.at(0).startsWith("Xlsx error: "));
        QCOMPARE(lines.at(1).trimmed(), QStringLiteral("FALSE"));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("TRUE"));
        QVERIFY2(lines.at(3).contains("Xlsx error: line 1") && lines.at(3).contains("31"),
                 qPrintable(lines.at(3)));
        QVERIFY2(lines.at(4).contains("warned: Xlsx error: unknown worksheet Nope"),
                 qPrintable(lines.at(4)));
        QCOMPARE(lines.at(5).trimmed(), QStringLiteral("TRUE"));
    }
};

ORVO_TEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"

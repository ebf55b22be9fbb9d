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

    // Rows copied, a column removed, sheets added, moved and removed, a
    // picture inserted (the first save fails: the picture is not there yet).
    void structure()
    {
        const QStringList lines = r(script("structure")).split('\n');
        QVERIFY2(lines.size() == 5, qPrintable(lines.join('\n')));
        QVERIFY(lines.at(0).contains("Xlsx error: line 9") &&
                lines.at(0).contains("structure-pic.png"));
        QCOMPARE(lines.at(1), QStringLiteral("Third|Sheet1"));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("8 3"));
        QCOMPARE(lines.at(3), QStringLiteral("1 3|4 6|7 9|4 6|7 9|4 6|7 9|10 12"));
        QCOMPARE(lines.at(4).trimmed(), QStringLiteral("TRUE"));
    }

    // Input that must fail cleanly, and a long instruction file.
    void badInput()
    {
        const auto tool = [&](const QStringList &arguments) {
            QProcess process;
            process.setWorkingDirectory(m_dir.path());
            process.start(QStringLiteral(ORVO_XLSX), arguments);
            process.waitForFinished(120000);
            return QString::fromUtf8(process.readAllStandardOutput());
        };
        const auto write = [&](const QString &name, const QByteArray &data) {
            QFile file(path(name));
            file.open(QIODevice::WriteOnly);
            file.write(data);
        };
        const auto zip = [&](const QString &name, const QString &entry, qint64 zeros,
                             const QByteArray &data) {
            QuaZip archive(path(name));
            archive.open(QuaZip::mdCreate);
            for (const char *part : {"[Content_Types].xml", "xl/workbook.xml"}) {
                QuaZipFile file(&archive);
                file.open(QIODevice::WriteOnly, QuaZipNewInfo(QLatin1String(part)));
                if (entry == QLatin1String(part)) {
                    file.write(data);
                    for (qint64 i = 0; i < zeros; i += 1 << 20)
                        file.write(QByteArray(1 << 20, ' '));
                } else {
                    file.write("<Types/>");
                }
            }
        };
        write("instr.txt", "/cell:A1,1,x\n");
        zip("bomb.xlsx", "xl/workbook.xml", 257LL << 20, "<workbook>");
        QVERIFY(tool({"--source", "bomb.xlsx", "--output", "o.xlsx", "--code", "instr.txt"})
                    .startsWith("Xlsx error: bomb.xlsx unpacks to more"));
        zip("entities.xlsx", "xl/workbook.xml", 0,
            "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
            "<workbook>&b;</workbook>");
        QVERIFY(tool({"--source", "entities.xlsx", "--get-cells", "A1"})
                    .contains("declares a document type"));
        QVERIFY(tool({"--source", "missing.xlsx", "--get-cells", "A1"})
                    .startsWith("Xlsx error: cannot find the workbook"));

        // 100 000 lines; a bad one names its line, and nothing is written.
        QByteArray many;
        for (int i = 1; i <= 100000; ++i)
            many += "/cell:A" + QByteArray::number(i) + ",1," + QByteArray::number(i * 2) + "\n";
        write("many.txt", many);
        QCOMPARE(tool({"--source", "", "--output", "many.xlsx", "--code", "many.txt"}), QString());
        QCOMPARE(tool({"--source", "many.xlsx", "--get-cells", "A100000"}),
                 QStringLiteral("200000"));
        const QByteArray before = part(path("many.xlsx"), "xl/worksheets/sheet1.xml");
        write("bad.txt", "/cell:A1,1,y\n/frobnicate:1\n");
        QCOMPARE(tool({"--source", "many.xlsx", "--output", "many.xlsx", "--code", "bad.txt"}),
                 QStringLiteral("Xlsx error: line 2 (/frobnicate:1): bad instruction\n"));
        QCOMPARE(part(path("many.xlsx"), "xl/worksheets/sheet1.xml"), before);
        write("cell.txt", "/cell:A0,1,y\n");
        QVERIFY(tool({"--source", "", "--output", "x.xlsx", "--code", "cell.txt"})
                    .contains("bad cell reference A0"));
        QVERIFY(!QFileInfo::exists(path("x.xlsx")));
    }
};

ORVO_TEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"

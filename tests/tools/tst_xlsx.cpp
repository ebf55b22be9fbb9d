#include "SmallDisk.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <sys/stat.h>

// A workbook's parts by name.
using Parts = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Parts)

// The spreadsheet tool and the prelude's xlsx functions, with the real R;
// what the tool writes is read back by R's own readxl and openxlsx.
class TestXlsx : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Starts R on `code` after the prelude, with the tool in place, from a
    // script file of its own.
    void startR(QProcess *process, const QString &code, const QString &name = "script.R")
    {
        QFile script(path(name));
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write(
            QStringLiteral("suppressMessages({source(%1)\n"
                           "assign('xlsx.path', %2, envir = as.environment('package:orvo'))})\n"
                           "setwd(%3)\ncat('---\\n')\n")
                .arg(quoted(PRELUDE), quoted(ORVO_XLSX), quoted(m_dir.path()))
                .toUtf8() +
            code.toUtf8());
        script.close();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("Rscript"), {QStringLiteral("--vanilla"), script.fileName()});
    }
    // What R printed after the prelude.
    static QString output(QProcess *process)
    {
        process->waitForFinished(120000);
        const QString out = QString::fromUtf8(process->readAll());
        return out.mid(out.indexOf(QStringLiteral("---\n")) + 4).trimmed();
    }
    QString r(const QString &code)
    {
        QProcess process;
        startR(&process, code);
        return output(&process);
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
    // Every part of a workbook.
    static Parts parts(const QString &workbook)
    {
        Parts found;
        QuaZip zip(workbook);
        zip.open(QuaZip::mdUnzip);
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFile file(&zip);
            file.open(QIODevice::ReadOnly);
            found.insert(zip.getCurrentFileName(), file.readAll());
        }
        return found;
    }
    static QByteArray part(const QString &workbook, const QString &name)
    {
        return parts(workbook).value(name);
    }
    static void pack(const QString &workbook, const Parts &parts)
    {
        QuaZip zip(workbook);
        zip.open(QuaZip::mdCreate);
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            QuaZipFile file(&zip);
            file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()));
            file.write(it.value());
        }
    }
    static QByteArray contents(const QString &name)
    {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void write(const QString &name, const QByteArray &data)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
    }
    // The tool run in the test's folder: what it printed; its exit code
    // (-1 for a crash) into `exitCode`.
    QString tool(const QStringList &arguments, int *exitCode = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(ORVO_XLSX), arguments);
        process.waitForFinished(120000);
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // A new workbook of the tool, with 1 and 2 in A1 and B1.
    void makeBase(const QString &name)
    {
        write("cells.txt", "/cell:A1,2,1,2\n");
        QCOMPARE(tool({"--source", "", "--output", name, "--code", "cells.txt"}), QString());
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

    // The same edit of the same workbook gives the same bytes, run after run.
    void sameBytes()
    {
        makeTemplate();
        write("edit.txt", "/cell:C3,2,1,x\n/named:Target,1,7\n/addRows:2,1\n");
        for (const char *out : {"first.xlsx", "second.xlsx"})
            QCOMPARE(tool({"--source", path("template.xlsx"), "--output", path(out), "--code",
                           "edit.txt"}),
                     QString());
        QCOMPARE(contents(path("first.xlsx")), contents(path("second.xlsx")));
        // Nothing in them comes from the clock, however far apart the runs.
        QuaZip zip(path("first.xlsx"));
        QVERIFY(zip.open(QuaZip::mdUnzip));
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFileInfo64 info;
            QVERIFY(zip.getCurrentFileInfo(&info));
            QCOMPARE(info.dateTime, QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
        }
    }

    // Cells written and then moved by rows added above them give the same
    // sheet, byte for byte, as rows added first and the cells written where
    // they end: on a new sheet and among a template's rows, with texts that
    // need escaping, and with a character outside the basic plane.
    void writtenThenMoved_data()
    {
        QTest::addColumn<bool>("onTemplate");
        QTest::addColumn<QString>("text");
        const QString awkward = QString::fromUtf8(
            "a<b,x&y,a]]>b, lead,trail ,two{{newline}}lines,cr\rx,ünïcödé 日本,NA,-2e10,,"
            "\x01,\xee\x80\xa0,say \"hi\",{{comma}}");
        QTest::newRow("new sheet") << false << awkward;
        QTest::newRow("template") << true << awkward;
        QTest::newRow("beyond the basic plane") << true << awkward + QString::fromUtf8(",😀");
    }
    void writtenThenMoved()
    {
        QFETCH(bool, onTemplate);
        QFETCH(QString, text);
        if (onTemplate)
            makeTemplate();
        const QString source = onTemplate ? path("template.xlsx") : QString();
        const auto cells = [&](int row) {
            return QStringLiteral("/cell:A%1,3,%2\n/cell:B%3,2,1,2,3,4,5\n/cell:A%4,1,over\n")
                .arg(row)
                .arg(text)
                .arg(row + 19)
                .arg(row + 1);
        };
        write("written.txt", (cells(1) + "/addRows:1,2\n").toUtf8());
        write("moved.txt", ("/addRows:1,2\n" + cells(3)).toUtf8());
        for (const char *name : {"written", "moved"})
            QCOMPARE(tool({"--source", source, "--output", path(name) + ".xlsx", "--code",
                           name + QStringLiteral(".txt")}),
                     QString());
        const QByteArray sheet = part(path("written.xlsx"), "xl/worksheets/sheet1.xml");
        QVERIFY2(sheet.contains("<is><t>a&lt;b</t></is>"), sheet.constData());
        QCOMPARE(part(path("moved.xlsx"), "xl/worksheets/sheet1.xml"), sheet);
    }

    // A new workbook is as open as the user's umask makes new files, so that
    // colleagues sharing an output folder can read it; a workbook saved in
    // place keeps the mode it had.
    void modes()
    {
        const mode_t previous = ::umask(002);
        makeBase("shared.xlsx");
        ::umask(022);
        makeBase("private.xlsx");
        QVERIFY(QFile::setPermissions(path("private.xlsx"), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(tool({"--source", path("private.xlsx"), "--output", path("private.xlsx"), "--code",
                       "cells.txt"}),
                 QString());
        ::umask(previous);
        struct stat shared, kept;
        QVERIFY(::stat(QFile::encodeName(path("shared.xlsx")).constData(), &shared) == 0);
        QVERIFY(::stat(QFile::encodeName(path("private.xlsx")).constData(), &kept) == 0);
        QCOMPARE(shared.st_mode & 0777, mode_t(0664));
        QCOMPARE(kept.st_mode & 0777, mode_t(0600));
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
        QVERIFY2(lines.size() == 7, qPrintable(out));
        QVERIFY(lines.at(0).startsWith("Xlsx error: "));
        QCOMPARE(lines.at(1).trimmed(), QStringLiteral("FALSE"));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("TRUE"));
        QVERIFY2(lines.at(3).contains("Xlsx error: line 1") && lines.at(3).contains("31"),
                 qPrintable(lines.at(3)));
        QVERIFY2(lines.at(4).contains("warned: Xlsx error: unknown worksheet Nope"),
                 qPrintable(lines.at(4)));
        QCOMPARE(lines.at(5).trimmed(), QStringLiteral("TRUE"));
        // A tool that fails without a word.
        QCOMPARE(lines.at(6).trimmed(),
                 QStringLiteral("Xlsx error: the spreadsheet tool ended with status 1"));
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
        // Two parts that are each below any limit of one part.
        const auto zip = [&](const QString &name, const QString &entry, const QByteArray &data,
                             qint64 spaces) {
            QuaZip archive(path(name));
            archive.open(QuaZip::mdCreate);
            for (const char *part : {"[Content_Types].xml", "xl/workbook.xml"}) {
                QuaZipFile file(&archive);
                file.open(QIODevice::WriteOnly, QuaZipNewInfo(QLatin1String(part)));
                file.write(entry == QLatin1String(part) ? data : QByteArray("<Types/>"));
                for (qint64 i = 0; i < spaces; i += 1 << 20)
                    file.write(QByteArray(1 << 20, ' '));
            }
        };
        write("instr.txt", "/cell:A1,1,x\n");
        zip("bomb.xlsx", "xl/workbook.xml", "<workbook>", 129LL << 20);
        QVERIFY(tool({"--source", "bomb.xlsx", "--output", "o.xlsx", "--code", "instr.txt"})
                    .startsWith("Xlsx error: bomb.xlsx unpacks to more"));
        zip("entities.xlsx", "xl/workbook.xml",
            "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
            "<workbook>&b;</workbook>",
            0);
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

    // Workbooks with a part the tool cannot take, edited in place or read:
    // it fails naming the part, and the workbook stays as it was. Where
    // the workbook only lacks a part it can do without, nothing is made up
    // for it.
    void hostileWorkbooks_data()
    {
        QTest::addColumn<Parts>("changed"); // parts replaced or added
        QTest::addColumn<bool>("edit");     // else read
        QTest::addColumn<QString>("error"); // "" for none
        const auto worksheet = [](const QByteArray &prolog, const QByteArray &content) {
            return prolog +
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships\">" +
                   content + "</worksheet>";
        };
        const auto rels = [](const QByteArray &type, const QByteArray &target,
                             const QByteArray &more = QByteArray()) {
            return "<Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" "
                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
                   type + "\" Target=\"" + target + "\"/>" + more + "</Relationships>";
        };
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        const QString sheetRels = QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels");
        const QString workbookRels = QStringLiteral("xl/_rels/workbook.xml.rels");
        const QByteArray entity = "<!DOCTYPE x [<!ENTITY e \"entity\">]>";
        const QByteArray ampersand = worksheet(
            "", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\">"
                "<is><t>A & B</t></is></c></row></sheetData>");
        const auto utf16 = [&](const QByteArray &prolog, const QByteArray &text) {
            const QString xml = QString::fromUtf8(
                worksheet("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + prolog,
                          "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
                              "</t></is></c></row></sheetData>"));
            return "\xff\xfe" +
                   QByteArray(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        };
        const QByteArray drawing = worksheet("", "<sheetData/><drawing r:id=\"rId1\"/>");
        const QString notXml = QStringLiteral("xl/worksheets/sheet1.xml is not well-formed XML");
        const QString doctype = QStringLiteral("declares a document type");

        QTest::newRow("ampersand, edited") << Parts{{sheet, ampersand}} << true << notXml;
        // Parsed to be edited, a sheet costs fifty times its size.
        const QByteArray large = worksheet("", "<sheetData/>" + QByteArray(32 << 20, ' '));
        QTest::newRow("too large to edit")
            << Parts{{sheet, large}} << true
            << QString(sheet + " is too large to edit: the parts edited together may hold at "
                               "most 32 MiB of XML");
        QTest::newRow("ampersand, read") << Parts{{sheet, ampersand}} << false << notXml;
        QTest::newRow("document type, edited")
            << Parts{{sheet, worksheet("<!DOCTYPE worksheet>", "<sheetData/>")}} << true
            << QString(sheet + ' ' + doctype);
        QTest::newRow("UTF-16 entities, edited")
            << Parts{{sheet, utf16(entity, "&e;")}} << true << doctype;
        QTest::newRow("UTF-16 entities, read")
            << Parts{{sheet, utf16(entity, "&e;")}} << false << doctype;
        QTest::newRow("entities in the shared strings, read")
            << Parts{{workbookRels,
                      rels("worksheet", "worksheets/sheet1.xml",
                           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/sharedStrings\" "
                           "Target=\"sharedStrings.xml\"/>")},
                     {QStringLiteral("xl/sharedStrings.xml"),
                      entity + "<sst><si><t>&e;</t></si></sst>"},
                     {sheet, worksheet("", "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v>"
                                           "</c></row></sheetData>")}}
            << false << QStringLiteral("xl/sharedStrings.xml declares a document type");
        QTest::newRow("sheet above the package, read")
            << Parts{{workbookRels, rels("worksheet", "../../../sheet1.xml")}} << false
            << QStringLiteral("../../../sheet1.xml");
        QTest::newRow("drawing above the package, edited")
            << Parts{{sheet, drawing}, {sheetRels, rels("drawing", "../../../../drawing1.xml")}}
            << true << QStringLiteral("../../../../drawing1.xml");
        QTest::newRow("drawing without relationships, edited")
            << Parts{{sheet, drawing}} << true << QString();
        QTest::newRow("UTF-16, edited")
            << Parts{{sheet, utf16("", "\xc3\xbcn\xc3\xaf")}} << true << QString();
    }
    void hostileWorkbooks()
    {
        QFETCH(Parts, changed);
        QFETCH(bool, edit);
        QFETCH(QString, error);
        makeBase("base.xlsx");
        Parts hostile = parts(path("base.xlsx"));
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            hostile.insert(it.key(), it.value());
        pack(path("hostile.xlsx"), hostile);
        const QByteArray before = contents(path("hostile.xlsx"));
        write("edit.txt", "/addRows:1,1\n/cell:C3,1,x\n");
        int exitCode = 0;
        const QString out =
            edit ? tool({"--source", "hostile.xlsx", "--output", "hostile.xlsx", "--code",
                         "edit.txt"},
                        &exitCode)
                 : tool({"--source", "hostile.xlsx", "--get-cells", "A1:C3"}, &exitCode);
        if (error.isEmpty()) {
            QCOMPARE(out, QString());
            QCOMPARE(parts(path("hostile.xlsx")).keys(), hostile.keys());
            QCOMPARE(tool({"--source", "hostile.xlsx", "--get-cells", "C3"}), QStringLiteral("x"));
            return;
        }
        QVERIFY2(out.startsWith("Xlsx error: ") && out.contains(error), qPrintable(out));
        QCOMPARE(exitCode, 1);
        QCOMPARE(contents(path("hostile.xlsx")), before);
    }

    // A save that finds the disk full fails, and leaves the workbook as it
    // was with nothing half written beside it.
    void fullDisk()
    {
        const QString disk = path("disk");
        const SmallDisk small(disk, 256);
        if (!small.whyNot().isEmpty())
            QSKIP(qPrintable(small.whyNot()));
        const QString workbook = disk + QStringLiteral("/full.xlsx");
        makeBase(workbook);
        const QByteArray before = contents(workbook);
        QVERIFY(small.fill());

        write("edit.txt", "/cell:C3,1,x\n");
        int exitCode = 0;
        const QString out =
            tool({"--source", workbook, "--output", workbook, "--code", "edit.txt"}, &exitCode);
        QVERIFY2(out.startsWith("Xlsx error: cannot write"), qPrintable(out));
        QCOMPARE(exitCode, 1);
        QCOMPARE(contents(workbook), before);
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"filler", "full.xlsx"}));
    }

    // R sessions saving at the same time each save their own instructions.
    void concurrentSessions()
    {
        const int saves = 60;
        const QStringList values{"first", "second"};
        QProcess sessions[2];
        for (int s = 0; s < 2; ++s)
            startR(&sessions[s],
                   QStringLiteral("for (i in 1:%1) { xlsx.open(''); xlsx.setCell('A1', '%2')\n"
                                  "xlsx.saveAs(sprintf('%2-%d.xlsx', i)) }\ncat('saved')")
                       .arg(saves)
                       .arg(values.at(s)),
                   values.at(s) + QStringLiteral(".R"));
        QStringList swapped;
        for (int s = 0; s < 2; ++s) {
            QCOMPARE(output(&sessions[s]), QStringLiteral("saved"));
            for (int i = 1; i <= saves; ++i) {
                const QString name = QStringLiteral("%1-%2.xlsx").arg(values.at(s)).arg(i);
                if (!part(path(name), "xl/worksheets/sheet1.xml")
                         .contains("<t>" + values.at(s).toUtf8() + "</t>"))
                    swapped << name;
            }
        }
        QVERIFY2(swapped.isEmpty(), qPrintable(swapped.join(' ')));
    }
};

ORVO_TEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"

/*
 * Tests option parsing by calling the parser directly, and everything else by running the texify
 * program on small documents and looking at its exit code, its output and the files it leaves. All
 * tests share one temporary folder, which is also the working directory of each run, so documents
 * need names of their own. Tests that stop a compilation also wait until processesNaming finds
 * nothing more for that folder. Real runs need pdflatex, and reading a PDF needs pdftotext.
 */
#include "ProcessesNaming.h"
#include "TestSupport.h"
#include "TexifyOptions.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// ORVO's texify: its command line, and real compilations with TeX Live.
class TestTexify : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The result of one run, with texify's own messages and those of LaTeX in a single text.
    struct Run
    {
        // -1 when the program crashed or was ended by a signal.
        int exitCode;
        QString output;
    };
    // Waits for the end of the run, so it does not suit a test that has to act in the meantime;
    // endedBySignal starts its own process.
    Run texify(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        // Lets the tests name documents without a path and puts the PDF and auxiliary files into
        // the temporary folder.
        process.setWorkingDirectory(m_dir.path());
        // The tests search for LaTeX's errors and for texify's messages alike, so they need not
        // know which stream carries which.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TEXIFY), arguments);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }
    // Creates missing subfolders, as for styles/dsfont.sty. WriteOnly alone empties an existing
    // file, so each row of a table can write the same name again.
    void write(const QString &name, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).absolutePath());
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The "-" makes pdftotext print to standard output instead of writing a text file.
    QString pdfText(const QString &name)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {m_dir.filePath(name), QStringLiteral("-")});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    // A row with an error leaves the last three columns unused, since commandLines returns before
    // comparing them.
    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("texInputs");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("megabytes");
        // Without limits on the command line, 300 seconds and 500 megabytes apply. In the search
        // path the document's folder comes first and the fallback last; the empty element between
        // the two colons stands for TeX's default path.
        QTest::newRow("direct") << QStringList{"--batch", "--pdf", "report2-a.tex"} << ""
                                << ".::/fallback" << 300 << 500;
        // The folder given with -I goes between the document's folder and the default path, which
        // lets a user's own packages win over the fallback.
        QTest::newRow("network share")
            << QStringList{"--batch", "--clean", "--pdf", "-I", "C:/p f", "C:/p f/N.tex"} << ""
            << ".:C:/p f::/fallback" << 300 << 500;
        // An explicit 0 must be kept and not be replaced by the default of 500.
        QTest::newRow("limits") << QStringList{"--timeout", "20", "--max-output", "0", "a.tex"}
                                << ""
                                << ".::/fallback" << 20 << 0;
        // The value is refused as a whole; reading the leading 2 and dropping the rest would hide
        // the typing error.
        QTest::newRow("time-out not a number")
            << QStringList{"--timeout", "2s", "a.tex"} << "--timeout needs a whole number"
            << "" << 0 << 0;
        // Options may also follow the file name, and the value "-1" is taken as the limit, not as
        // an unknown option.
        QTest::newRow("negative output limit")
            << QStringList{"a.tex", "--max-output", "-1"} << "--max-output needs a whole number"
            << "" << 0 << 0;
        QTest::newRow("time-out without value")
            << QStringList{"a.tex", "--timeout"} << "--timeout needs a whole number"
            << "" << 0 << 0;
        QTest::newRow("no file") << QStringList{"--pdf"} << "no file given"
                                 << "" << 0 << 0;
        QTest::newRow("-I without folder") << QStringList{"a.tex", "-I"} << "-I needs a folder"
                                           << "" << 0 << 0;
        // An option that is not known is an error and is not passed on to LaTeX.
        QTest::newRow("unknown option")
            << QStringList{"--shell-escape", "a.tex"} << "unknown option --shell-escape"
            << "" << 0 << 0;
        QTest::newRow("two files") << QStringList{"a.tex", "b.tex"} << "one file at a time"
                                   << "" << 0 << 0;
    }
    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(QString, texInputs);
        QFETCH(int, seconds);
        QFETCH(int, megabytes);
        const TexifyOptions options = TexifyOptions::parse(arguments);
        QCOMPARE(options.error, error);
        // After a parse error the other fields have no expected value.
        if (!error.isEmpty())
            return;
        // The list separator is passed in, so the expected text is the same on each platform.
        QCOMPARE(options.texInputs(QString(), "/fallback", QLatin1Char(':')), texInputs);
        QCOMPARE(options.timeoutSeconds, seconds);
        QCOMPARE(options.maxOutputMegabytes, megabytes);
    }

    // Contents and references are settled; the stand-ins for dsfont and
    // slashbox work; the output is cleaned on request.
    void compilesUntilSettled()
    {
        // The contents and the reference need more than one pass: the first writes headings and
        // labels to the auxiliary files, and a later one reads them back.
        write("doc.tex", R"(\documentclass{article}
\usepackage[T1]{fontenc}
\usepackage{dsfont}
\usepackage{slashbox}
\usepackage{hyperref}
\begin{document}
\tableofcontents
\section{Settled heading}
See equation~\ref{eq:one} and $\mathds{1}$, $\mathds{R}$.
\begin{equation}a=b\label{eq:one}\end{equation}
\begin{tabular}{|l|c|}\hline\backslashbox{R}{C} & x\\\hline\end{tabular}
\end{document}
)");
        const Run run = texify({"--batch", "--pdf", "--clean", "doc.tex"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        const QString text = pdfText("doc.pdf");
        // The number shows that the heading was typeset as a section, and the text that the PDF
        // can be searched.
        QVERIFY2(text.contains("1 Settled heading"), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression("See equation\\s+1")), qPrintable(text));
        QVERIFY(!text.contains("??"));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("doc.aux")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("doc.log")));
    }

    // A package of the document's own folders wins over ORVO's stand-in.
    void ownPackagesWin()
    {
        write("styles/dsfont.sty", "\\ProvidesPackage{dsfont}\\typeout{THE OWN DSFONT}"
                                   "\\newcommand{\\mathds}[1]{#1}\n");
        write("own.tex", "\\documentclass{article}\\usepackage{dsfont}\\begin{document}"
                         "$\\mathds{R}$\\end{document}\n");
        const Run run = texify({"--batch", "--pdf", "-I", m_dir.filePath("styles"), "own.tex"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.contains("THE OWN DSFONT"));
    }

    // LaTeX's own messages, a failure exit, and no PDF; no shell commands.
    void failures()
    {
        write("bad.tex",
              "\\documentclass{article}\\begin{document}\\nosuchcommand\\end{document}\n");
        // The run has to end with a failure by itself; a LaTeX waiting for an answer at the error
        // would hang until the time-out.
        const Run bad = texify({"--batch", "--pdf", "bad.tex"});
        QVERIFY(bad.exitCode != 0);
        QVERIFY2(bad.output.contains("Undefined control sequence"), qPrintable(bad.output));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("bad.pdf")));

        // \write18 asks TeX to run a shell command. With that disabled the document still
        // compiles, so the exit code is 0 and the absent file is the proof.
        write("escape.tex", "\\documentclass{article}\\begin{document}"
                            "\\immediate\\write18{touch escaped}x\\end{document}\n");
        QCOMPARE(texify({"--batch", "--pdf", "escape.tex"}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_dir.filePath("escaped")));

        // A document that cannot be compiled gives 1, while a wrong command line gives 2 and the
        // usage text.
        QCOMPARE(texify({"--batch", "--pdf", "missing.tex"}).exitCode, 1);
        const Run usage = texify({"--frobnicate"});
        QCOMPARE(usage.exitCode, 2);
        QVERIFY2(usage.output.contains("--timeout SECONDS") &&
                     usage.output.contains("--max-output MB"),
                 qPrintable(usage.output));
    }

    // A 1-bit palette image, whose rows pdfTeX pads with bits it never sets,
    // gives the same PDF bytes in every run of a reproducible build.
    void sameBytesEveryRun()
    {
        // Rows of 37 pixels end inside a byte.
        QImage image(37, 20, QImage::Format_Mono);
        // Each row takes four full bytes and 5 bits of a fifth, which leaves 3 bits of padding,
        // the ones this test is about.
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, (x + y) % 3 == 0);
        QVERIFY(image.save(m_dir.filePath("mono.png"), "PNG"));
        QFile png(m_dir.filePath("mono.png"));
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The PNG signature takes 8 bytes and the chunk length 4, so the chunk type starts at 12
        // and its data at 16. Width and height fill 16 to 23, which puts the bit depth at 24 and
        // the colour type at 25.
        const QByteArray header = png.read(26);
        // IHDR: bit depth 1, colour type 3 (palette).
        QCOMPARE(header.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(int(header.at(24)), 1);
        QCOMPARE(int(header.at(25)), 3);

        write("mono.tex", "\\documentclass{article}\\usepackage{graphicx}\\begin{document}"
                          "\\includegraphics{mono.png}\\end{document}\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Fixes the dates in the PDF, which would otherwise differ between runs; the second
        // variable makes TeX's own date commands follow it.
        environment.insert("SOURCE_DATE_EPOCH", "1700000000");
        environment.insert("FORCE_SOURCE_DATE", "1");
        // With this variable glibc fills new memory with a set byte. The unset padding bits would
        // then be equal in each run, and the test could not notice them.
        environment.remove("MALLOC_PERTURB_");
        QByteArrayList pdfs;
        // Each run overwrites the same PDF, so its bytes are read before the next one starts. The
        // first is compared with itself, the other two with the first.
        for (int run = 1; run <= 3; ++run) {
            const Run made = texify({"--batch", "--pdf", "mono.tex"}, environment);
            QVERIFY2(made.exitCode == 0, qPrintable(made.output));
            QFile pdf(m_dir.filePath("mono.pdf"));
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            pdfs << pdf.readAll();
            QVERIFY2(pdfs.last() == pdfs.first(), qPrintable(QString("run %1 differs").arg(run)));
        }
        // Three empty files would be equal as well.
        QVERIFY(pdfs.first().startsWith("%PDF"));
    }

    // A pass that runs away is ended, with all it started, and texify says
    // why: one that never ends, one that writes for ever into one file, one
    // that writes file after file (each under the limit).
    void runaways_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("limits");
        QTest::addColumn<QString>("message");
        // Defines \zl, which writes one line of 1000 characters to the stream \zf. \immediate
        // writes at once instead of waiting for a page that never comes.
        const QByteArray line = "\\def\\zl{\\immediate\\write\\zf{" + QByteArray(1000, 'x') + "}}";
        // The macro expands to itself for ever without using more memory, so TeX does not stop by
        // itself and the time limit has to act.
        QTest::newRow("loop") << QByteArray("\\def\\za{\\za}\\za\n")
                              << QStringList{"--timeout", "2"}
                              << "pdflatex took longer than 2 s on runaway.tex (pass 1)";
        // The time limit of 60 seconds is far off, so that the size limit is the one that ends the
        // run.
        QTest::newRow("one file")
            << line + "\\newwrite\\zf\\immediate\\openout\\zf=flood.txt\\def\\za{\\zl\\za}\\za\n"
            << QStringList{"--timeout", "60", "--max-output", "1"}
            << "pdflatex wrote more than 1 MB on runaway.tex (pass 1)";
        // \zt writes ten lines and each file gets ten \zt, about 100 kB. No file comes near 1 MB,
        // but some ten of them together pass it, so the limit must count the sum.
        QTest::newRow("many files")
            << line +
                   "\\def\\zt{\\zl\\zl\\zl\\zl\\zl\\zl\\zl\\zl\\zl\\zl}\\newwrite\\zf\\newcount\\zn"
                   "\\def\\za{\\advance\\zn1 \\immediate\\openout\\zf=part\\the\\zn.txt "
                   "\\zt\\zt\\zt\\zt\\zt\\zt\\zt\\zt\\zt\\zt\\immediate\\closeout\\zf\\za}\\za\n"
            << QStringList{"--timeout", "60", "--max-output", "1"}
            << "pdflatex wrote more than 1 MB on runaway.tex (pass 1)";
    }
    void runaways()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, limits);
        QFETCH(QString, message);
        write("runaway.tex", text);
        const Run run = texify(limits + QStringList{"--batch", "--pdf", "runaway.tex"});
        QCOMPARE(run.exitCode, 1);
        // Shows just the end of the output on failure, as a runaway can print a lot.
        QVERIFY2(run.output.contains("texify: " + message), qPrintable(run.output.right(2000)));
        // Polls instead of checking once, because an ended process may take a moment to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(m_dir.path()).isEmpty(), 10000);
    }

    // Stopped by a signal, texify ends pdflatex first; killed, it takes
    // pdflatex with it.
    void endedBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGKILL") << SIGKILL;
    }
    void endedBySignal()
    {
        QFETCH(int, signal);
        write("endless.tex", "\\def\\a{\\a}\\a\n");
        // Started by hand because the signal must arrive while the compilation is still running.
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TEXIFY), {"--batch", "--pdf", "endless.tex"});
        // Holds the signal back until a process for the folder shows up; sent earlier, it could
        // arrive before there is anything to end.
        QTRY_VERIFY_WITH_TIMEOUT(!processesNaming(m_dir.path()).isEmpty(), 30000);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30000));
        // SIGKILL cannot be caught, so in that row texify has no chance to print a message or
        // choose its exit code.
        if (signal != SIGKILL) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            // The shell's convention for a program ended by a signal: 143 for SIGTERM (15) and 130
            // for SIGINT (2).
            QCOMPARE(process.exitCode(), 128 + signal);
            QVERIFY(process.readAll().contains("texify: stopped by signal"));
        }
        // Applies to SIGKILL too, where texify cannot clean up and pdflatex must still not outlive
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(m_dir.path()).isEmpty(), 10000);
    }
};

ORVO_TEST_MAIN(TestTexify)
#include "tst_texify.moc"

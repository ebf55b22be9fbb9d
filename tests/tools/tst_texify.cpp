#include "TestSupport.h"
#include "TexifyOptions.h"

#include <QProcess>
#include <QTemporaryDir>

// ORVO's texify: its command line, and real compilations with TeX Live.
class TestTexify : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Run
    {
        int exitCode;
        QString output;
    };
    Run texify(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(TEXIFY), arguments);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAll())};
    }
    void write(const QString &name, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).absolutePath());
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString pdfText(const QString &name)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {m_dir.filePath(name), QStringLiteral("-")});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("texInputs");
        QTest::newRow("direct") << QStringList{"--batch", "--pdf", "report2-a.tex"} << ""
                                << ".::/fallback";
        QTest::newRow("network share")
            << QStringList{"--batch", "--clean", "--pdf", "-I", "C:/p f", "C:/p f/N.tex"} << ""
            << ".:C:/p f::/fallback";
        QTest::newRow("no file") << QStringList{"--pdf"} << "no file given"
                                 << "";
        QTest::newRow("-I without folder") << QStringList{"a.tex", "-I"} << "-I needs a folder"
                                           << "";
        QTest::newRow("unknown option")
            << QStringList{"--shell-escape", "a.tex"} << "unknown option --shell-escape"
            << "";
        QTest::newRow("two files") << QStringList{"a.tex", "b.tex"} << "one file at a time"
                                   << "";
    }
    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(QString, texInputs);
        const TexifyOptions options = TexifyOptions::parse(arguments);
        QCOMPARE(options.error, error);
        if (error.isEmpty())
            QCOMPARE(options.texInputs(QString(), "/fallback", QLatin1Char(':')), texInputs);
    }

    // Contents and references are settled; the stand-ins for dsfont and
    // slashbox work; the output is cleaned on request.
    void compilesUntilSettled()
    {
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
        const Run bad = texify({"--batch", "--pdf", "bad.tex"});
        QVERIFY(bad.exitCode != 0);
        QVERIFY2(bad.output.contains("Undefined control sequence"), qPrintable(bad.output));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("bad.pdf")));

        write("escape.tex", "\\documentclass{article}\\begin{document}"
                            "\\immediate\\write18{touch escaped}x\\end{document}\n");
        QCOMPARE(texify({"--batch", "--pdf", "escape.tex"}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(m_dir.filePath("escaped")));

        QCOMPARE(texify({"--batch", "--pdf", "missing.tex"}).exitCode, 1);
        QCOMPARE(texify({"--frobnicate"}).exitCode, 2);
    }
};

ORVO_TEST_MAIN(TestTexify)
#include "tst_texify.moc"

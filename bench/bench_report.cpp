// Times a report step of 300 elements with the real R and TeX Live, from
// its start to the PDF at its output path, against pdflatex alone running
// the same number of passes over the final LaTeX text, and against pandoc
// making the Word and the HTML file of the same text.
//   bench_report <R executable> <texify>

#include "PackageWriter.h"
#include "PandocRun.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "Resources.h"
#include "SequenceReport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <functional>

namespace {
void waitFor(const std::function<bool()> &done)
{
    // Sleeps until events arrive, then asks again. Without a time limit, it returns only once the
    // condition holds.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QJsonObject element(const char *type, const QJsonObject &data)
{
    return {{"type", QLatin1String(type)}, {"data", data}};
}

// 40 tables, 40 images, 60 equations, 80 texts from R, 40 titles and 40
// texts.
QByteArray definition()
{
    QJsonArray elements;
    // Each round adds six elements, so 40 rounds make 240, and the 60 equations below bring the
    // total to 300.
    for (int i = 0; i < 40; ++i) {
        elements.append(element(
            "title", {{"title", QStringLiteral("Part %1").arg(i)}, {"titleStyle", "section"}}));
        elements.append(element("text", {{"text", "Plain text with \\emph{some} markup."}}));
        // The table is R code too: twelve random numbers in four rows, a to d, and three columns,
        // A to C. R has to evaluate it while the step runs.
        elements.append(element(
            "table",
            {{"tableVariable", QStringLiteral("matrix(round(rnorm(12), 3), 4, "
                                              "dimnames = list(letters[1:4], LETTERS[1:3]))")},
             {"tableFirstCell", "x"},
             {"caption", QStringLiteral("Table %1").arg(i)}}));
        // The path is an R expression as well; it ends in the box.png that main() puts into the
        // package.
        elements.append(element("image", {{"imagePath", "file.path(orvo.programPath, 'box.png')"},
                                          {"imagePathR", true},
                                          {"imageScale", 0.5}}));
        for (int j = 0; j < 2; ++j)
            elements.append(element("text", {{"textType", "R"},
                                             {"text", "sprintf('Mean %.4f of %d draws.', "
                                                      "mean(rnorm(100)), 100L)"}}));
    }
    for (int i = 0; i < 60; ++i)
        elements.append(element("equation", {{"equation", "\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}"},
                                             {"equationNumbered", "numbered"}}));
    return QJsonDocument(QJsonObject{{"filename", "bench.pdf"}, {"elements", elements}})
        .toJson(QJsonDocument::Compact);
}

QByteArray png()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into the byte array, which therefore has to be declared before it
    // and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

int main(int argc, char *argv[])
{
    // Declared first so that it is removed last, after R, the viewer and the runner that work with
    // files inside it.
    QTemporaryDir dir;
    // Settings of its own, not the user's.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    // The two names decide which settings file QSettings opens, so they are set before the first
    // use below.
    QCoreApplication::setOrganizationName(QStringLiteral("Kelgard"));
    QCoreApplication::setApplicationName(QStringLiteral("ORVO"));
    Resources::init();
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_report <R executable> <texify>\n";
        return 2;
    }
    // Stored as an absolute path, so that it still holds for a process started in another working
    // directory.
    QSettings().setValue(QStringLiteral("latexpath"),
                         QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());

    const QString package = dir.filePath(QStringLiteral("report.kel"));
    PackageWriter::write(
        package,
        {{"manifest.json", R"({"name": "Bench", "start": "main.pseq"})"},
         {"main.pseq", R"({"start": "s", "steps": [{"id": "s", "type": "start", "nextStep": "r"},
                           {"id": "r", "name": "Report", "type": "report", "nextStep": "e",
                            "data": {"file": "bench.prep"}}, {"id": "e", "type": "end"}]})"},
         {"bench.prep", definition()},
         {"box.png", png()}});

    RManager r;
    r.setRPath(QString::fromLocal8Bit(argv[1]));
    r.setOutputFolder(dir.filePath(QStringLiteral("output")));
    QDir().mkpath(r.outputFolder());
    ProgramViewer viewer;
    viewer.show();
    ProgramManager runner(&r, &viewer);
    ProgramViewer::installViews(runner);
    SequenceReport::install(runner);
    r.start();
    // Waiting here keeps R's own start out of the first run's step time.
    waitFor([&] { return r.isReady(); });

    QTextStream out(stdout);
    QVector<double> steps, alones, ratios;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        // The step starts as the program opens, then waits for R.
        runner.open(package);
        // Started after open returns, so what open itself does before returning is not part of the
        // step's figure.
        timer.start();
        double compiling = 0;
        waitFor([&] {
            auto *report = viewer.findChild<SequenceReport *>();
            // Zero also means "not seen yet", so only the first sighting is kept. The text is
            // checked between events, which makes this the moment it was noticed; it stays 0 if
            // the text has changed again by the next check.
            if (report && compiling == 0 &&
                report->statusText() == QLatin1String("Creating report..."))
                compiling = timer.nsecsElapsed() / 1e6;
            return report && report->continueButton()->isVisible();
        });
        const double step = timer.nsecsElapsed() / 1e6;
        auto *report = viewer.findChild<SequenceReport *>();
        // The visible button only ends the wait; whether there is a report is told by the status
        // text. On failure the last 3000 characters of the details are printed, as LaTeX errors
        // tend to stand near the end.
        if (report->statusText() != QLatin1String("Report finished!")) {
            out << "the report failed: " << report->statusText() << "\n"
                << report->details()->toPlainText().right(3000) << "\n";
            return 1;
        }
        // pdfTeX prints this banner once each time it starts, so three banners in the details mean
        // three passes, and pdflatex is run three times below.
        const int passes = report->details()->toPlainText().count(QStringLiteral("This is pdfTeX"));

        // pdflatex alone, as many passes, over a copy of the final text.
        const QString alone = dir.filePath(QStringLiteral("alone%1").arg(run));
        QDir().mkpath(alone);
        QFile::copy(runner.programFolder() + QStringLiteral("/report2-bench.tex"),
                    alone + QStringLiteral("/report2-bench.tex"));
        QFile::copy(runner.programFolder() + QStringLiteral("/box.png"),
                    alone + QStringLiteral("/box.png"));
        timer.start();
        // With ORVO's stand-ins on the search path, as texify has it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEXINPUTS"),
                           QStringLiteral(".::") +
                               QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath() +
                               QStringLiteral("/orvo-tex"));
        // The passes run one after the other because each reads the auxiliary files the one before
        // has written.
        for (int pass = 0; pass < passes; ++pass) {
            QProcess latex;
            latex.setProcessEnvironment(environment);
            latex.setWorkingDirectory(alone);
            // In nonstop mode LaTeX goes on after an error and does not wait for input that nobody
            // would give.
            latex.start(QStringLiteral("pdflatex"), {QStringLiteral("-interaction=nonstopmode"),
                                                     QStringLiteral("report2-bench.tex")});
            // -1 waits without limit; the default of 30 seconds could cut a long pass short.
            latex.waitForFinished(-1);
        }
        const double latexAlone = timer.nsecsElapsed() / 1e6;
        timer.start();
        // Runs in the folder where the passes above have left their auxiliary files, so this is
        // not the time of a first compilation.
        QProcess texify;
        texify.setWorkingDirectory(alone);
        texify.start(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(),
                     {QStringLiteral("--batch"), QStringLiteral("--pdf"),
                      QStringLiteral("report2-bench.tex")});
        texify.waitForFinished(-1);
        const double texifyAlone = timer.nsecsElapsed() / 1e6;
        // Word and HTML beside the PDF (the first run also asks pandoc its
        // version).
        double made[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const QString format = i == 0 ? QStringLiteral("docx") : QStringLiteral("html");
            // A new object for each format. The callback writes to variables of this round, so the
            // round must not end before the callback has been called.
            PandocRun pandoc;
            bool over = false;
            QStringList problems;
            timer.start();
            pandoc.start(runner.programFolder() + QStringLiteral("/report2-bench.tex"),
                         {runner.programFolder()}, QStringLiteral("report2-bench"), true,
                         QStringLiteral("english"),
                         {{format, alone + QStringLiteral("/bench.") + format}},
                         [&](const PandocRun::Result &result) {
                             problems = result.problems;
                             // Set after the problems are stored, as this is what ends the wait
                             // below.
                             over = true;
                         });
            waitFor([&] { return over; });
            made[i] = timer.nsecsElapsed() / 1e6;
            if (!problems.isEmpty()) {
                out << problems.join(QLatin1Char('\n')) << "\n";
                return 1;
            }
        }
        out << QString::asprintf("run %d: report step %.0f ms (compiling from %.0f ms), "
                                 "pdflatex alone %.0f ms (%d passes), texify alone %.0f ms, "
                                 "ratio %.3f; pandoc docx %.0f ms, html %.0f ms\n",
                                 run + 1, step, compiling, latexAlone, passes, texifyAlone,
                                 step / latexAlone, made[0], made[1]);
        // Shows each run's line at once, since a run takes long.
        out.flush();
        steps << step;
        alones << latexAlone;
        ratios << step / latexAlone;
        // Closed only here, because the copies and pandoc above still read from the program's
        // folder.
        runner.close();
    }
    const auto median = [](QVector<double> values) {
        std::sort(values.begin(), values.end());
        // Three runs give index 1, the middle value. The ratio printed below is the median of the
        // runs' own ratios and may differ from the quotient of the two medians beside it.
        return values.at(values.size() / 2);
    };
    out << QString::asprintf("report of 300 elements: ORVO %.0f ms, anchor (pdflatex's passes "
                             "alone) %.0f ms, ratio %.2f\n",
                             median(steps), median(alones), median(ratios));
    r.stop();
    return 0;
}

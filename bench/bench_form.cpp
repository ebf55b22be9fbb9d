// Times a form step with the real R, at several widget counts: from opening
// the program to the form being ready (over the same program with an empty
// form), and from Submit to the next step; next to R's own time for the code
// the form sent, run again as one statement. The form's own time is what is
// left of opening once the empty form and R's time are taken away; every
// figure is the median over runs of one run's pair (an empty form opened
// just before, R's time for that run's code).
//   bench_form <R executable> [widget counts...]   (default 50 500 5000)

#include "PackageWriter.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "Resources.h"
#include "SequenceGui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {
// Keeps the last code written under each console label.
class RecordingR : public RManager
{
public:
    // A later statement under the same label replaces the earlier one, so run() clears this before
    // it opens a program.
    QHash<QString, QString> code;
    qint64 execute(const QString &statement, const QString &label) override
    {
        code.insert(label, statement);
        return RManager::execute(statement, label);
    }
};

void waitFor(const std::function<bool()> &done)
{
    // Sleeps until an event arrives and then asks again, so waiting uses no CPU of its own. There
    // is no time limit: the condition has to be one that an event brings about.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// All kinds in turn; every third widget has an initial value from R and a
// condition.
QByteArray formFile(int count)
{
    const QStringList kinds{"text",   "textarea", "numeric",  "float",      "doublenumeric",
                            "slider", "checkbox", "combobox", "radio",      "select",
                            "date",   "file",     "label",    "doublefloat"};
    const QHash<QString, QString> fromR{
        {"text", "'from R'"}, {"textarea", "'from R'"}, {"numeric", "3"},
        {"float", "2.5"},     {"doublenumeric", "1"},   {"slider", "5"},
        {"checkbox", "TRUE"}, {"combobox", "'b'"},      {"radio", "'b'"},
        {"select", "'a,b'"},  {"file", "'/tmp'"},       {"doublefloat", "0.5"}};
    const QJsonArray choices{QJsonObject{{"value", "a"}, {"text", "A"}},
                             QJsonObject{{"value", "b"}, {"text", "B"}},
                             QJsonObject{{"value", "c"}, {"text", "C"}}};
    QJsonArray widgets;
    for (int i = 0; i < count; ++i) {
        // The 14 kinds repeat, so widget 14 is a text field again, like widget 0.
        const QString kind = kinds.at(i % kinds.size());
        const QString id = QStringLiteral("w%1").arg(i);
        QJsonObject data{{"label", id}, {"value", "1"}, {"max", 100}};
        if (kind == "combobox" || kind == "radio" || kind == "select")
            data.insert("choices", choices);
        // The kinds date and label have no R value and stay plain even on a multiple of three.
        // Widget 3, a float, gets 2.5 from R and the condition !is.null(w3); widget 12, a label,
        // keeps the fixed value 1.
        if (i % 3 == 0 && fromR.contains(kind)) {
            data.insert("isR", true);
            // Replaces the fixed value set above. The new one is R code, which is why the strings
            // in fromR carry quotes of their own.
            data.insert("value", fromR.value(kind));
            data.insert("condition", QStringLiteral("!is.null(%1)").arg(id));
        }
        widgets.append(QJsonObject{{"id", id}, {"type", kind}, {"data", data}});
    }
    return QJsonDocument(QJsonObject{{"widgets", widgets}}).toJson(QJsonDocument::Compact);
}

QString package(const QTemporaryDir &dir, int count)
{
    const QByteArray sequence =
        R"({"start": "s", "steps": [{"id": "s", "type": "start", "nextStep": "f"},
            {"id": "f", "name": "Form", "type": "gui", "nextStep": "e", "data": {"file": "f.pgui"}},
            {"id": "e", "type": "end"}]})";
    const QString path = dir.filePath(QStringLiteral("form%1.kel").arg(count));
    PackageWriter::write(path, {{"manifest.json", R"({"name": "Bench", "start": "main.pseq"})"},
                                {"main.pseq", sequence},
                                {"f.pgui", formFile(count)}});
    return path;
}

struct Figures
{
    double ready = 0, submit = 0, rCapture = 0, rSubmit = 0;
};

double milliseconds(const QElapsedTimer &timer)
{
    // Taken from nanoseconds to keep fractions, since whole milliseconds would be too coarse for
    // the ratios of small forms.
    return timer.nsecsElapsed() / 1e6;
}

// R's own time for one statement, from writing it to its end.
double rTime(RecordingR &r, const QString &code)
{
    // No code recorded under a label counts as no time, and R is not asked at all.
    if (code.isEmpty())
        return 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 id = r.execute(code, QStringLiteral("[bench]"));
    bool ended = false;
    // The id is known only after execute returns, so the handler is connected here. It ignores the
    // ends of other statements, and once set, the flag stays set.
    const auto connection = QObject::connect(
        &r, &IRSession::statementFinished,
        [&](qint64 done, IRSession::StatementEnd) { ended = ended || done == id; });
    waitFor([&] { return ended; });
    // The handler refers to local variables, so it must not outlive this call.
    QObject::disconnect(connection);
    return milliseconds(timer);
}

Figures run(RecordingR &r, ProgramViewer &viewer, ProgramManager &runner, const QString &path)
{
    Figures figures;
    // Code left from the run before would otherwise be timed again if this form sends nothing
    // under the same label.
    r.code.clear();
    QElapsedTimer timer;
    timer.start();
    runner.open(path);
    // The form is looked up on each check because it need not exist yet when open returns; until
    // then the condition is simply false.
    waitFor([&] {
        auto *form = viewer.findChild<SequenceGui *>();
        return form && form->state() == SequenceGui::Ready;
    });
    figures.ready = milliseconds(timer);
    auto *form = viewer.findChild<SequenceGui *>();
    timer.start();
    form->submitButton()->click();
    waitFor([&] { return viewer.currentPage()->objectName() == QLatin1String("SequenceEnd"); });
    figures.submit = milliseconds(timer);
    // Events are handled before the program closes, as in the window.
    QCoreApplication::processEvents();
    // A copy, taken before the program closes and before rTime runs: both may go through the
    // recording execute, and the figures must rest on what the form itself sent.
    const QHash<QString, QString> code = r.code;
    runner.close();
    figures.rCapture = rTime(r, code.value(QStringLiteral("[Internal script]")));
    // Submit leads to two statements, the check and the assignment, and R's share is the sum of
    // both. A label that was not used gives an empty string and adds 0.
    figures.rSubmit = rTime(r, code.value(QStringLiteral("[Checking inputs]"))) +
                      rTime(r, code.value(QStringLiteral("[Populating R]")));
    return figures;
}

// Takes its own copy, as sorting would otherwise break the run order of the caller's list. Five
// values give index 2, the middle one; the list must not be empty.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// One widget count's medians, each over the runs' pairs.
struct Medians
{
    // The ratios are medians of each run's ratio, not ratios of the medians. Pairs of 10/10, 20/20
    // and 30/15 ms give 1, while their medians, 20 and 15, would give 1.33.
    double ready = 0, rCapture = 0, own = 0, ownRatio = 0, submit = 0, rSubmit = 0, submitRatio = 0;
};

QString ratioLine(const QString &measure, double orvo, const QString &anchor, double value,
                  double ratio)
{
    return QString::asprintf("%s: ORVO %.1f ms, anchor (%s) %.1f ms, ratio %.2f\n",
                             qPrintable(measure), orvo, qPrintable(anchor), value, ratio);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    if (argc < 2) {
        QTextStream(stderr) << "usage: bench_form <R executable> [widget counts...]\n";
        return 2;
    }
    QVector<int> counts;
    // A count that is not a number becomes 0 and so measures an empty form.
    for (int i = 2; i < argc; ++i)
        counts << QString::fromLocal8Bit(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {50, 500, 5000};

    QTemporaryDir dir;
    RecordingR r;
    r.setRPath(QString::fromLocal8Bit(argv[1]));
    r.setOutputFolder(dir.filePath(QStringLiteral("output")));
    QDir().mkpath(r.outputFolder());
    ProgramViewer viewer;
    viewer.resize(900, 520);
    viewer.show();
    // Declared after R and the viewer it points to, so it is destroyed before them.
    ProgramManager runner(&r, &viewer);
    ProgramViewer::installViews(runner);
    SequenceGui::install(runner);
    r.start();
    // R's own start must be over before the first program opens, or it would count as time of the
    // form.
    waitFor([&] { return r.isReady(); });

    const int runs = 5;
    const QString emptyForm = package(dir, 0);
    // Warms up what the first program opened pays once.
    run(r, viewer, runner, emptyForm);
    // Filled by the runs of every widget count: with the three default counts the last line is the
    // median of 15 openings.
    QVector<double> emptyReady;
    const auto medians = [&](const QString &path) {
        QVector<double> ready, rCapture, own, ownRatio, submit, rSubmit, submitRatio;
        for (int i = 0; i < runs; ++i) {
            const Figures empty = run(r, viewer, runner, emptyForm);
            const Figures f = run(r, viewer, runner, path);
            emptyReady << empty.ready;
            ready << f.ready - empty.ready;
            rCapture << f.rCapture;
            // If the form is ready after 80 ms, the empty one after 30 ms and R needs 20 ms for
            // the code, the form's own time is 30 ms and its ratio 1.5.
            own << f.ready - empty.ready - f.rCapture;
            ownRatio << own.last() / f.rCapture;
            submit << f.submit;
            rSubmit << f.rSubmit;
            submitRatio << f.submit / f.rSubmit;
        }
        return Medians{median(ready),  median(rCapture), median(own),        median(ownRatio),
                       median(submit), median(rSubmit),  median(submitRatio)};
    };
    QTextStream out(stdout);
    out << "medians of " << runs << " runs, in ms\n"
        << "widgets  ready (over empty)  R capture  form's own | submit  R check+assign  "
           "form's own\n";
    QHash<int, Medians> figures;
    for (int count : counts) {
        const Medians f = medians(package(dir, count));
        figures.insert(count, f);
        // The last column is the difference of two medians, unlike the form's own time on opening,
        // which is a median of differences.
        out << QString::asprintf("%7d  %17.1f  %9.1f  %10.1f | %6.1f  %14.1f  %10.1f\n", count,
                                 f.ready, f.rCapture, f.own, f.submit, f.rSubmit,
                                 f.submit - f.rSubmit);
        out.flush();
    }
    out << QString::asprintf("an empty form opens and is ready in %.1f ms\n", median(emptyReady));
    if (figures.contains(500)) {
        const Medians f = figures.value(500);
        out << ratioLine(QStringLiteral("open a 500-widget form, its own time"), f.own,
                         QStringLiteral("R's own time for its values"), f.rCapture, f.ownRatio)
            << QString::asprintf("open a 500-widget form, its own time: %.1f ms (goal < 50 ms)\n",
                                 f.own);
        // Shows how the time grows with the form: 40 ms for 500 widgets and 440 ms for 5 000 give
        // 440 / 400 = 1.10, and 1 would be strictly linear growth. It needs both counts to have
        // been measured.
        if (figures.contains(5000))
            out << ratioLine(QStringLiteral("open a 5 000-widget form, its own time"),
                             figures.value(5000).own,
                             QStringLiteral("10 times the 500-widget form's own time"), 10 * f.own,
                             figures.value(5000).own / (10 * f.own));
    }
    if (figures.contains(5000)) {
        const Medians f = figures.value(5000);
        out << ratioLine(QStringLiteral("Submit on 5 000 widgets"), f.submit,
                         QStringLiteral("R's own time for the check and the assignment"), f.rSubmit,
                         f.submitRatio);
    }
    r.stop();
    return 0;
}

/*
 * Checks what is compiled into the application's resources: that the images load, that the style
 * sheet parses and covers the named widgets, and that the R prelude agrees with the authors'
 * reference. The last check runs the real R on a copy of the prelude, has it list the functions
 * with their arguments, and compares that list in both directions with the headings and the helper
 * table found in the reference. The functions above the class read the resources and talk to R;
 * they report trouble through an empty result or an error text, which the tests then turn into
 * failures.
 */
#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
// Global because a Qt message handler is a plain function and cannot carry data of its own. Clear
// it before installing the handler.
QStringList capturedWarnings;

// Keeps warnings and anything more severe, and drops debug and info messages. While it is
// installed, nothing is printed.
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings << message;
}

// Gives a null string when the resource cannot be opened, so callers check for empty before they
// rely on the text.
QString styleSheet()
{
    QFile file(QStringLiteral(":/resources/style.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Takes resource paths as well as ordinary ones; the prelude comes from the former, the reference
// from the latter. A file that cannot be opened reads as a null string.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Every function the prelude defines, as the real R sees it once the prelude
// is sourced, with its arguments as the authors' reference writes them:
// "name(a, b = 1)". Empty (with `error`) when R did not list them.
QMap<QString, QString> preludeFunctions(QString *error)
{
    // Holds both scripts and is removed when the function returns, so R has to be finished by
    // then; the wait below sees to that.
    QTemporaryDir folder;
    const QString prelude = folder.filePath(QStringLiteral("init.R"));
    const QString script = folder.filePath(QStringLiteral("list.R"));
    QFile preludeFile(prelude);
    QFile scriptFile(script);
    if (!preludeFile.open(QIODevice::WriteOnly) || !scriptFile.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write in %1").arg(folder.path());
        return {};
    }
    // R cannot open Qt's ":/" paths, so the prelude is copied to a real file. Closing both files
    // writes out what is still buffered before R reads them.
    preludeFile.write(readAll(QStringLiteral(":/resources/init.R")).toUtf8());
    preludeFile.close();
    // The "---" line separates the list from anything the prelude prints while it is sourced. Then
    // each function attached under "package:orvo", including names that begin with a dot, gives
    // one line: its name, a tab and its call. For f <- function(a, b = 1) the call reads "f(a, b =
    // 1)"; an argument without a default holds R's empty symbol and is shown by name alone. A
    // default that deparses to several strings is joined with spaces.
    scriptFile.write(R"R(
source(commandArgs(trailingOnly = TRUE)[1L], encoding = "UTF-8")
cat("---\n")
for (position in which(search() == "package:orvo")) {
    definitions <- as.environment(position)
    for (name in ls(definitions, all.names = TRUE)) {
        value <- get(name, envir = definitions)
        if (!is.function(value)) next
        arguments <- formals(value)
        shown <- vapply(names(arguments), function(argument) {
            if (identical(arguments[[argument]], quote(expr = ))) argument
            else paste(argument, "=", paste(deparse(arguments[[argument]]), collapse = " "))
        }, character(1L))
        cat(name, "\t", name, "(", paste(shown, collapse = ", "), ")\n", sep = "")
    }
}
)R");
    scriptFile.close();

    QProcess r;
    // --vanilla keeps profiles and saved workspaces out, so the user's own R setup does not affect
    // the list. What follows --args is left for the script, which reads the prelude's path as its
    // first trailing argument.
    r.start(QStringLiteral(R_EXECUTABLE),
            {QStringLiteral("--vanilla"), QStringLiteral("--no-echo"), QStringLiteral("-f"), script,
             QStringLiteral("--args"), prelude});
    // The order matters: the exit status and code mean something only after the process has
    // finished. A timeout, a crash and an R error all end here, with R's error output as the
    // explanation.
    if (!r.waitForFinished(120000) || r.exitStatus() != QProcess::NormalExit || r.exitCode() != 0) {
        *error = QStringLiteral("R failed: %1").arg(QString::fromUtf8(r.readAllStandardError()));
        return {};
    }
    const QString output = QString::fromUtf8(r.readAllStandardOutput());
    const int listed = output.indexOf(QStringLiteral("---\n"));
    if (listed < 0) {
        *error = QStringLiteral("R listed nothing: %1").arg(output);
        return {};
    }
    QMap<QString, QString> functions;
    // The 4 is the length of the separator with its line end. If it is found at position 10, the
    // list starts at 14.
    const QStringList lines = output.mid(listed + 4).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : lines)
        functions.insert(line.section('\t', 0, 0), line.section('\t', 1));
    // Each line was split at its first tab: the name is the key and all the rest is the value, so
    // a further tab would stay in the call.
    return functions;
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // Each path becomes a row named after itself, so a failure names its image. List a new image
    // here to have it checked.
    void everyImageIsCompiledIn_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList images = {":/resources/about.png",
                                    ":/resources/about_window.png",
                                    ":/resources/app.png",
                                    ":/resources/back.png",
                                    ":/resources/bullet_feed.png",
                                    ":/resources/cancel.png",
                                    ":/resources/clean.png",
                                    ":/resources/close.png",
                                    ":/resources/cog.png",
                                    ":/resources/console.png",
                                    ":/resources/error.png",
                                    ":/resources/exit.png",
                                    ":/resources/help.png",
                                    ":/resources/link_break.png",
                                    ":/resources/open-folder.png",
                                    ":/resources/open.png",
                                    ":/resources/options.png",
                                    ":/resources/reload.png",
                                    ":/resources/save-data.png",
                                    ":/resources/start.png",
                                    ":/resources/stop.png",
                                    ":/resources/submit.png",
                                    ":/resources/terminal.png",
                                    ":/resources/update.png",
                                    ":/resources/zoom.png",
                                    ":/program-chooser/images/execute.png",
                                    ":/program-chooser/images/refresh.png",
                                    ":/program-chooser/images/remove.png",
                                    ":/program-chooser/images/update.png",
                                    ":/program-viewer/images/sequence-end.png",
                                    ":/program-viewer/images/sequence-gui.png",
                                    ":/program-viewer/images/sequence-report.png",
                                    ":/program-viewer/images/sequence-script.png",
                                    ":/sequence-end/images/exit.png",
                                    ":/sequence-end/images/open.png",
                                    ":/sequence-end/images/restart.png",
                                    ":/sequence-gui/images/continue.png",
                                    ":/sequence-gui/images/error.png",
                                    ":/sequence-gui/images/file.png",
                                    ":/sequence-report/images/continue.png",
                                    ":/sequence-report/images/details.png",
                                    ":/sequence-report/images/save.png",
                                    ":/sequence-report/images/text.png",
                                    ":/sequence-report/images/view.png",
                                    ":/sequence-script/images/timer.png"};
        for (const QString &image : images)
            QTest::newRow(qPrintable(image)) << image;
    }
    void everyImageIsCompiledIn()
    {
        QFETCH(QString, path);
        const QImage image(path);
        // A QImage is null both when the path is absent and when the data cannot be decoded, so
        // this covers the image format as well as the resource list.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.width() >= 16 && image.height() >= 16);
    }

    // The first size is also the fixed size of the about window. Changing one without the other
    // would leave the picture cut off or repeated.
    void backgroundImagesKeepTheirSize()
    {
        // Style sheet backgrounds are drawn unscaled.
        QCOMPARE(QImage(QStringLiteral(":/resources/about_window.png")).size(), QSize(622, 280));
        QCOMPARE(QImage(QStringLiteral(":/resources/error.png")).size(), QSize(16, 16));
    }

    void styleSheetParsesAndResolvesItsImages()
    {
        const QString css = styleSheet();
        QVERIFY(!css.isEmpty());

        // Captures what stands between the parentheses as it is, so the paths in the style sheet
        // must be written without quotes.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        auto matches = url.globalMatch(css);
        int urls = 0;
        while (matches.hasNext()) {
            const QString path = matches.next().captured(1);
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            ++urls;
        }
        // Guards against a pattern that finds nothing, in which case the loop would check nothing.
        // Adjust the number when the style sheet gains or loses an image.
        QCOMPARE(urls, 3);

        capturedWarnings.clear();
        // Qt reports a style sheet that it cannot parse as a warning, not as a return value, hence
        // the handler. ensurePolished() applies the style without showing the widget, and the name
        // "topbar" makes the rules for that name apply.
        const auto previous = qInstallMessageHandler(captureWarnings);
        qApp->setStyleSheet(css);
        QWidget widget;
        widget.setObjectName(QStringLiteral("topbar"));
        widget.ensurePolished();
        // The handler and the style sheet are put back before the check, because a failing
        // QVERIFY2 returns at once and would leave both in place for the next test.
        qInstallMessageHandler(previous);
        qApp->setStyleSheet(QString());
        QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join(QLatin1Char('\n'))));
    }

    void styleSheetStylesEveryNamedWidget()
    {
        const QString css = styleSheet();
        const QStringList names = {"nicebutton",
                                   "lineeditclear",
                                   "topbar",
                                   "topbar-title",
                                   "topbar-message",
                                   "about",
                                   "options",
                                   "options_title",
                                   "options_firstime",
                                   "console_topbar",
                                   "console_text",
                                   "console_input",
                                   "sidebar-title",
                                   "sidebar-list",
                                   "home",
                                   "home-folders",
                                   "home-title",
                                   "home-open",
                                   "home-recent-title",
                                   "home-list-container",
                                   "home-list",
                                   "viewer-form-scroll",
                                   "viewer-form",
                                   "viewer-form-bottombar",
                                   "viewer-form-submit",
                                   "viewer-script",
                                   "viewer-report",
                                   "viewer-end",
                                   "viewer-message"};
        for (const QString &name : names) {
            // The character after the name must end it: "#home" has to be found as itself and is
            // not satisfied by "#home-title". The name is escaped so that it is matched literally.
            const QRegularExpression selector(QStringLiteral("#") +
                                              QRegularExpression::escape(name) +
                                              QStringLiteral("[\\s,:{]"));
            QVERIFY2(selector.match(css).hasMatch(), qPrintable(name));
        }
    }

    // The authors' reference documents every function of the prelude: those
    // for authors under a heading that gives its arguments as R has them,
    // the prelude's own helpers in a marked table. A function added, renamed
    // or given other arguments without the reference following fails here.
    void everyPreludeFunctionIsDocumented()
    {
        QString error;
        const QMap<QString, QString> defined = preludeFunctions(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QString reference = readAll(QStringLiteral(WRITING_PROGRAMS));
        QVERIFY(!reference.isEmpty());
        QMap<QString, QString> headings;
        // Matches a heading of two to six # signs whose whole text is a call in backticks. From
        // "### `f(a, b = 1)`" the second capture gives the key "f" and the first the value "f(a, b
        // = 1)". The multiline option lets ^ and $ match at each line.
        static const QRegularExpression heading(
            QStringLiteral("^#{2,6} `(([A-Za-z._][A-Za-z0-9._]*)\\(.*\\))`$"),
            QRegularExpression::MultilineOption);
        for (auto match = heading.globalMatch(reference); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            headings.insert(found.captured(2), found.captured(1));
        }
        const int start = reference.indexOf(QStringLiteral("<!-- prelude helpers"));
        const int end = reference.indexOf(QStringLiteral("<!-- end of prelude helpers -->"));
        // Both markers are needed, in this order: the rows are searched between them only, so that
        // other tables in the reference do not count as helpers.
        QVERIFY2(start >= 0 && end > start, "the table of the prelude's helpers is not marked");
        QSet<QString> helpers;
        // Takes the name in backticks from a row's first cell. A header row without backticks
        // there does not match.
        static const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\|"),
                                            QRegularExpression::MultilineOption);
        for (auto match = row.globalMatch(reference.mid(start, end - start)); match.hasNext();)
            helpers.insert(match.next().captured(1));

        // Problems are collected and reported together, so one run shows all that has to be
        // corrected.
        QStringList problems;
        // Each function must be in exactly one of the two places. A heading must also match R's
        // text to the letter: "f(a, b=1)" differs from "f(a, b = 1)" and is reported. For helpers
        // only the name is compared.
        for (auto it = defined.cbegin(); it != defined.cend(); ++it) {
            if (!headings.contains(it.key()) && !helpers.contains(it.key()))
                problems << QStringLiteral("not documented: %1").arg(it.value());
            else if (headings.contains(it.key()) && helpers.contains(it.key()))
                problems << QStringLiteral("documented twice: %1").arg(it.key());
            else if (headings.contains(it.key()) && headings.value(it.key()) != it.value())
                problems << QStringLiteral("documented as %1, defined as %2")
                                .arg(headings.value(it.key()), it.value());
        }
        // The other direction: a heading or table row whose function has been removed or renamed
        // in the prelude is reported here.
        for (const QString &name : headings.keys() + helpers.values()) {
            if (!defined.contains(name))
                problems << QStringLiteral("documented, not defined: %1").arg(name);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
};

ORVO_TEST_MAIN(TestResources)
#include "tst_resources.moc"

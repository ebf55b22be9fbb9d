/*
 * Runs one report step as a chain of asynchronous stages. start() writes the LaTeX document and
 * asks R for its values, generate() fills them in, compile() runs texify, latexProcessFinished()
 * copies the PDF to its output path and makeOtherFormats() has pandoc make the rest. The stages
 * hand over through files in the program folder that share m_base and through m_reportFile, which
 * stays empty until a PDF is in place. A failure at any stage goes to stop(), which shows the
 * status and emits ended, while reset() breaks the chain off without emitting it.
 */
#include "SequenceReport.h"

#include "Helpers.h"
#include "PandocConversion.h"
#include "PandocRun.h"
#include "Platform.h"
#include "ProgramManager.h"
#include "ReportCommand.h"
#include "ReportFiles.h"
#include "StepNavigator.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {
// generate() looks this key up twice, for its value and for whether it exists, so that
// texifyProblem() can tell a setting never made from an empty one.
const QString latexKey = QStringLiteral("latexpath");
// texify, asked to end, ends LaTeX first; one that goes on is killed after
// this.
constexpr int graceMs = 5000;

// The button has no parent yet: the layout it is added to in the constructor gives it one, and
// with it an owner.
QPushButton *button(const char *name, const QString &text, const char *icon)
{
    auto *made = new QPushButton(text);
    made->setObjectName(QLatin1String(name));
    made->setIcon(QIcon(QLatin1String(icon)));
    return made;
}

// The equal stretches at both ends keep the visible widgets in the middle, since hidden ones take
// no room in a layout. The row has no parent until the caller adds it to another layout.
QHBoxLayout *centred(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

// Writes in the system's 8-bit encoding. generate() and keepFailedCompile() read these files back
// with fromLocal8Bit, so a change of encoding here has to be made there too. Returns "" on
// success, otherwise the reason, as writeWhole() does.
QString writeLocal8Bit(const QString &path, const QString &text)
{
    return ReportFiles::writeWhole(path, text.toLocal8Bit());
}
} // namespace

// Builds the widgets and wires the stages together; nothing runs before start(). m_document is
// made from the member m_definition and not from the parameter, which has been moved from by then,
// so m_definition must stay declared ahead of m_document in the class.
SequenceReport::SequenceReport(StepNavigator *navigator, IRSession *r, ReportDefinition definition,
                               const QString &stepFile, QWidget *parent)
    : ISequence(parent)
    , m_navigator(navigator)
    , m_r(r)
    , m_definition(std::move(definition))
    , m_document(m_definition)
    , m_stepFile(stepFile)
    , m_base(ReportFiles::baseName(stepFile))
    , m_fetch(r)
    , m_pandoc(new PandocRun(this))
    , m_status(new QLabel(tr("Waiting for R...")))
    , m_console(button("console", tr("Show details"), ":/sequence-report/images/details.png"))
    , m_saveTex(button("savetex", tr("Save tex..."), ":/sequence-report/images/text.png"))
    , m_open(button("open", tr("View report"), ":/sequence-report/images/view.png"))
    , m_save(button("save", tr("Save report..."), ":/sequence-report/images/save.png"))
    , m_saveWord(button("saveword", tr("Save as Word..."), ":/sequence-report/images/save.png"))
    , m_saveHtml(button("savehtml", tr("Save as HTML..."), ":/sequence-report/images/save.png"))
    , m_next(button("next", tr("Continue"), ":/sequence-report/images/continue.png"))
    , m_cancel(button("cancel", tr("Cancel"), ":/resources/cancel.png"))
    , m_details(new QPlainTextEdit)
{
    resize(706, 535);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    outer->addWidget(container);
    auto *layout = new QVBoxLayout(container);

    auto *first = new QHBoxLayout;
    first->addStretch();
    first->addWidget(m_console);
    first->addWidget(m_saveTex);
    layout->addLayout(first);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_status->setObjectName(QStringLiteral("status"));
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    m_status->setFont(font);
    m_status->setStyleSheet(QStringLiteral("color: #333"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addLayout(centred({m_cancel, m_open, m_save, m_next}));
    layout->addLayout(centred({m_saveWord, m_saveHtml}));
    auto *gap = new QWidget(container);
    gap->setObjectName(QStringLiteral("widget"));
    gap->setFixedHeight(30);
    layout->addWidget(gap);
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setFixedSize(400, 200);
    m_details->setReadOnly(true);
    // A LaTeX that floods its output must not take the memory with it: the
    // box keeps the last lines (TeX breaks its lines at 79 characters).
    m_details->setMaximumBlockCount(20000);
    m_details->hide();
    layout->addLayout(centred({m_details}));
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    container->setObjectName(QStringLiteral("viewer-report"));

    connect(m_console, &QPushButton::clicked, this, &SequenceReport::on_console_clicked);
    connect(m_saveTex, &QPushButton::clicked, this, &SequenceReport::on_savetex_clicked);
    connect(m_open, &QPushButton::clicked, this, &SequenceReport::on_open_clicked);
    connect(m_save, &QPushButton::clicked, this, &SequenceReport::on_save_clicked);
    connect(m_saveWord, &QPushButton::clicked, this, &SequenceReport::on_saveword_clicked);
    connect(m_saveHtml, &QPushButton::clicked, this, &SequenceReport::on_savehtml_clicked);
    connect(m_next, &QPushButton::clicked, this, &SequenceReport::on_next_clicked);
    connect(m_cancel, &QPushButton::clicked, this, &SequenceReport::on_cancel_clicked);
    // The application style sheet styles them by this name.
    for (QPushButton *each :
         {m_console, m_saveTex, m_open, m_save, m_saveWord, m_saveHtml, m_next, m_cancel})
        each->setObjectName(QStringLiteral("nicebutton"));
    // stop() and compile() bring these back when there is something to do with them. The details
    // and tex buttons are left out and stay in view during the whole run.
    for (QPushButton *each : {m_cancel, m_open, m_save, m_saveWord, m_saveHtml, m_next})
        each->hide();
    // R going away with the values computes them again in the next R.
    connect(&m_fetch, &RRequest::waiting, this, [this] {
        m_waitCursor.set(false);
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
    });
    connect(&m_fetch, &RRequest::sent, this, [this] {
        // Each field shows what R gives it now or nothing, never a value an
        // earlier report (or an R since gone) left under its name. R has
        // not answered yet: its answers come through the event loop.
        for (const QString &name : m_document.variables().keys()) {
            // A field's value and the error R gave for it are kept under two names, so both have
            // to go.
            m_r->forgetVariable(name);
            m_r->forgetVariable(ReportDocument::errorName(name));
        }
        m_state = FetchingValues;
        m_status->setText(tr("Retreiving R variables..."));
        m_waitCursor.set(true);
    });
    // The chain goes on from here once R has answered: start() returns long before generate()
    // runs.
    connect(&m_fetch, &RRequest::finished, this, &SequenceReport::generate);
}

SequenceReport::~SequenceReport()
{
    // Has to happen while the members still exist. Left to QObject's destructor, the child
    // QProcess would be killed at once, without the grace time in which texify can end LaTeX.
    endCompile();
}

// The factory runs whenever the runner needs a view, long after this call has returned, so it
// holds copies of `texify` and `formats` and no references.
void SequenceReport::install(ProgramManager &runner, const QString &texify,
                             const std::optional<QStringList> &formats)
{
    runner.setViewFactory(StepReport, [texify, formats](ProgramManager &manager,
                                                        const StepDefinition &step,
                                                        const StepReference &) {
        const QString file = step.dataText(QStringLiteral("file"));
        const QString problem = manager.package()->stepFileProblem(file);
        // An unreadable report is told as an error, but a view is made all the same, so the runner
        // gets one for the step in either case.
        if (!problem.isEmpty())
            manager.reportError(tr("Could not read the report %1").arg(problem));
        auto *view =
            new SequenceReport(&manager, manager.r(), manager.package()->report(file), file);
        // Set after construction because they are first read in start() and generate(), which run
        // later.
        view->m_texifyFallback = texify;
        view->m_formatsOverride = formats;
        return view;
    });
}

QString SequenceReport::statusText() const
{
    return m_status->text();
}

QString SequenceReport::programFile(const QString &name) const
{
    return m_navigator->programFolder() + QLatin1Char('/') + name;
}

// Begins a run from whatever the last one left, so the same view can be started again. It ends
// with the request to R; a document that cannot be written ends the run before R is asked.
void SequenceReport::start()
{
    for (QPushButton *each : {m_open, m_save, m_saveWord, m_saveHtml, m_next})
        each->hide();
    m_status->setText(tr("Waiting for R..."));
    // on_next_clicked() disabled it when the step was last left.
    m_next->setEnabled(true);
    // stop() decides by this path whether to show the view and save buttons. Left over from an
    // earlier run, it would offer the old report after a run that failed.
    m_reportFile.clear();
    // The override counts as soon as it is set, even with an empty list, and then replaces the
    // definition's formats altogether rather than adding to them.
    m_formats = m_formatsOverride ? ReportDefinition::formatsOf(*m_formatsOverride)
                                  : m_definition.formats();
    if (!m_formats.problem.isEmpty())
        m_details->appendPlainText(m_formats.problem);

    // Must come before the elements are gathered below: runCommand() puts what these commands add
    // into m_added.
    for (const StepCommand &pending : m_navigator->takePendingCommands(this))
        runCommand(pending.command, pending.arguments);
    // Elements added by R go into this document, then are done with.
    const QVector<ReportElement> elements = m_definition.elements + m_added;
    // Without this, a second start() would put the same elements into the document again.
    m_added.clear();
    const QString document =
        m_document.generate(elements, {m_r->outputFolder(), m_r->workingDirectory()});
    // This text still lacks R's values. generate() reads it back from disk under the same name
    // once they have come.
    const QString written = writeLocal8Bit(programFile(ReportFiles::sourceName(m_base)), document);
    if (!written.isEmpty()) {
        stop(tr("Couldn't write the report file: %1").arg(written));
        return;
    }
    // Set before send(), so that it cannot overwrite the state that the waiting and sent handlers
    // give.
    m_state = FetchingValues;
    m_fetch.send(ReportDocument::fetchScript(m_document.variables()),
                 QStringLiteral("[Internal Script]"), RRequest::AskAgain);
}

// Stops whichever stage is under way: the request to R, the compile or pandoc. It may block for
// the grace time while texify ends. The text in the details box and the elements in m_added are
// left as they are.
void SequenceReport::reset()
{
    m_fetch.cancel();
    endCompile();
    m_pandoc->cancel();
    m_cancel->hide();
    m_waitCursor.set(false);
    m_state = Idle;
}

// Commands that are not additions are ignored. An element that arrives after start() has built its
// document waits in m_added for the next start().
void SequenceReport::runCommand(const QString &command, const QVariantList &arguments)
{
    if (ReportCommand::isAddition(command))
        m_added.append(ReportCommand::element(command, arguments));
}

// Turns the source text into the final text by putting R's values in, then chooses the texify to
// run. The final text is on disk before texify is looked at, so it can still be saved as tex when
// no usable texify is found.
void SequenceReport::generate()
{
    m_waitCursor.set(false);
    m_state = Generating;
    m_status->setText(tr("Generating report..."));
    QFile source(programFile(ReportFiles::sourceName(m_base)));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        stop(tr("Error while creating the report. Tex file not found."));
        return;
    }
    reportFailedFields();
    const QString text =
        ReportDocument::substitute(QString::fromLocal8Bit(source.readAll()), m_document.variables(),
                                   [this](const QString &name) { return m_r->variable(name); });
    const QString written = writeLocal8Bit(programFile(ReportFiles::finalName(m_base)), text);
    if (!written.isEmpty()) {
        stop(tr("Could not create the report: %1").arg(written));
        return;
    }
    const QSettings settings;
    QString texify = settings.value(latexKey).toString();
    bool configured = settings.contains(latexKey);
    // The user's setting goes first; the fallback given to install() is used only when that is
    // missing or empty. It then counts as configured, so texifyProblem() judges its path instead
    // of reporting a setting that does not exist.
    if (texify.isEmpty() && !m_texifyFallback.isEmpty()) {
        texify = m_texifyFallback;
        configured = true;
    }
    const QString problem = ReportFiles::texifyProblem(configured, texify);
    if (!problem.isEmpty()) {
        stop(problem);
        return;
    }
    // Set only after the checks, since the early returns above leave the cursor as it was released
    // at the top.
    m_waitCursor.set(true);
    compile(texify);
}

// As in the window, the report is still made: a failed field stays empty,
// a failed file name gives the step's own.
void SequenceReport::reportFailedFields()
{
    // The lookup gives nullopt for a name R has not set, which keeps "no such variable" apart from
    // a variable that holds empty text.
    const QMap<QString, QString> failed = ReportDocument::failures(
        m_document.variables(), [this](const QString &name) -> std::optional<QString> {
            if (!m_r->hasVariable(name))
                return std::nullopt;
            return m_r->variable(name);
        });
    for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
        const QString message = tr("Report %1, field %2: %3")
                                    .arg(m_stepFile, ReportDocument::fieldLabel(it.key()), *it);
        m_details->appendPlainText(message);
        emit rErrorReported(message);
    }
}

// Starts texify and returns; the result comes through latexProcessFinished(), also when the
// program cannot be started.
void SequenceReport::compile(const QString &texify)
{
    m_status->setText(tr("Creating report..."));
    // The process of the last compile is kept after it ends, because its exit state is read then.
    // It is deleted here, before m_latex is given a new one.
    endCompile();
    // Both are read when this compile ends. An old cancellation would discard its result, and an
    // old verdict would explain its failure with the wrong words.
    m_cancelled = false;
    m_texifyVerdict.clear();
    // on_cancel_clicked() disables the button, so after a cancelled run it has to be enabled
    // again.
    m_cancel->setEnabled(true);
    m_cancel->show();
    m_latex = new QProcess(this);
    m_latex->setWorkingDirectory(m_navigator->programFolder());
    connect(m_latex, &QProcess::readyReadStandardOutput, this, &SequenceReport::latexProcessOutput);
    connect(m_latex, &QProcess::readyReadStandardError, this,
            &SequenceReport::latexProcessOutputError);
    connect(m_latex, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &SequenceReport::latexProcessFinished);
    // A texify that cannot start ends the run as a failed compilation.
    connect(m_latex, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // QProcess emits finished after a crash but not after a failed start. Letting other errors
        // through would run latexProcessFinished() twice for one compile.
        if (error != QProcess::FailedToStart)
            return;
        m_texifyVerdict = tr("texify could not be started from %1: %2")
                              .arg(m_latex->program(), m_latex->errorString());
        m_details->appendPlainText(m_texifyVerdict);
        latexProcessFinished();
    });
    // What an earlier compile left must not pass for this one's.
    QFile::remove(programFile(ReportFiles::pdfName(m_base)));
    // keepFailedCompile() takes the first error from this log and tells by its existence whether
    // there is one to keep, so an old log would be reported as this run's.
    QFile::remove(programFile(ReportFiles::logName(m_base)));
#ifdef Q_OS_WIN
    // The batch compiles a copy under a random name and moves the PDF to the usual name, so
    // latexProcessFinished() finds it in the same place as after a direct run.
    if (ReportFiles::isNetworkShare(texify)) {
        const QString name = ReportFiles::randomName();
        const QString batch = Platform::temporaryFolder() + QStringLiteral("\\lanmik.bat");
        QString written = ReportFiles::copyWhole(programFile(ReportFiles::finalName(m_base)),
                                                 programFile(name + QStringLiteral(".tex")));
        // The batch is written only when the copy it compiles is there; `written` holds the first
        // of the two failures.
        if (written.isEmpty())
            written = writeLocal8Bit(
                batch,
                ReportFiles::networkShareBatch(texify, m_navigator->programFolder(), name, m_base));
        if (!written.isEmpty()) {
            m_details->appendPlainText(
                tr("Could not initialize LaTeX on network share: %1").arg(written));
            m_waitCursor.set(false);
            stop(m_status->text());
            return;
        }
        m_latex->start(batch, {});
        return;
    }
#endif
    // The bare file name is enough because the working directory is the program folder, where
    // texify also leaves the PDF and the log.
    m_latex->start(texify, {QStringLiteral("--batch"), QStringLiteral("--pdf"),
                            ReportFiles::finalName(m_base)});
}

// Blocks until the process has gone, unlike on_cancel_clicked(), which lets the event loop go on.
// Does nothing when there is no process, so callers need not check.
void SequenceReport::endCompile()
{
    if (!m_latex)
        return;
    // Must come before terminate(): waiting for the end emits finished, and latexProcessFinished()
    // would take the broken-off compile for a result and call stop().
    m_latex->disconnect(this);
    if (m_latex->state() != QProcess::NotRunning) {
        m_latex->terminate();
        if (!m_latex->waitForFinished(graceMs)) {
            m_latex->kill();
            m_latex->waitForFinished();
        }
    }
    // The member is null before the process is deleted, so nothing that runs during the deletion
    // can reach it through m_latex.
    delete std::exchange(m_latex, nullptr);
}

// Only asks texify to end. The run itself ends in latexProcessFinished(), which finds m_cancelled
// set. A click after the compile has ended changes nothing.
void SequenceReport::on_cancel_clicked()
{
    if (!m_latex || m_latex->state() == QProcess::NotRunning)
        return;
    m_cancelled = true;
    m_cancel->setEnabled(false);
    m_latex->terminate();
    // With the process as the timer's context, the kill is dropped if endCompile() deletes it
    // within the five seconds; on a process that has already ended, kill() has no effect.
    QTimer::singleShot(graceMs, m_latex, &QProcess::kill);
}

void SequenceReport::latexProcessOutput()
{
    m_details->appendPlainText(QString::fromLocal8Bit(m_latex->readAllStandardOutput()));
}

// Shows the error output and keeps texify's own reason for giving up. The last line that qualifies
// wins: "texify: cannot open x" is kept whole, while "texify: Failed; see the messages above"
// leaves the earlier verdict in place. keepFailedCompile() falls back on it when the log shows no
// error.
void SequenceReport::latexProcessOutputError()
{
    const QString text = QString::fromLocal8Bit(m_latex->readAllStandardError());
    m_details->appendPlainText(text);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // "Failed; see the messages above" adds nothing to LaTeX's log.
        if (line.startsWith(QLatin1String("texify: ")) &&
            !line.trimmed().endsWith(QLatin1String("see the messages above")))
            m_texifyVerdict = line.trimmed();
    }
}

// Reached through the finished signal, or from the errorOccurred handler when texify could not
// start. It settles the output path before it looks at success, because a failed compile keeps its
// text and log beside that path.
void SequenceReport::latexProcessFinished()
{
    m_waitCursor.set(false);
    // Comes first because a terminated texify also looks like a failed compile, and its text and
    // log would then be kept beside the output path.
    if (m_cancelled) {
        stop(tr("The report was not created: its compilation was cancelled."), Stopped);
        return;
    }
    const QString computedName = m_r->variable(ReportDocument::fileNameVariable());
    QString output =
        ReportFiles::outputPath(m_definition, computedName, m_r->workingDirectory(), m_stepFile);
    // A name expression that failed gives the step's stand-in name, which
    // never replaces a report another step of this program made.
    if (m_definition.filenameIsExpression() && computedName.isEmpty()) {
        const auto anotherStepMade = [this](const QString &path) {
            // A path counts as taken only when another step owns it. One that this step made in an
            // earlier run is used again, so repeated runs do not pile up numbered files.
            const QString owner = m_navigator->outputOwner(path);
            return !owner.isEmpty() && owner != m_stepFile;
        };
        // Numbers are put on this first name and not on the last one tried: if "rep.pdf" and
        // "rep-2.pdf" belong to other steps, the next is "rep-3.pdf" and not "rep-2-3.pdf".
        const QString standIn = output;
        for (int number = 2; anotherStepMade(output); ++number)
            output = ReportFiles::numberedPath(standIn, number);
    }
    // A texify that never started has the exit code 0 of none.
    const bool succeeded = m_latex->error() != QProcess::FailedToStart &&
                           m_latex->exitStatus() == QProcess::NormalExit &&
                           m_latex->exitCode() == 0;
    if (!succeeded) {
        // The log ends with LaTeX giving up; the details end with its first
        // error, where the user looks.
        const QString status = keepFailedCompile(output);
        // Put at the end of the details so that it falls within the tail of the log that stop()
        // sends with ended.
        m_details->appendPlainText(status);
        stop(status);
        return;
    }
    // The report at the output path is replaced only by a new one.
    const QString copied =
        ReportFiles::copyWhole(programFile(ReportFiles::pdfName(m_base)), output);
    if (!copied.isEmpty()) {
        stop(tr("The report could not be saved to %1: %2").arg(output, copied));
        return;
    }
    // Set only once the PDF is in place, and before makeOtherFormats(), which derives its file
    // names from it. From here on stop() shows the view and save buttons, whatever happens to the
    // other formats.
    m_reportFile = output;
    m_navigator->setOutputOwner(output, m_stepFile);
    makeOtherFormats();
}

// Ends the run at once when nothing but the PDF is asked for, otherwise when pandoc is through.
// With the report at "a/rep.pdf" and the formats pdf and docx, only "a/rep.docx" is left to make.
void SequenceReport::makeOtherFormats()
{
    QVector<PandocRun::File> files;
    for (const QString &format : std::as_const(m_formats.names)) {
        if (format != QLatin1String("pdf"))
            files.append({format, ReportFiles::besideOutput(m_reportFile, format)});
    }
    // Passed on by value, since pandoc's result comes after this function has returned. A problem
    // with the formats themselves counts like a failed conversion: the run then ends as Failed
    // although the PDF is made and can be viewed.
    const auto finish = [this](QStringList problems) {
        if (!m_formats.problem.isEmpty())
            problems.prepend(m_formats.problem);
        if (problems.isEmpty()) {
            stop(tr("Report finished!"), Done);
            return;
        }
        for (const QString &problem : std::as_const(problems))
            m_details->appendPlainText(problem);
        stop(tr("The PDF report is made, but not every file asked for:\n%1")
                 .arg(problems.join(QLatin1Char('\n'))));
    };
    if (files.isEmpty()) {
        finish({});
        return;
    }
    m_status->setText(tr("Making the Word and HTML files..."));
    m_waitCursor.set(true);
    convert(files, [finish](const PandocRun::Result &result) { finish(result.problems); });
}

// Shared by the run itself and by saveAs(). It reads the final text from the program folder, so
// generate() must have written it. chopped(4) takes off ".tex": "report2-rep.tex" gives
// "report2-rep". Warnings go to the details before `done` is called, and problems are left for
// `done` to tell.
void SequenceReport::convert(const QVector<PandocRun::File> &files, const PandocRun::Done &done)
{
    m_pandoc->start(programFile(ReportFiles::finalName(m_base)),
                    {m_navigator->programFolder(), m_r->workingDirectory()},
                    ReportFiles::finalName(m_base).chopped(4), m_definition.toc(),
                    ReportDocument::babelLanguage(
                        m_definition.properties.value(QStringLiteral("language")).toString()),
                    files, [this, done](const PandocRun::Result &result) {
                        for (const QString &warning : result.warnings)
                            m_details->appendPlainText(warning);
                        done(result);
                    });
}

// The program folder goes with the program: what shows the error is kept
// beside the report.
QString SequenceReport::keepFailedCompile(const QString &output) const
{
    // The reason is looked for in three steps: LaTeX's first error in the log, then texify's
    // verdict, then a general hint to the details. A log that cannot be opened counts as one
    // without an error.
    QFile logFile(programFile(ReportFiles::logName(m_base)));
    QFile texFile(programFile(ReportFiles::finalName(m_base)));
    const QString error =
        logFile.open(QIODevice::ReadOnly)
            ? ReportFiles::firstLatexError(QString::fromLocal8Bit(logFile.readAll()),
                                           texFile.open(QIODevice::ReadOnly)
                                               ? QString::fromLocal8Bit(texFile.readAll())
                                               : QString())
            : QString();
    QString failed;
    if (!error.isEmpty())
        failed =
            tr("The report could not be created: LaTeX reported errors, the first:\n%1").arg(error);
    else if (!m_texifyVerdict.isEmpty())
        failed = tr("The report could not be created: %1").arg(m_texifyVerdict);
    else
        failed = tr("The report could not be created: LaTeX reported errors. \"Show details\" "
                    "shows its messages.");
    if (ReportFiles::atSpecialCharacter(error))
        failed +=
            QLatin1Char('\n') + tr("Text from R goes into the report as LaTeX: pass it through "
                                   "report.escape() to show _ ^ & # $ % { } ~ \\ as typed.");
    // Both files take the report's base name: for "a/rep.pdf" they are "a/rep.tex" and
    // "a/rep.log". A copy that fails only changes the last sentence of the status; the reason for
    // the failed compile is returned in each case.
    const QString tex = ReportFiles::besideOutput(output, QStringLiteral("tex"));
    QString problem = ReportFiles::copyWhole(programFile(ReportFiles::finalName(m_base)), tex);
    if (!problem.isEmpty())
        return failed + QLatin1Char('\n') +
               tr("Its LaTeX text could not be kept as %1: %2").arg(tex, problem);
    // There is no log when texify gave up before LaTeX ran, as compile() removed any older one.
    if (!logFile.exists())
        return failed + QLatin1Char('\n') + tr("Its LaTeX text is kept as %1.").arg(tex);
    const QString log = ReportFiles::besideOutput(output, QStringLiteral("log"));
    problem = ReportFiles::copyWhole(logFile.fileName(), log);
    if (!problem.isEmpty())
        return failed + QLatin1Char('\n') +
               tr("Its LaTeX text is kept as %1; its log could not be kept as %2: %3")
                   .arg(tex, log, problem);
    return failed + QLatin1Char('\n') +
           tr("Its LaTeX text and log are kept as %1 and %2.").arg(tex, log);
}

// Brings the window to rest and tells the runner. The buttons are set before ended is emitted, so
// whoever handles the signal finds them as the user will. With Done the signal carries the
// report's path, with other outcomes the status and the end of the details.
void SequenceReport::stop(const QString &status, Outcome outcome)
{
    // A PDF made stays to be seen, also when the files beside it failed.
    const bool reportMade = !m_reportFile.isEmpty();
    m_waitCursor.set(false);
    m_cancel->hide();
    m_status->setText(status);
    for (QPushButton *each : {m_open, m_save, m_saveWord, m_saveHtml})
        each->setVisible(reportMade);
    m_next->show();
    if (outcome == Done) {
        emit ended(Done, m_reportFile);
        return;
    }
    // LaTeX's own words end the log.
    const QString log = m_details->toPlainText().right(3000);
    emit ended(outcome, log.isEmpty() ? status : status + QLatin1Char('\n') + log);
}

void SequenceReport::on_console_clicked()
{
    const bool show = !m_details->isVisible();
    m_details->setVisible(show);
    m_console->setText(show ? tr("Hide details") : tr("Show details"));
}

// Saves the final text with R's values in it, not the source text that start() wrote.
void SequenceReport::on_savetex_clicked()
{
    const QString target = QFileDialog::getSaveFileName(
        this, tr("Save tex file"), m_r->workingDirectory(), tr("LaTeX file (*.tex)"));
    if (target.isEmpty())
        return;
    const QString copied =
        ReportFiles::copyWhole(programFile(ReportFiles::finalName(m_base)), target);
    if (!copied.isEmpty())
        QMessageBox::warning(this, tr("Save tex file"),
                             tr("Could not save %1: %2").arg(target, copied));
}

void SequenceReport::on_open_clicked()
{
    openOnDesktop(QUrl::fromLocalFile(m_reportFile), this);
}

// Copies the report from its output path, so a file that has been moved or deleted there since
// shows up as a warning.
void SequenceReport::on_save_clicked()
{
    const QString target = QFileDialog::getSaveFileName(
        this, tr("Save report"), m_r->workingDirectory(), tr("PDF file (*.pdf)"));
    if (target.isEmpty())
        return;
    const QString copied = ReportFiles::copyWhole(m_reportFile, target);
    if (!copied.isEmpty())
        QMessageBox::warning(this, tr("Save report"),
                             tr("Could not save %1: %2").arg(target, copied));
}

void SequenceReport::on_saveword_clicked()
{
    saveAs(QStringLiteral("docx"));
}

void SequenceReport::on_savehtml_clicked()
{
    saveAs(QStringLiteral("html"));
}

// Makes the file afresh from the final LaTeX text instead of copying one made beside the PDF, so
// it works for formats the report did not ask for.
void SequenceReport::saveAs(const QString &format)
{
    const QString title = tr("Save as %1").arg(PandocConversion::displayName(format));
    const QString target = QFileDialog::getSaveFileName(
        this, title, m_r->workingDirectory(),
        format == QLatin1String("docx") ? tr("Word document (*.docx)") : tr("HTML page (*.html)"));
    if (target.isEmpty())
        return;
    // Kept to be put back when pandoc is through, as the status of the finished run should outlast
    // the save. Both buttons are off meanwhile, so that no second save starts on the same
    // m_pandoc.
    const QString status = m_status->text();
    m_status->setText(tr("Making %1...").arg(target));
    m_saveWord->setEnabled(false);
    m_saveHtml->setEnabled(false);
    m_waitCursor.set(true);
    convert({{format, target}}, [this, status, title](const PandocRun::Result &result) {
        m_waitCursor.set(false);
        m_saveWord->setEnabled(true);
        m_saveHtml->setEnabled(true);
        m_status->setText(status);
        if (!result.problems.isEmpty())
            QMessageBox::warning(this, title, result.problems.join(QLatin1Char('\n')));
    });
}

// Also what proceed() calls. The button is disabled before the navigator moves on, so a second
// click cannot pass over the following step; start() enables it again.
void SequenceReport::on_next_clicked()
{
    m_state = Idle;
    m_next->setEnabled(false);
    m_navigator->next();
}

#pragma once

#include "ISequence.h"
#include "PandocRun.h"
#include "RRequest.h"
#include "ReportDefinition.h"
#include "ReportDocument.h"
#include "WaitCursor.h"

#include <optional>

class ProgramManager;
class QLabel;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class StepNavigator;

// A report step: the report's LaTeX document, with the values R computes,
// compiled to PDF by texify and copied to its output path, to view or save.
class SequenceReport : public ISequence
{
    Q_OBJECT

public:
    enum State { Idle = 0, WaitingForR = 1, FetchingValues = 2, Generating = 3 };

    SequenceReport(StepNavigator *navigator, IRSession *r, ReportDefinition definition,
                   const QString &stepFile, QWidget *parent = nullptr);
    ~SequenceReport() override;
    // Gives the runner the views of report steps. `texify` is the compile
    // driver to use when the settings name none; without it, the options
    // must name one. `formats`, when given, are the files every report step
    // writes, in place of its own "formats".
    static void install(ProgramManager &runner, const QString &texify = QString(),
                        const std::optional<QStringList> &formats = std::nullopt);

    void start() override;
    void reset() override;
    void runCommand(const QString &command, const QVariantList &arguments) override;
    void proceed() override { on_next_clicked(); }

    State state() const { return m_state; }
    QString statusText() const;
    QString reportFile() const { return m_reportFile; }
    QPushButton *detailsButton() const { return m_console; }
    QPushButton *saveTexButton() const { return m_saveTex; }
    QPushButton *viewButton() const { return m_open; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveWordButton() const { return m_saveWord; }
    QPushButton *saveHtmlButton() const { return m_saveHtml; }
    QPushButton *continueButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPlainTextEdit *details() const { return m_details; }

public slots:
    void latexProcessOutput();
    void latexProcessOutputError();
    void latexProcessFinished();
    void on_console_clicked();
    void on_savetex_clicked();
    void on_open_clicked();
    void on_save_clicked();
    void on_saveword_clicked();
    void on_savehtml_clicked();
    void on_next_clicked();
    void on_cancel_clicked();

private:
    void generate();
    // Tells each field R failed on as an R error.
    void reportFailedFields();
    void compile(const QString &texify);
    // The PDF is made: the other formats asked for are made beside it.
    void makeOtherFormats();
    // pandoc makes `files` from the report's final LaTeX text; what they
    // lack goes to the details.
    void convert(const QVector<PandocRun::File> &files, const PandocRun::Done &done);
    // The report's Word or HTML form, made into a file the user chooses.
    void saveAs(const QString &format);
    // Ends a compile that runs, with all it started, and forgets it: this
    // view hears nothing more of it.
    void endCompile();
    // Ends the run with `status`; the buttons to go on appear.
    void stop(const QString &status, Outcome outcome = Failed);
    // Keeps the text and log of a report that did not compile beside its
    // output path; the status that says so, with LaTeX's first error.
    QString keepFailedCompile(const QString &output) const;
    QString programFile(const QString &name) const;

    StepNavigator *m_navigator;
    IRSession *m_r;
    ReportDefinition m_definition;
    ReportDocument m_document;
    QString m_stepFile;
    // The compile driver when the settings name none; see install().
    QString m_texifyFallback;
    std::optional<QStringList> m_formatsOverride;
    // The files this run writes beside its PDF, and why some asked for
    // cannot be.
    ReportDefinition::Formats m_formats;
    QString m_base;
    // Elements R added since the last document: the next one has them.
    QVector<ReportElement> m_added;
    State m_state = Idle;
    // R computes the values the document shows.
    RRequest m_fetch;
    // Makes the Word and HTML files.
    PandocRun *m_pandoc;
    QString m_reportFile;
    QProcess *m_latex = nullptr;
    bool m_cancelled = false;
    // Why texify gave up, in its own words, or why it could not start.
    QString m_texifyVerdict;
    WaitCursor m_waitCursor;
    QLabel *m_status;
    QPushButton *m_console;
    QPushButton *m_saveTex;
    QPushButton *m_open;
    QPushButton *m_save;
    QPushButton *m_saveWord;
    QPushButton *m_saveHtml;
    QPushButton *m_next;
    QPushButton *m_cancel;
    QPlainTextEdit *m_details;
};

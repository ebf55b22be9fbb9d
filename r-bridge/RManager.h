#pragma once

#include "IRSession.h"
#include "ROutputDecoder.h"
#include "RStatementTracker.h"

#include <QProcess>
#include <QSet>

#include <memory>

class ROutputPacing;

// The one R interpreter of the process. Starts R as a child, loads the prelude,
// writes statements to it and turns what it prints into statement ends, R
// commands, values and console text.
class RManager : public IRSession
{
    Q_OBJECT

public:
    // R's console reads at most 4095 bytes of a line, and each line carries
    // a report of its start; longer statements, and statements of several
    // lines, are run from a file instead.
    static constexpr int longestLine = 4000;

    static RManager *getInstance();
    // The process-wide object comes from getInstance(); tests make their own.
    explicit RManager(QObject *parent = nullptr);
    ~RManager() override;

    RStatus status() const override { return m_status; }
    bool isBusy() const override { return m_statements.isBusy(); }
    QString errorText() const override { return m_errorText; }

    void start();
    void launch() override;
    void stop() override;
    bool canInterrupt() const override;
    bool interrupt(qint64 id = 0) override;

    QString rPath() const override { return m_rPath; }
    void setRPath(const QString &path) override;

    qint64 execute(const QString &code, const QString &label) override;

    // How long R may take to answer the prelude before the console says the
    // program at the R path does not seem to be R (10 s).
    void setAnswerTimeout(int milliseconds) { m_answerTimeout = milliseconds; }

    // The statement that runs code which cannot travel as one line, from
    // the file it was saved to.
    static QString runFileStatement(const QString &file);

private slots:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processError(QProcess::ProcessError error);
    void processChanged(QProcess::ProcessState state);
    void processOutput();
    void processOutputError();

private:
    void loadPrelude();
    // SIGINT to R; false where that cannot be done.
    bool sendInterrupt();
    qint64 enqueue(const QString &code, const QString &label, const QString &file);
    // Carries out what the statement tracker asked for, in order.
    void perform(const RStatementTracker::Actions &actions, bool wasBusy);
    // Everything not ended is lost, and the files statements ran from go.
    void dropStatements();

    QString m_rPath;
    QProcess *m_process = nullptr;
    ROutputPacing *m_pacing = nullptr;
    RStatus m_status = Stopped;
    QString m_errorText;
    int m_answerTimeout = 10000;
    qint64 m_prelude = 0;
    // Line breaks R still owes its standard error for interrupts sent.
    int m_interruptBreaks = 0;
    bool m_answered = false;
    int m_launches = 0;
    ROutputDecoder m_output;
    RStatementTracker m_statements;
    std::unique_ptr<QTextDecoder> m_errorDecoder;
    // Files that statements run from, removed when their statement ends or
    // R goes, whichever comes first.
    QSet<QString> m_files;
};

#pragma once

#include "ROutputDecoder.h"

#include <QMap>
#include <QObject>
#include <QProcess>

#include <memory>

// The one R interpreter of the process. Starts R as a child, loads the prelude,
// writes statements to it and turns what it prints into R commands, values
// and console text. R is ready when the status is Started and it is not busy.
class RManager : public QObject
{
    Q_OBJECT

public:
    enum RStatus { Stopped = 0, Starting = 1, Started = 2, Error = 3 };
    Q_ENUM(RStatus)

    // R's console reads at most 4095 bytes of a line; longer statements, and
    // statements of several lines, are run from a file instead.
    static constexpr int longestLine = 4000;
    // How long R may take to answer the prelude before the console says the
    // program at the R path does not seem to be R.
    static constexpr int startupAnswerMs = 10000;

    static RManager *getInstance();
    // The process-wide object comes from getInstance(); tests make their own.
    explicit RManager(QObject *parent = nullptr);
    ~RManager() override;

    RStatus status() const { return m_status; }
    bool isBusy() const { return m_busy; }
    bool isReady() const { return m_status == Started && !m_busy; }
    QString errorText() const { return m_errorText; }

    void start();
    void launch();
    void stop();
    // Interrupts the running statement where the platform allows it; R
    // keeps its state and returns to its prompt. False when nothing was
    // interrupted.
    bool interrupt();

    QString rPath() const { return m_rPath; }
    void setRPath(const QString &path);
    QString outputFolder() const { return m_outputFolder; }
    void setOutputFolder(const QString &folder);

    // Prepares R for a program: working directory, empty workspace, and
    // orvo.programPath.
    void initProgram(const QString &workingDirectory, const QString &programFolder);
    QString workingDirectory() const { return m_workingDirectory; }

    // Writes one statement; the console shows `label` in place of the code.
    // Nothing happens unless the status is Started.
    void execute(const QString &code, const QString &label);

    static QString variableCommand(const QString &name, const QString &expression);
    QString variable(const QString &name);
    bool hasVariable(const QString &name) const { return m_variables.contains(name); }
    bool variableIsTrue(const QString &name);

    // The statement that runs code which cannot travel as one line, from
    // the file it was saved to.
    static QString runFileStatement(const QString &file);

signals:
    void serverStatusChanged();
    void newRCommand(QString command, QVariantList arguments);
    void consoleNewLine(QString t, bool error, bool command);
    void newError();

private slots:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processError(QProcess::ProcessError error);
    void processChanged(QProcess::ProcessState state);
    void processOutput();
    void processOutputError();

private:
    void loadPrelude();
    QString statementFor(const QString &code);

    QString m_rPath;
    QString m_outputFolder;
    QString m_workingDirectory;
    QProcess *m_process = nullptr;
    RStatus m_status = Stopped;
    QString m_errorText;
    bool m_busy = false;
    bool m_answered = false;
    int m_launches = 0;
    QMap<QString, QString> m_variables;
    ROutputDecoder m_output;
    std::unique_ptr<QTextDecoder> m_errorDecoder;
};

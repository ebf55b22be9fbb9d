#pragma once

#include <QMap>
#include <QObject>
#include <QVariantList>

// What the rest of ORVO sees of R: its state, statements written to it and
// their ends, the values it reported, and what it says. RManager is the real
// R; tests drive the runner and the step views with a scripted session.
//
// Every accepted statement gets an id and ends exactly once, in the order
// written; R is ready when it runs and every statement written so far has
// ended.
class IRSession : public QObject
{
    Q_OBJECT

public:
    enum RStatus { Stopped = 0, Starting = 1, Started = 2, Error = 3 };
    Q_ENUM(RStatus)
    // How a statement ended: it ran to its end (an R error included), it was
    // interrupted, or R went away before it ended.
    enum StatementEnd { Finished, Interrupted, Lost };
    Q_ENUM(StatementEnd)

    explicit IRSession(QObject *parent = nullptr);

    virtual RStatus status() const = 0;
    // Statements were written that have not ended yet.
    virtual bool isBusy() const = 0;
    bool isReady() const { return status() == Started && !isBusy(); }
    virtual QString errorText() const = 0;

    virtual void launch() = 0;
    virtual void stop() = 0;
    virtual QString rPath() const = 0;
    virtual void setRPath(const QString &path) = 0;

    // Whether `interrupt` can work on this platform at all.
    virtual bool canInterrupt() const = 0;
    // Interrupts the running statement, or only statement `id` when it is
    // the one running; R keeps its state and returns to its prompt. False
    // when no statement's code was running.
    virtual bool interrupt(qint64 id = 0) = 0;

    // Writes one statement; the console shows `label` in place of the code.
    // Its id, or 0 when R is not running and nothing was written.
    virtual qint64 execute(const QString &code, const QString &label) = 0;

    QString outputFolder() const { return m_outputFolder; }
    // Without one trailing separator.
    void setOutputFolder(const QString &folder);
    // Prepares R for a program: working directory, empty workspace, and
    // orvo.programPath. The id of the statement that does it.
    qint64 initProgram(const QString &workingDirectory, const QString &programFolder);
    QString workingDirectory() const { return m_workingDirectory; }

    static QString variableCommand(const QString &name, const QString &expression);
    // The value last reported under `name`; "" when none was.
    QString variable(const QString &name) const { return m_variables.value(name); }
    bool hasVariable(const QString &name) const { return m_variables.contains(name); }
    // As if R had never reported a value under `name`.
    void forgetVariable(const QString &name) { m_variables.remove(name); }
    bool variableIsTrue(const QString &name) const;

signals:
    // The status or the busy state changed.
    void serverStatusChanged();
    void statementFinished(qint64 id, IRSession::StatementEnd end);
    void newRCommand(QString command, QVariantList arguments);
    void consoleNewLine(QString t, bool error, bool command);
    // What statement `statement`'s code printed: R's output while the code
    // ran, or with `error` what R wrote on its error pipe before the
    // statement ended. The console is told the same text.
    void statementOutput(qint64 statement, QString text, bool error);
    // R wrote an error text.
    void newError();
    // R runs but does not answer: the prelude did not load in time.
    void unresponsive();

protected:
    void storeVariable(const QString &name, const QString &value) { m_variables[name] = value; }

private:
    QString m_outputFolder;
    QString m_workingDirectory;
    QMap<QString, QString> m_variables;
};

#pragma once

#include "IRSession.h"

#include <QVector>

#include <functional>

// A scripted R for the runner's and the steps' state machines. Statements
// are recorded as written and end only when the test says so, in order,
// after `answer` has had its say (values, commands).
class FakeRSession : public IRSession
{
public:
    struct Statement
    {
        qint64 id = 0;
        QString code;
        QString label;
    };
    // Called as a statement ends, before its end is told.
    std::function<void(FakeRSession &, const Statement &)> answer;
    // Every statement written, in order.
    QVector<Statement> written;
    int interrupts = 0;

    explicit FakeRSession(RStatus status = Started) { m_status = status; }

    RStatus status() const override { return m_status; }
    bool isBusy() const override { return !m_running.isEmpty(); }
    QString errorText() const override { return QString(); }
    void launch() override { setStatus(Started); }
    void stop() override { setStatus(Stopped); }
    QString rPath() const override { return m_rPath; }
    void setRPath(const QString &path) override { m_rPath = path; }
    bool canInterrupt() const override { return true; }
    bool interrupt(qint64 id = 0) override
    {
        if (m_running.isEmpty() || (id != 0 && id != m_running.first().id))
            return false;
        ++interrupts;
        return true;
    }
    qint64 execute(const QString &code, const QString &label) override
    {
        if (m_status != Started)
            return 0;
        const Statement statement{++m_lastId, code, label};
        written.append(statement);
        m_running.append(statement);
        if (m_running.size() == 1)
            emit serverStatusChanged();
        return statement.id;
    }

    // The oldest statement ends. False when none runs.
    bool finishNext(StatementEnd end = Finished)
    {
        if (m_running.isEmpty())
            return false;
        if (answer)
            answer(*this, m_running.first());
        const qint64 id = m_running.takeFirst().id;
        emit statementFinished(id, end);
        if (m_running.isEmpty())
            emit serverStatusChanged();
        return true;
    }
    void finishAll()
    {
        while (finishNext()) {
        }
    }
    // R stops (or fails): the statements still running are lost.
    void setStatus(RStatus status)
    {
        m_status = status;
        if (status != Started) {
            while (!m_running.isEmpty())
                emit statementFinished(m_running.takeFirst().id, Lost);
        }
        emit serverStatusChanged();
    }
    void setValue(const QString &name, const QString &value) { storeVariable(name, value); }
    void say(const QString &command, const QVariantList &arguments)
    {
        emit newRCommand(command, arguments);
    }
    int running() const { return m_running.size(); }

private:
    RStatus m_status;
    QString m_rPath;
    qint64 m_lastId = 0;
    QVector<Statement> m_running;
};

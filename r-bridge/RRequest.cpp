/*
 * Carries one piece of code through waiting, running and its end, driven by two signals of the
 * session. The statement id ties the end signal to this request, so ends of other statements are
 * ignored.
 */
#include "RRequest.h"

RRequest::RRequest(IRSession *r, QObject *parent)
    : QObject(parent)
    , m_r(r)
{
    connect(m_r, &IRSession::serverStatusChanged, this, &RRequest::statusChanged);
    connect(m_r, &IRSession::statementFinished, this, &RRequest::statementFinished);
}

void RRequest::send(const QString &code, const QString &label, WhenLost whenLost, Start start)
{
    m_code = code;
    m_label = label;
    m_whenLost = whenLost;
    m_statement = 0;
    if (start == AtOnce || m_r->isReady())
        write();
    else
        wait();
}

void RRequest::cancel()
{
    m_state = Idle;
    m_statement = 0;
}

void RRequest::wait()
{
    m_state = Waiting;
    m_statement = 0;
    emit waiting();
}

void RRequest::write()
{
    if (m_code.isEmpty()) {
        m_state = Idle;
        emit finished(IRSession::Finished);
        return;
    }
    m_state = Running;
    m_statement = m_r->execute(m_code, m_label);
    // The state is already Running and the stored id is 0, so this call passes the check in
    // statementFinished() and follows the same choice between waiting again and ending as lost.
    if (m_statement == 0) { // R is not there to take it
        statementFinished(0, IRSession::Lost);
        return;
    }
    emit sent();
}

void RRequest::statusChanged()
{
    if (m_state == Waiting && m_r->isReady())
        write();
}

void RRequest::statementFinished(qint64 id, IRSession::StatementEnd end)
{
    if (m_state != Running || id != m_statement)
        return;
    if (end == IRSession::Lost && m_whenLost == AskAgain) {
        // R is gone; the next one is told by a status change, after the
        // runner has prepared it for the program.
        wait();
        return;
    }
    // The state is cleared before the signal, so a slot may call send() again without its new
    // request being overwritten here.
    m_state = Idle;
    m_statement = 0;
    emit finished(end);
}

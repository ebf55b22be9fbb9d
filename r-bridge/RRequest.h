#pragma once

#include "IRSession.h"

#include <QObject>

// One piece of work that ORVO asks of R: the code goes to R once R is ready,
// and the request ends with its own statement, not at the first moment R is
// idle. Code written before it (an "onChange" still running, a console
// statement) must not end the wait with values that are not this request's.
//
// When R goes away before the statement ended, a request that may ask again
// waits for the next R and sends the code once more; any other ends as lost.
//
// A request without code only waits: it ends as soon as R is ready.
//
// A request is idle, waiting for R, or running; send() while it waits or runs
// replaces what it was asked, and the end of the statement replaced is not
// told.
class RRequest : public QObject
{
    Q_OBJECT

public:
    enum State { Idle, Waiting, Running };
    enum WhenLost {
        AskAgain, // the code is sent again to the next R
        GiveUp    // the request ends as lost
    };
    enum Start {
        WhenReady, // the code waits until R is ready
        AtOnce     // written at once, behind what R is doing; lost when R is not there
    };

    explicit RRequest(IRSession *r, QObject *parent = nullptr);

    void send(const QString &code, const QString &label, WhenLost whenLost,
              Start start = WhenReady);
    // Forgets the request: nothing more is sent or told.
    void cancel();

    State state() const { return m_state; }
    // The statement that runs the code, while it runs; else 0.
    qint64 statement() const { return m_state == Running ? m_statement : 0; }

signals:
    // R is not ready: the code waits for it.
    void waiting();
    // The code was written to R.
    void sent();
    // The request's statement ended; with AskAgain never as Lost.
    void finished(IRSession::StatementEnd end);

private:
    void write();
    void statusChanged();
    void statementFinished(qint64 id, IRSession::StatementEnd end);
    void wait();

    IRSession *m_r;
    QString m_code;
    QString m_label;
    WhenLost m_whenLost = GiveUp;
    State m_state = Idle;
    qint64 m_statement = 0;
};

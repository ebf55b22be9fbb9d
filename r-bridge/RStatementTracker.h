#pragma once

#include "IRSession.h"
#include "ROutputDecoder.h"

#include <QQueue>

#include <optional>

// Knows, from what R prints, where each statement written to R stands.
//
// Statements go to R one line at a time: R reads its input through stdio
// while it waits on the pipe, so a second line that arrives in the same read
// sits in R's buffer, unseen, until more input comes. Each statement line
// first reports that R has begun it; after its prompt a second line reports
// its end (see RProtocol). Only those reports, which carry a token of this R
// process, count: prompts that program output fakes, or that an interrupt of
// an idle R prints, cannot end a statement.
//
// An interrupt reaches R only while it runs a statement's own code. When it
// stopped the code, R prints one prompt before the end report; when the code
// had ended already, the interrupt hits the idle R, which prints one more.
// So a statement was interrupted when no more prompts came than interrupts
// were sent.
//
// Protocol messages count only with the token as their first argument,
// which is dropped; without it they are console text, as data that a
// program prints may look like a message.
//
// R's debugger waits for input behind a prompt of its own, which nothing
// ORVO writes could answer while the statement holds R: it is quit at once.
class RStatementTracker
{
public:
    struct Action
    {
        enum Kind {
            Write,    // write `text` and a line feed to R
            Echo,     // a statement starts: the console shows its label `text`
            Console,  // console text; `id` is the statement whose code printed it
            Command,  // a protocol message for ORVO
            Finished, // statement `id` ended as `end`; `file` was its own
            Cancel,   // R waits for the rest of an unfinished statement: interrupt it
            Debugger  // R's debugger was entered; it is quit by the line `text`
        };
        Kind kind = Console;
        QString text;
        RCommand command;
        qint64 id = 0;
        IRSession::StatementEnd end = IRSession::Finished;
        QString file;
    };
    using Actions = QVector<Action>;

    // A new R process, whose reports and messages carry `token`.
    void restart(const QString &token);
    const QString &token() const { return m_token; }
    // Accepts a statement (one line of R code), run from `file` when that is
    // not empty. Its id.
    qint64 enqueue(const QString &line, const QString &label, const QString &file, Actions &out);
    void feed(const QVector<ROutputDecoder::Event> &events, Actions &out);
    // R went away: every statement not ended is lost.
    void dropAll(Actions &out);

    bool isBusy() const { return m_current.has_value(); }
    // The statement whose own code R is running now, if it may be
    // interrupted; 0 when there is none.
    qint64 interruptible() const;
    // The statement R is on, from its writing to its end report; 0 when
    // there is none.
    qint64 current() const { return m_current ? m_current->id : 0; }
    void interruptSent() { ++m_interrupts; }

private:
    enum Phase { Written, Running, Ending };
    struct Statement
    {
        qint64 id = 0;
        QString line;
        QString label;
        QString file;
    };

    bool isOwnReport(const RCommand &command, const QString &name, int arguments) const;
    void writeNext(Actions &out);
    void finish(IRSession::StatementEnd end, Actions &out);
    // Text that R printed; `statement` printed it, when not 0.
    static void console(const QString &text, qint64 statement, Actions &out);

    QString m_token;
    qint64 m_lastId = 0;
    QQueue<Statement> m_queue;
    std::optional<Statement> m_current;
    Phase m_phase = Written;
    int m_prompts = 0;
    int m_interrupts = 0;
    // The prompt after an end report belongs to the report's own line: it is
    // dropped, marker and the text after it.
    bool m_swallowPrompt = false;
    int m_swallowText = 0;
};

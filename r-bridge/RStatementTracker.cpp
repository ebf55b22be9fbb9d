/*
 * Sends queued statements to R one at a time and turns decoded output into actions, which are
 * appended to `out` for the caller to carry out in order. A statement is Written when its line
 * goes out, Running after its begin report and Ending after its first prompt; its end report
 * finishes it and lets the next one go.
 */
#include "RStatementTracker.h"

#include <QRegularExpression>

void RStatementTracker::restart(const QString &token)
{
    m_token = token;
    m_queue.clear();
    m_current.reset();
    m_swallowPrompt = false;
    m_swallowText = 0;
}

qint64 RStatementTracker::enqueue(const QString &line, const QString &label, const QString &file,
                                  Actions &out)
{
    // restart() leaves the counter alone, so an id is not reused when a new R starts.
    m_queue.enqueue({++m_lastId, line, label, file});
    if (!m_current)
        writeNext(out);
    return m_lastId;
}

qint64 RStatementTracker::interruptible() const
{
    return m_current && m_phase == Running ? m_current->id : 0;
}

void RStatementTracker::writeNext(Actions &out)
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.dequeue();
    m_phase = Written;
    m_prompts = 0;
    m_interrupts = 0;
    Action echo{Action::Echo, m_current->label, {}, 0, IRSession::Finished, {}};
    out.append(echo);
    out.append({Action::Write,
                RProtocol::beginStatement(m_token, m_current->id) + m_current->line,
                {},
                0,
                IRSession::Finished,
                {}});
}

// The end is listed before the next statement's echo and line, so the caller learns of it first.
void RStatementTracker::finish(IRSession::StatementEnd end, Actions &out)
{
    out.append({Action::Finished, {}, {}, m_current->id, end, m_current->file});
    m_current.reset();
    writeNext(out);
}

void RStatementTracker::dropAll(Actions &out)
{
    // The current statement goes back to the front, so losses are told in the order the statements
    // were queued. Nothing further is written.
    if (m_current)
        m_queue.prepend(*std::exchange(m_current, std::nullopt));
    for (const Statement &statement : qAsConst(m_queue))
        out.append({Action::Finished, {}, {}, statement.id, IRSession::Lost, statement.file});
    m_queue.clear();
    m_swallowPrompt = false;
    m_swallowText = 0;
}

void RStatementTracker::console(const QString &text, qint64 statement, Actions &out)
{
    if (text.isEmpty())
        return;
    // Joins only neighbouring text of the same statement; any action in between keeps its place.
    if (!out.isEmpty() && out.last().kind == Action::Console && out.last().id == statement)
        out.last().text += text;
    else
        out.append({Action::Console, text, {}, statement, IRSession::Finished, {}});
}

bool RStatementTracker::isOwnReport(const RCommand &command, const QString &name,
                                    int arguments) const
{
    return command.name == name && command.arguments.size() == arguments &&
           command.arguments.first().toString() == m_token;
}

void RStatementTracker::feed(const QVector<ROutputDecoder::Event> &events, Actions &out)
{
    for (const ROutputDecoder::Event &event : events) {
        switch (event.kind) {
        case ROutputDecoder::Event::Text: {
            QString text = event.text;
            // While the prompt to be swallowed is still to come, text belongs to what precedes it
            // and is kept. Afterwards the count may span several text events.
            if (!m_swallowPrompt && m_swallowText > 0) {
                const int dropped = qMin(m_swallowText, text.size());
                text.remove(0, dropped);
                m_swallowText -= dropped;
            }
            // Between its begin report and its first prompt, what R prints
            // is the statement's; the prompt's own text is R's.
            console(text, interruptible(), out);
            break;
        }
        case ROutputDecoder::Event::Prompt:
            if (std::exchange(m_swallowPrompt, false))
                break;
            m_swallowText = 0;
            // A prompt before the begin report is not this statement's. Later ones are all
            // counted, but only the first asks for the end report.
            if (m_current && m_phase != Written && ++m_prompts == 1) {
                m_phase = Ending;
                out.append({Action::Write,
                            RProtocol::endStatement(m_token, m_current->id),
                            {},
                            0,
                            IRSession::Finished,
                            {}});
            }
            break;
        case ROutputDecoder::Event::Continuation:
            // R is waiting for the rest of an incomplete statement and would take the next line as
            // part of it, so the input is cancelled instead.
            if (m_current && m_phase == Running) {
                ++m_interrupts;
                out.append({Action::Cancel, {}, {}, m_current->id, IRSession::Interrupted, {}});
            }
            break;
        case ROutputDecoder::Event::Message: {
            m_swallowText = 0;
            const RCommand &command = event.command;
            if (isOwnReport(command, RProtocol::beginCommand, 2)) {
                if (m_current && m_phase == Written &&
                    command.arguments.at(1).toString() == QString::number(m_current->id))
                    m_phase = Running;
            } else if (isOwnReport(command, RProtocol::endCommand, 3)) {
                if (m_current && m_phase == Ending &&
                    command.arguments.at(1).toString() == QString::number(m_current->id)) {
                    // The end report's line brings a prompt of its own, which must not count for
                    // the next statement. With the prompt "•%¤> " the length is 5: the marker
                    // takes 3, and the 2 characters after it are dropped as text. A length below
                    // 3, or one that is not a number and so reads as 0, swallows nothing.
                    const int prompt = command.arguments.at(2).toString().toInt();
                    m_swallowPrompt = prompt >= RProtocol::promptMarker.size();
                    m_swallowText = m_swallowPrompt ? prompt - RProtocol::promptMarker.size() : 0;
                    // One cancelled continuation followed by one prompt gives 1 <= 1, interrupted.
                    // A second prompt means R went on to run something after the cancel, so 2 > 1
                    // counts as finished.
                    finish(m_interrupts > 0 && m_prompts <= m_interrupts ? IRSession::Interrupted
                                                                         : IRSession::Finished,
                           out);
                }
            } else if (!command.arguments.isEmpty() &&
                       command.arguments.first().toString() == m_token &&
                       command.name != RProtocol::beginCommand &&
                       command.name != RProtocol::endCommand) {
                // The token has served its purpose and is left out of the arguments passed on.
                out.append({Action::Command,
                            {},
                            {command.name, command.arguments.mid(1)},
                            0,
                            IRSession::Finished,
                            {}});
            } else {
                // Without the token, or with a begin or end report of the wrong argument count, it
                // is ordinary output and is shown as printed.
                console(event.text, interruptible(), out);
            }
            break;
        }
        }
    }
    // The prompt of R's browser lacks the marker, so it arrives as text. It counts only at the
    // very end of the output, where R is waiting for input; "Q" leaves the browser.
    static const QRegularExpression debugger(QStringLiteral("Browse\\[\\d+\\]> $"));
    if (m_current && m_phase == Running && !events.isEmpty() &&
        events.last().kind == ROutputDecoder::Event::Text &&
        debugger.match(events.last().text).hasMatch())
        out.append(
            {Action::Debugger, QStringLiteral("Q"), {}, m_current->id, IRSession::Finished, {}});
}

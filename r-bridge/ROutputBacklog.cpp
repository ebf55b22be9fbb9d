/*
 * Collects text as pieces in arrival order and counts their line feeds. append() lets the count
 * reach 21000 before cutting to 20000, and take() makes the final cut before handing the pieces
 * over.
 */
#include "ROutputBacklog.h"

void ROutputBacklog::append(const QString &text, Kind kind)
{
    // Plain output joins the piece before it; a coloured text keeps its own,
    // for its first line is coloured.
    if (kind == Output && !m_pieces.isEmpty() && m_pieces.last().kind == Output)
        m_pieces.last().text += text;
    else
        m_pieces.append({text, kind});
    m_lines += int(text.count(QLatin1Char('\n')));
    if (m_lines >= maximumLines + trimmedLines)
        dropOldest(m_lines - maximumLines);
}

QVector<ROutputBacklog::Piece> ROutputBacklog::take()
{
    if (m_lines > maximumLines)
        dropOldest(m_lines - maximumLines);
    m_lines = 0;
    return std::exchange(m_pieces, {});
}

void ROutputBacklog::clear()
{
    m_pieces.clear();
    m_lines = 0;
}

void ROutputBacklog::dropOldest(int lines)
{
    // A line may span pieces: dropping 2 lines from "a\nb", "c\nd\n" removes the first piece
    // whole, then "c\n", and leaves "d\n". `piece` ends as the number of leading pieces to remove.
    int piece = 0;
    for (; piece < m_pieces.size() && lines > 0; ++piece) {
        QString &text = m_pieces[piece].text;
        int cut = 0;
        for (; lines > 0; --lines) {
            const int end = text.indexOf(QLatin1Char('\n'), cut);
            if (end < 0)
                break;
            cut = end + 1;
            --m_lines;
        }
        if (lines > 0 || cut == text.size())
            continue; // the whole piece goes
        text.remove(0, cut);
        break;
    }
    m_pieces.remove(0, piece);
}

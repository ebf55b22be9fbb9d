#include "ROutputDecoder.h"

#include <QRegularExpression>

ROutputDecoder::ROutputDecoder(QTextCodec *codec, bool removeEcho)
    : m_codec(codec)
    , m_decoder(codec->makeDecoder())
    , m_removeEcho(removeEcho)
{}

void ROutputDecoder::reset()
{
    m_decoder.reset(m_codec->makeDecoder());
    m_pendingEchoes.clear();
    m_echoDue = true;
    m_raw.clear();
    m_buffer.clear();
}

void ROutputDecoder::lineWritten(const QString &line)
{
    if (m_removeEcho)
        m_pendingEchoes.append(line);
}

ROutputDecoder::Result ROutputDecoder::feed(const QByteArray &bytes)
{
    Result result;
    m_raw += m_decoder->toUnicode(bytes);
    const int before = m_buffer.size();
    if (m_removeEcho)
        removeEchoes();
    else
        m_buffer += std::exchange(m_raw, QString());
    if (m_buffer.size() == before && m_buffer.isEmpty())
        return result;
    // Messages and markers all start with a bullet; plain output skips the
    // pattern searches. An unfinished message starts after the last end sign.
    const int lastBullet = m_buffer.lastIndexOf(RProtocol::bullet);
    if (lastBullet >= 0 && RProtocol::partialMessagePattern()
                               .match(m_buffer, m_buffer.lastIndexOf(RProtocol::messageEnd) + 1)
                               .hasMatch())
        return result;

    result.handled = true;
    QString rest;
    if (lastBullet < 0) {
        rest = std::exchange(m_buffer, QString());
    } else {
        int from = 0;
        auto matches = RProtocol::messagePattern().globalMatch(m_buffer);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            result.commands.append(
                {match.captured(1), RProtocol::decodeArguments(match.captured(2))});
            rest += QStringView(m_buffer).mid(from, match.capturedStart() - from);
            from = match.capturedEnd();
        }
        rest += QStringView(m_buffer).mid(from);
        m_buffer.clear();
    }

    result.prompts = rest.count(RProtocol::promptMarker);
    if (result.prompts > 0)
        rest.remove(RProtocol::promptMarker);
    if (rest.contains(QLatin1Char('\b')))
        rest.remove(QStringLiteral("_\b"));
    result.console = rest;
    return result;
}

// R prints a prompt, reads a line and echoes it, so an echo follows the last
// prompt marker (or the very first prompt) on the same line, after whatever
// text the prompt has. Text is passed on up to each marker; after a marker it
// is held until its line is complete, then the echo at the end of that line
// is cut off.
void ROutputDecoder::removeEchoes()
{
    int pos = 0;
    while (pos < m_raw.size()) {
        if (m_echoDue) {
            const int lineEnd = m_raw.indexOf(QLatin1Char('\n'), pos);
            if (lineEnd < 0) {
                // A prompt waiting for input with nothing written: show it.
                if (m_pendingEchoes.isEmpty()) {
                    m_buffer += QStringView(m_raw).mid(pos);
                    pos = m_raw.size();
                }
                break;
            }
            takeEcho(QStringView(m_raw).mid(pos, lineEnd - pos));
            pos = lineEnd + 1;
            m_echoDue = false;
            continue;
        }
        const int marker = m_raw.indexOf(RProtocol::promptMarker, pos);
        if (marker < 0) {
            // Hold back what may be the start of a marker.
            int keep = 0;
            for (int n = qMin(RProtocol::promptMarker.size() - 1, m_raw.size() - pos); n > 0; --n) {
                if (QStringView(m_raw).right(n) == QStringView(RProtocol::promptMarker).left(n)) {
                    keep = n;
                    break;
                }
            }
            m_buffer += QStringView(m_raw).mid(pos, m_raw.size() - pos - keep);
            pos = m_raw.size() - keep;
            break;
        }
        const int afterMarker = marker + RProtocol::promptMarker.size();
        m_buffer += QStringView(m_raw).mid(pos, afterMarker - pos);
        pos = afterMarker;
        m_echoDue = true;
    }
    m_raw.remove(0, pos);
}

// `line` holds the echo of the next line written, or of a later one when R
// code (readline(), menu()) read lines itself. What precedes the echo is the
// prompt's own text. When the statement fails, R may end the echo's line
// with a carriage return and a cursor-up sequence; those go with the echo.
void ROutputDecoder::takeEcho(QStringView line)
{
    static const QRegularExpression trailer(QStringLiteral("^ ?\\r?(\\x1b\\[A)?$"));
    for (int i = 0; i < m_pendingEchoes.size(); ++i) {
        const QString &echo = m_pendingEchoes.at(i);
        const int at = echo.isEmpty() ? line.size() : int(line.lastIndexOf(echo));
        if (at < 0 || !trailer.match(line.mid(at + echo.size()).toString()).hasMatch())
            continue;
        m_buffer += line.left(at);
        m_pendingEchoes.erase(m_pendingEchoes.begin(), m_pendingEchoes.begin() + i + 1);
        return;
    }
    m_buffer += line;
    m_buffer += QLatin1Char('\n');
}

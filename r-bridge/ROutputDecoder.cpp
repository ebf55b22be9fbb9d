#include "ROutputDecoder.h"

ROutputDecoder::ROutputDecoder(QTextCodec *codec)
    : m_codec(codec)
    , m_decoder(codec->makeDecoder())
{}

void ROutputDecoder::reset()
{
    m_decoder.reset(m_codec->makeDecoder());
    m_buffer.clear();
}

ROutputDecoder::Result ROutputDecoder::feed(const QByteArray &bytes)
{
    Result result;
    m_buffer += m_decoder->toUnicode(bytes);
    if (m_buffer.isEmpty())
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

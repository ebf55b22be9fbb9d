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
    // Messages and markers all start with a bullet; plain output skips the
    // pattern searches. An unfinished message starts after the last end sign.
    const int lastBullet = m_buffer.lastIndexOf(RProtocol::bullet);
    if (lastBullet >= 0 && RProtocol::partialMessagePattern()
                               .match(m_buffer, m_buffer.lastIndexOf(RProtocol::messageEnd) + 1)
                               .hasMatch())
        return result;

    result.handled = true;
    QString buffer = std::exchange(m_buffer, QString());
    // An underscore at the end may be the first half of an overstrike
    // ("_\b"); it waits for the next read to know.
    if (buffer.endsWith(QLatin1Char('_'))) {
        buffer.chop(1);
        m_buffer = QStringLiteral("_");
    }
    if (lastBullet < 0) {
        appendText(result.events, buffer);
        return result;
    }
    int from = 0;
    auto matches = RProtocol::messagePattern().globalMatch(buffer);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        appendText(result.events, QStringView(buffer).mid(from, match.capturedStart() - from));
        Event message;
        message.kind = Event::Message;
        message.text = match.captured(0);
        message.command = {match.captured(1), RProtocol::decodeArguments(match.captured(2))};
        result.events.append(message);
        from = match.capturedEnd();
    }
    appendText(result.events, QStringView(buffer).mid(from));
    return result;
}

// Splits text at prompt markers; what lies between them is console text.
void ROutputDecoder::appendText(QVector<Event> &events, QStringView text)
{
    while (!text.isEmpty()) {
        const int prompt = text.indexOf(RProtocol::promptMarker);
        const int continuation = text.indexOf(RProtocol::continuationMarker);
        int cut = text.size();
        Event::Kind marker = Event::Prompt;
        int markerLength = RProtocol::promptMarker.size();
        if (prompt >= 0 && (continuation < 0 || prompt < continuation)) {
            cut = prompt;
        } else if (continuation >= 0) {
            cut = continuation;
            marker = Event::Continuation;
            markerLength = RProtocol::continuationMarker.size();
        }
        if (cut > 0) {
            QString piece = text.left(cut).toString();
            if (piece.contains(QLatin1Char('\b')))
                piece.remove(QStringLiteral("_\b"));
            if (!events.isEmpty() && events.last().kind == Event::Text)
                events.last().text += piece;
            else if (!piece.isEmpty())
                events.append({Event::Text, piece, {}});
        }
        if (cut == text.size())
            return;
        events.append({marker, QString(), {}});
        text = text.mid(cut + markerLength);
    }
}

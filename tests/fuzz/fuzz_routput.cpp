// Feeds arbitrary bytes to the decoder of R's output, whole and cut into
// pieces whose sizes come from the first byte. Cut anywhere (inside a
// message, inside a UTF-8 character) the pieces must decode exactly as the
// whole does: no console text lost or doubled, no message decoded before it
// was printed whole.

#include "Platform.h"
#include "ROutputDecoder.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>
#include <random>

namespace {
// The events as one text, adjacent texts joined: a cut may split a text in
// two. Bytes that are no UTF-8 become one replacement character or several,
// depending on where the cut falls; a run of them counts as one.
QString canonical(const QVector<ROutputDecoder::Event> &events)
{
    QString out;
    bool inText = false;
    for (const ROutputDecoder::Event &event : events) {
        if (event.kind == ROutputDecoder::Event::Text) {
            if (!inText)
                out += QStringLiteral("\nT:");
            out += event.text;
            inText = true;
            continue;
        }
        inText = false;
        if (event.kind == ROutputDecoder::Event::Message) {
            out += QStringLiteral("\nM:") + event.command.name;
            for (const QVariant &argument : event.command.arguments)
                out += QStringLiteral("|") + argument.toStringList().join(QLatin1Char(','));
        } else {
            out += event.kind == ROutputDecoder::Event::Prompt ? QStringLiteral("\nP")
                                                               : QStringLiteral("\nC");
        }
    }
    static const QRegularExpression replaced(QStringLiteral("\uFFFD+"));
    return out.replace(replaced, QStringLiteral("\uFFFD"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    ROutputDecoder whole(Platform::rCodec());
    const ROutputDecoder::Result all = whole.feed(bytes);

    ROutputDecoder pieces(Platform::rCodec());
    std::minstd_rand cuts(data[0] + 1u);
    QVector<ROutputDecoder::Event> events;
    bool handled = true;
    for (int at = 0; at < bytes.size();) {
        const int length = 1 + int(cuts() % 40);
        const ROutputDecoder::Result result = pieces.feed(bytes.mid(at, length));
        handled = result.handled;
        if (result.handled)
            events += result.events;
        at += length;
    }
    if (bytes.isEmpty())
        return 0;
    if (handled != all.handled)
        std::abort();
    if (all.handled && canonical(events) != canonical(all.events))
        std::abort();
    return 0;
}

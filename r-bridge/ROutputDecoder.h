#pragma once

#include "RProtocol.h"

#include <QStringList>
#include <QTextCodec>
#include <QVector>

#include <memory>

// Turns R's standard output, read in arbitrary pieces, into protocol
// messages, prompt markers and console text.
//
// Bytes are decoded with a decoder that keeps its state between reads, so a
// character split between two reads comes out whole. Where R echoes the lines
// it reads (R on a pipe outside Windows), the echo of every line written to R
// is removed before anything else looks at the text: it must neither reach
// the console nor be read as a message.
class ROutputDecoder
{
public:
    struct Result
    {
        // False while the output ends inside a message or an echo: nothing
        // of it is handled until more arrives.
        bool handled = false;
        // Messages in order of appearance, value reports ("V") included.
        QVector<RCommand> commands;
        // How many prompt markers the text held.
        int prompts = 0;
        // Everything else, with R's underscore-backspace overstrikes removed.
        QString console;
    };

    ROutputDecoder(QTextCodec *codec, bool removeEcho);

    // Forgets all state: a new R process starts.
    void reset();
    // A line (without its line feed) was written to R; its echo is expected.
    void lineWritten(const QString &line);
    Result feed(const QByteArray &bytes);

private:
    // Moves what R wrote, minus echoes, from m_raw to m_buffer.
    void removeEchoes();
    void takeEcho(QStringView line);

    QTextCodec *m_codec;
    std::unique_ptr<QTextDecoder> m_decoder;
    bool m_removeEcho;
    QStringList m_pendingEchoes;
    bool m_echoDue = true;
    QString m_raw;
    QString m_buffer;
};

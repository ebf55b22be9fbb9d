#pragma once

#include "RProtocol.h"

#include <QTextCodec>
#include <QVector>

#include <memory>

// Turns R's standard output, read in arbitrary pieces, into protocol
// messages, prompt markers and console text.
//
// Bytes are decoded with a decoder that keeps its state between reads, so a
// character split between two reads comes out whole. R is started so that it
// does not echo what it reads, so everything here is R's own output.
class ROutputDecoder
{
public:
    struct Result
    {
        // False while the output ends inside a message: nothing
        // of it is handled until more arrives.
        bool handled = false;
        // Messages in order of appearance, value reports ("V") included.
        QVector<RCommand> commands;
        // How many prompt markers the text held.
        int prompts = 0;
        // Everything else, with R's underscore-backspace overstrikes removed.
        QString console;
    };

    explicit ROutputDecoder(QTextCodec *codec);

    // Forgets all state: a new R process starts.
    void reset();
    Result feed(const QByteArray &bytes);

private:
    QTextCodec *m_codec;
    std::unique_ptr<QTextDecoder> m_decoder;
    QString m_buffer;
};

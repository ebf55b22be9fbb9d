#pragma once

#include "RProtocol.h"

#include <QTextCodec>
#include <QVector>

#include <memory>

// Turns R's standard output, read in arbitrary pieces, into an ordered list of
// console text, protocol messages, prompts and continuation prompts.
//
// Bytes are decoded with a decoder that keeps its state between reads, so a
// character split between two reads comes out whole. R is started so that it
// does not echo what it reads, so everything here is R's own output.
class ROutputDecoder
{
public:
    struct Event
    {
        enum Kind { Text, Message, Prompt, Continuation };
        Kind kind = Text;
        // Text: the text, R's underscore-backspace overstrikes removed.
        // Message: the message as R printed it.
        QString text;
        // Message: the decoded message.
        RCommand command;
    };
    struct Result
    {
        // False while the output ends inside a message: nothing
        // of it is handled until more arrives.
        bool handled = false;
        // In order of appearance; no two Text events follow each other.
        QVector<Event> events;
    };

    explicit ROutputDecoder(QTextCodec *codec);

    // Forgets all state: a new R process starts.
    void reset();
    Result feed(const QByteArray &bytes);

private:
    void appendText(QVector<Event> &events, QStringView text);

    QTextCodec *m_codec;
    std::unique_ptr<QTextDecoder> m_decoder;
    QString m_buffer;
};

#pragma once

#include <QTextCodec>

// Decodes zip entry names stored without the UTF-8 flag. Zip tools on Windows
// write such names in the DOS code page IBM437, while tools elsewhere write
// UTF-8 without setting the flag. A name that is valid UTF-8 is therefore read
// as UTF-8 (plain ASCII is both), and any other name as IBM437, which maps
// every byte to a character, so no name is ever lost. Names are encoded as
// UTF-8.
class EntryNameCodec : public QTextCodec
{
public:
    // The process-wide instance (Qt keeps codecs for the process lifetime).
    static EntryNameCodec *instance();

    static QString decode(const QByteArray &name);

    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length,
                                  ConverterState *state) const override;

private:
    EntryNameCodec() = default;
};

#pragma once

#include <QByteArray>
#include <QString>

// Checks a file against a minisign signature: an Ed25519 signature over the
// file's BLAKE2b-512 hash ("ED"), made by the key whose public half is
// given, and the signature of the trusted comment. Only "" means authentic.
class MinisignSignature
{
public:
    // `publicKey`: the key as minisign prints it (base64), with or without
    // its comment line.
    // `trustedComment` receives the signed comment of an authentic file.
    static QString verify(const QString &filePath, const QByteArray &signatureFile,
                          const QString &publicKey, QByteArray *trustedComment = nullptr);
};

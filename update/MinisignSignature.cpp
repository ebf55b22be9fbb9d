/*
 * Decides whether a file matches a minisign signature, and hands out the signed comment when it
 * does. verify() decodes the key and the signature, checks their layout and key id, hashes the
 * file in pieces, then verifies two signatures: one over the hash, one over the comment. A failing
 * step returns its own message at once, and the comment is written out only after both signatures
 * have passed.
 */
#include "MinisignSignature.h"

#include <QFile>
#include <QList>

#include <sodium.h>

namespace {
constexpr int keyIdSize = 8;

// The last non-comment line of a minisign key file.
QByteArray keyLine(const QString &text)
{
    // A bare key is a single line and is taken as it is. With several candidates the last one
    // wins; with none the array stays empty and fails the size test in verify().
    QByteArray line;
    for (const QByteArray &each : text.toLatin1().split('\n')) {
        const QByteArray trimmed = each.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith("untrusted comment:"))
            line = trimmed;
    }
    return line;
}
} // namespace

QString MinisignSignature::verify(const QString &filePath, const QByteArray &signatureFile,
                                  const QString &publicKeyText, QByteArray *trustedComment)
{
    if (sodium_init() < 0)
        return QStringLiteral("no cryptography library");
    const QByteArray key = QByteArray::fromBase64(keyLine(publicKeyText));
    // Two bytes of algorithm, eight of key id and 32 of key make 42 in all.
    if (key.size() != 2 + keyIdSize + int(crypto_sign_PUBLICKEYBYTES) || !key.startsWith("Ed"))
        return QStringLiteral("the public key is not a minisign key");

    // untrusted comment, signature, trusted comment, global signature
    const QList<QByteArray> lines = signatureFile.split('\n');
    if (lines.size() < 4 || !lines.at(0).startsWith("untrusted comment:") ||
        !lines.at(2).startsWith("trusted comment: "))
        return QStringLiteral("the signature file is not a minisign signature");
    const QByteArray signature = QByteArray::fromBase64(lines.at(1).trimmed());
    const QByteArray trusted = lines.at(2).mid(int(qstrlen("trusted comment: ")));
    const QByteArray global = QByteArray::fromBase64(lines.at(3).trimmed());
    // The signature must hold 2 + 8 + 64 = 74 bytes and the global one a bare 64. The pointer
    // offsets below rely on these sizes to stay inside the arrays.
    if (signature.size() != 2 + keyIdSize + int(crypto_sign_BYTES) ||
        global.size() != int(crypto_sign_BYTES))
        return QStringLiteral("the signature file is not a minisign signature");
    if (!signature.startsWith("ED"))
        return QStringLiteral("the signature is not over the file's hash");
    // Telling a different key apart here gives a clearer message than the failed verification that
    // would follow.
    if (signature.mid(2, keyIdSize) != key.mid(2, keyIdSize))
        return QStringLiteral("the signature was made with another key");
    const auto *publicKey =
        reinterpret_cast<const unsigned char *>(key.constData()) + 2 + keyIdSize;
    const auto *signatureBytes =
        reinterpret_cast<const unsigned char *>(signature.constData()) + 2 + keyIdSize;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(filePath);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Reading 1 MiB at a time keeps memory use flat however large the archive is.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return QStringLiteral("cannot read %1").arg(filePath);
        crypto_generichash_update(
            &state, reinterpret_cast<const unsigned char *>(chunk.constData()), chunk.size());
    }
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    if (crypto_sign_verify_detached(signatureBytes, hash, sizeof hash, publicKey) != 0)
        return QStringLiteral("the signature does not match the file");

    // The trusted comment is signed together with the signature.
    const QByteArray signedComment =
        QByteArray(reinterpret_cast<const char *>(signatureBytes), crypto_sign_BYTES) + trusted;
    // The signed text is the 64 signature bytes followed by the comment, which ties the comment to
    // this file: one copied from another signature fails here.
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(global.constData()),
            reinterpret_cast<const unsigned char *>(signedComment.constData()),
            signedComment.size(), publicKey) != 0)
        return QStringLiteral("the trusted comment was changed");
    if (trustedComment)
        *trustedComment = trusted;
    return QString();
}

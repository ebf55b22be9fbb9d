// Feeds arbitrary bytes to the update signature check as the signature file,
// against a file and the development key.

#include "MinisignSignature.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    static const QString file = [] {
        const QString path = scratch.filePath(QStringLiteral("update.zip"));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write("an update");
        return path;
    }();
    static const QString key = [] {
        QFile in(QStringLiteral(ORVO_FUZZ_KEY));
        return in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readAll()) : QString();
    }();
    const QByteArray signature(reinterpret_cast<const char *>(data), int(size));
    // Nobody without the secret key makes a signature that passes.
    if (MinisignSignature::verify(file, signature, key).isEmpty())
        std::abort();
    return 0;
}

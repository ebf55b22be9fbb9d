/*
 * Seals a secret into prefixed Base64 text for the settings and opens it again. write() stores
 * what protect() returns; read() tells sealed text from clear text by the prefix, then calls
 * reveal() or sends clear text through write(). The platform decides between two pairs of
 * protect() and reveal(): the Windows pair leaves the key to the system, the other gets it from
 * loadKey(), which may create it for protect() but not for reveal(). Failure is an empty string
 * from protect() and nullopt from reveal(), so an empty secret and an unreadable one stay
 * distinct.
 */
#include "SecretStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#else
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_WIN
const QString prefix = QStringLiteral("dpapi:");
#else
const QString prefix = QStringLiteral("sodium:");

// The key file and its folder must belong to us and be closed to others.
bool privateToUser(const QString &path, mode_t forbidden)
{
    struct stat info;
    // lstat() looks at a link itself, so a link is refused even when its target would pass. With
    // 077 forbidden, mode 0600 leaves 0 and passes, while 0640 leaves 040 and fails. A path that
    // does not exist fails as well.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & forbidden) == 0;
}

// A new key in place of `keyFile`, written beside it and renamed over it,
// so that no reader ever sees half a key. Empty when it cannot be written.
QByteArray replaceKey(const QString &keyFile)
{
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    QTemporaryFile file(keyFile + QStringLiteral(".XXXXXX")); // created for us alone
    // The order matters: the bytes are flushed to disk before the rename gives them the final
    // name, so a crash does not leave that name on an unwritten file. On failure the temporary
    // file's destructor deletes it.
    if (!file.open() || file.write(key) != key.size() || !file.flush() ||
        ::fsync(file.handle()) != 0 ||
        ::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(keyFile).constData()) != 0)
        return QByteArray();
    file.setAutoRemove(false);
    return key;
}

// The key, created on first use, and made anew when the file holds no whole
// key (a write that was cut short): what it sealed is lost either way. Empty
// when the file is not safe to use, or damaged and not to be replaced.
QByteArray loadKey(const QString &keyFile, bool create)
{
    if (sodium_init() < 0)
        return QByteArray();
    const QString folder = QFileInfo(keyFile).absolutePath();
    // The mode is set only on a folder made here, since mkpath() follows the umask; an existing
    // folder keeps its mode and is refused below if it is open to others.
    if (create && !QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    if (!privateToUser(folder, 077))
        return QByteArray();
    if (QFileInfo::exists(keyFile)) {
        if (!privateToUser(keyFile, 077))
            return QByteArray();
        QFile file(keyFile);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        // Asking for one byte more than a key exposes a file that is too long; otherwise its first
        // part would pass as a whole key.
        const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    return create ? replaceKey(keyFile) : QByteArray();
}
#endif
} // namespace

SecretStore::SecretStore(const QString &keyFile)
    : m_keyFile(keyFile)
{}

SecretStore SecretStore::forUser()
{
    return SecretStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                       QStringLiteral("/keys/secrets.key"));
}

bool SecretStore::isProtected(const QString &stored)
{
    return stored.startsWith(prefix);
}

#ifdef Q_OS_WIN
QString SecretStore::protect(const QString &secret) const
{
    QByteArray plain = secret.toUtf8();
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(plain.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return QString();
    // Copies the bytes, because the buffer the system allocated is freed on the next line.
    const QByteArray sealed(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    const QString secret =
        QString::fromUtf8(reinterpret_cast<const char *>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return secret;
}
#else
QString SecretStore::protect(const QString &secret) const
{
    const QByteArray key = loadKey(m_keyFile, true);
    if (key.isEmpty())
        return QString();
    const QByteArray plain = secret.toUtf8();
    // Laid out as nonce (24 bytes), authentication tag (16) and ciphertext as long as the secret:
    // 10 bytes of UTF-8 give 50 bytes, or 68 Base64 characters. The nonce is needed to open the
    // box and need not be secret.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                      Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretStore::reveal(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    const QByteArray key = loadKey(m_keyFile, false);
    // Fewer than 40 bytes cannot hold nonce and tag, and would make the size below negative.
    if (key.isEmpty() || sealed.size() < overhead)
        return std::nullopt;
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // Changed text or another key fails the tag check and gives a nonzero result; `plain` is then
    // dropped.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}
#endif

std::optional<QString> SecretStore::read(QSettings &settings, const QString &key) const
{
    const QString stored = settings.value(key).toString();
    if (stored.isEmpty())
        return QString();
    if (isProtected(stored))
        return reveal(stored);
    // If sealing fails, the stored text stays as it was and the next read tries again; the caller
    // gets the secret either way.
    write(settings, key, stored);
    return stored;
}

bool SecretStore::write(QSettings &settings, const QString &key, const QString &secret) const
{
    if (secret.isEmpty()) {
        settings.setValue(key, QString());
        return true;
    }
    const QString sealed = protect(secret);
    if (sealed.isEmpty())
        return false;
    settings.setValue(key, sealed);
    return true;
}

#pragma once

#include <QString>

#include <optional>

class QSettings;

// Keeps secrets (the proxy password) out of the settings in readable form.
//
// On Windows a secret is encrypted with DPAPI, bound to the user's logon.
// Elsewhere it is encrypted with libsodium's secretbox (XSalsa20-Poly1305,
// authenticated) under a random key of the user's own, kept in a file that
// only the user can read, with a fresh nonce at every write. This protects the
// secret in the settings file, in backups and copies of it, and against other
// users of the machine; it does not protect against programs running as the
// same user, who can read the key file. A key file that others could read or
// replace is refused rather than used; one that holds no whole key is
// replaced by a new key at the next write.
class SecretStore
{
public:
    // `keyFile` is where the key lives (ignored on Windows).
    explicit SecretStore(const QString &keyFile);
    // The store of this user, its key in the application data folder.
    static SecretStore forUser();

    // The protected form of `secret`; empty when it cannot be protected.
    QString protect(const QString &secret) const;
    // The secret behind a protected form; nothing when it is not one or
    // cannot be opened.
    std::optional<QString> reveal(const QString &stored) const;
    // Whether a stored text is in protected form at all (else: clear text).
    static bool isProtected(const QString &stored);

    // A secret setting; "" when none is stored, nothing when the stored one
    // cannot be opened (its key was lost or damaged). A value found in clear
    // text (written by an older installation) is returned and stored
    // protected from now on, once it can be protected.
    std::optional<QString> read(QSettings &settings, const QString &key) const;
    // Stores the protected form; "" is stored as "". A secret that cannot be
    // protected is not stored, the stored value stays as it was, and the
    // result is false.
    bool write(QSettings &settings, const QString &key, const QString &secret) const;

private:
    QString m_keyFile;
};

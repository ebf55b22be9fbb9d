#pragma once

#include <QByteArray>
#include <QString>

// An update archive as its minisign signature vouches for it. The signed
// trusted comment names the version the archive brings, in one field
// "version:2.0.3" among others separated by tabs, so that an older archive,
// however well signed, is never installed over a newer ORVO.
struct SignedUpdate
{
    enum Verdict { Newer, NotAuthentic, NotNewer };

    Verdict verdict = NotAuthentic;
    // Why the archive is refused; "" for a newer one.
    QString problem;
    // The version the trusted comment names.
    QString version;

    static SignedUpdate check(const QString &archive, const QByteArray &signatureFile,
                              const QString &publicKey, const QString &runningVersion);
};

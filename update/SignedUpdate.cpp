/*
 * Turns a signature check into a verdict on an update: first whether it is authentic, then whether
 * its version exceeds the running one. The comment is parsed only after verify() has accepted it,
 * so an unsigned version is never considered.
 */
#include "SignedUpdate.h"

#include "MinisignSignature.h"

#include <QList>
#include <QRegularExpression>
#include <QVersionNumber>

SignedUpdate SignedUpdate::check(const QString &archive, const QByteArray &signatureFile,
                                 const QString &publicKey, const QString &runningVersion)
{
    SignedUpdate update;
    QByteArray comment;
    update.problem = MinisignSignature::verify(archive, signatureFile, publicKey, &comment);
    if (!update.problem.isEmpty())
        return update;
    // The archive is authentic from here on; a refusal below keeps this verdict and only explains
    // itself in `problem`.
    update.verdict = NotNewer;
    QList<QByteArray> versions;
    for (const QByteArray &field : comment.split('\t'))
        if (field.startsWith("version:"))
            versions << field.mid(int(qstrlen("version:")));
    // Two version fields count as none: the text stays empty, fails the pattern and is refused.
    update.version = versions.size() == 1 ? QString::fromUtf8(versions.first()) : QString();
    // Numbers only: QVersionNumber alone would read "2.1-beta" as 2.1.
    static const QRegularExpression numbers(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9})*")));
    // Segments compare as numbers, so 2.10 is newer than 2.9; nine digits at most fit an int.
    const QVersionNumber offered = numbers.match(update.version).hasMatch()
                                       ? QVersionNumber::fromString(update.version)
                                       : QVersionNumber();
    if (offered.isNull())
        update.problem = QStringLiteral("the signature names no version");
    else if (offered <= QVersionNumber::fromString(runningVersion))
        update.problem =
            QStringLiteral("version %1 is not newer than %2").arg(update.version, runningVersion);
    else
        update.verdict = Newer;
    return update;
}

#pragma once

#include <QString>

// Replaces an application folder by the content of a signed update archive:
// the archive is checked (authentic, and newer than the running version),
// unpacked beside the folder with the package reader's rules for names (no
// "..", absolute names or links), its ORVO must run and say the signed
// version, and the two folders swap places by renames. Any failure leaves
// the old folder in place.
class UpdateInstaller
{
public:
    UpdateInstaller(const QString &applicationFolder, const QString &publicKey,
                    const QString &runningVersion);

    // "" when the new version is in place; otherwise why the old one stays.
    QString install(const QString &archive);

    // The ORVO executable of a folder.
    static QString orvoIn(const QString &folder);

private:
    QString unpack(const QString &archive, const QString &folder) const;
    static QString runnable(const QString &folder, const QString &version);

    QString m_folder;
    QString m_publicKey;
    QString m_version;
};

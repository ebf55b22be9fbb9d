#pragma once

#include <QString>

// Replaces an application folder by the content of a signed update archive:
// the archive is checked, unpacked beside the folder with the package
// reader's rules for names (no "..", absolute names or links), and the two
// folders swap places by renames. Any failure leaves the old folder in place.
class UpdateInstaller
{
public:
    UpdateInstaller(const QString &applicationFolder, const QString &publicKey);

    // "" when the new version is in place; otherwise why the old one stays.
    QString install(const QString &archive);

private:
    QString unpack(const QString &archive, const QString &folder) const;

    QString m_folder;
    QString m_publicKey;
};

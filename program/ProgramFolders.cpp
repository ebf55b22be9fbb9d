#include "ProgramFolders.h"

#include <QDir>
#include <QFileInfo>

QString ProgramFolders::temporaryRoot(const QString &systemTemporaryFolder)
{
    const bool endsWithSeparator = systemTemporaryFolder.endsWith(QLatin1Char('/')) ||
                                   systemTemporaryFolder.endsWith(QLatin1Char('\\'));
    return systemTemporaryFolder +
           (endsWithSeparator ? QStringLiteral("orvo") : QStringLiteral("/orvo"));
}

QString ProgramFolders::folderName(const QString &packagePath)
{
    const QString name = QFileInfo(packagePath).completeBaseName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("program");
    return name;
}

QString ProgramFolders::programFolder(const QString &temporaryRoot, const QString &packagePath)
{
    return temporaryRoot + QLatin1Char('/') + folderName(packagePath);
}

QString ProgramFolders::programOutputFolder(const QString &outputFolder, const QString &packagePath)
{
    return outputFolder + QLatin1Char('/') + folderName(packagePath);
}

void ProgramFolders::createProgramOutputFolder(const QString &outputFolder,
                                               const QString &packagePath)
{
    const QDir output(outputFolder);
    if (!outputFolder.isEmpty() && output.exists())
        output.mkdir(folderName(packagePath));
}

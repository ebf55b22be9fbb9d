/*
 * Decides whether a program may be opened, and returns either the package with its manifest or the
 * texts for an error box. openPackage reads the package and passes it to admit, which judges the
 * manifest; checkPath is a separate check that neither of them calls.
 */
#include "ProgramAdmission.h"

#include <QFileInfo>

const QString ProgramAdmission::alreadyOpened = QStringLiteral("A program is already opened!");
const QString ProgramAdmission::fileNotFound = QStringLiteral("Could not find the program file.");
const QString ProgramAdmission::invalidProgram =
    QStringLiteral("Invalid program or ORVO 1 program.");
const QString ProgramAdmission::newerVersion =
    QStringLiteral("This program was made with a newer version of ORVO and can't be executed.");

AdmissionError ProgramAdmission::checkPath(const QString &path, bool programOpen)
{
    if (programOpen)
        return {alreadyOpened, QString()};
    if (!QFileInfo(path).isFile())
        return {fileNotFound, path};
    return {};
}

ProgramAdmission::Opened ProgramAdmission::openPackage(const QString &path)
{
    Opened opened;
    auto package = std::make_unique<ProgramPackage>();
    const bool isOpen = package->open(path);
    // Tested before isOpen, so that a message from the package itself wins over the general one
    // below.
    if (!package->errorString().isEmpty()) {
        opened.error = {package->errorString(), path};
        return opened;
    }
    if (!isOpen) { // not even a zip file
        opened.error = {
            invalidProgram,
            QStringLiteral("%1 is not a zip file, so it is no program package.").arg(path)};
        return opened;
    }
    return admit(std::move(package));
}

ProgramAdmission::Opened ProgramAdmission::admit(std::unique_ptr<ProgramPackage> package)
{
    Opened opened;
    const std::optional<Manifest> manifest = package->manifest();
    if (!manifest) {
        opened.error = {invalidProgram, package->stepFileProblem(QStringLiteral("manifest.json"))};
        return opened;
    }
    if (!manifest->isSupportedVersion()) {
        opened.error = {newerVersion, QString()};
        return opened;
    }
    // Moved only after both checks: on the returns above, the parameter still owns the package and
    // destroys it, leaving opened.package null.
    opened.package = std::move(package);
    opened.manifest = *manifest;
    return opened;
}

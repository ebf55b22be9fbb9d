#pragma once

#include "Manifest.h"
#include "ProgramPackage.h"

#include <memory>

// Why a program cannot be opened: the text and details of an error box.
struct AdmissionError
{
    QString text;
    QString details;

    bool isNull() const { return text.isEmpty(); }
};

// The checks made before a program is started, in the order the runner makes
// them, each with the message the user sees.
class ProgramAdmission
{
public:
    static const QString alreadyOpened;
    static const QString fileNotFound;
    static const QString invalidProgram;
    static const QString newerVersion;

    // Refuses a second program and a path with no file behind it.
    static AdmissionError checkPath(const QString &path, bool programOpen);

    struct Opened
    {
        std::unique_ptr<ProgramPackage> package;
        Manifest manifest;
        AdmissionError error;
    };
    // Opens the package and checks its manifest and format version. On
    // failure the package is discarded and only the error is set.
    static Opened openPackage(const QString &path);
    // Checks the manifest and format version of a package already read.
    static Opened admit(std::unique_ptr<ProgramPackage> package);
};

#pragma once

#include <QString>

// What differs between Windows and the other platforms. Nothing else in the
// code base needs a platform #ifdef for these.
class Platform
{
public:
    // File name of the R interpreter inside an R installation's bin folder.
    static QString rExecutableName();
    // File name of the LaTeX compile driver.
    static QString texifyExecutableName();
    // File name of the spreadsheet tool that R starts.
    static QString spreadsheetToolName();
    // File name of the updater.
    static QString updaterName();

    // The system's temporary folder, without a trailing separator.
    static QString temporaryFolder();
    // The folder that holds the running executable.
    static QString applicationFolder();
};

#pragma once

#include <QProcessEnvironment>
#include <QStringList>

class QTextCodec;

// What differs between Windows and the other platforms. Nothing else in the
// code base needs a platform #ifdef for these.
class Platform
{
public:
    // File name of the R interpreter inside an R installation's bin folder.
    static QString rExecutableName();
    // File name of the LaTeX compile driver.
    static QString texifyExecutableName();
    // File name of pandoc, which makes the Word and HTML forms of reports.
    static QString pandocExecutableName();
    // File name of the spreadsheet tool that R starts.
    static QString spreadsheetToolName();
    // File name of the updater.
    static QString updaterName();
    // The program that opens a file or an address the way the desktop
    // chooses, and says by its exit status when it could not; empty where
    // Qt's own way already tells.
    static QString desktopOpener();

    // Whether a path names the R executable ("...R.exe" on Windows, a file
    // named "R" elsewhere).
    static bool isRExecutablePath(const QString &path);
    // File dialog filter that shows executables of the given file name.
    static QString executableFilter(const QString &fileName);
    // Where R and texify typically live, for messages.
    static QString exampleRPath();
    static QString exampleTexifyPath();
    // The LaTeX distribution that provides texify, for messages.
    static QString texDistributionName();

    // Arguments R is started with. R must run interactively, so that an
    // error ends only the statement and not R itself, and must not echo
    // the statements it reads.
    static QStringList rArguments();
    // The environment R is started in: R must run in a locale whose encoding
    // can carry the protocol's bullet, section and currency signs, and that
    // is installed; C.UTF-8 takes the place of any other.
    static QProcessEnvironment rEnvironment();
    // The encoding of everything exchanged with R.
    static QTextCodec *rCodec();
    // Interrupts what the process is computing, as Ctrl+C in a terminal
    // would. False where the platform cannot do this for a child process.
    static bool interrupt(qint64 processId);
    // Whether `interrupt` can work here at all.
    static bool canInterrupt();

    // The temporary folder, private to the user, without a trailing separator.
    static QString temporaryFolder();
    // The folder that holds the running executable.
    static QString applicationFolder();
    // The folder of the helper programs (texify, the spreadsheet tool, the
    // updater): beside the executable in a build or an unpacked folder, the
    // private program folder ("<prefix>/libexec/orvo") in an installation,
    // so that no helper name lands on the search path.
    static QString helperFolder();

    // Settles what the window system integration loads, before the
    // application object exists. ORVO draws nothing with OpenGL, so on X11
    // the GL integration (and with it a software GL driver on machines
    // without one) is not loaded, unless QT_XCB_GL_INTEGRATION says otherwise.
    static void prepareWindowSystem();
};

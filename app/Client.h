#pragma once

#include <memory>

#include <QMainWindow>

class AnswersFile;
class DevelopmentBar;
class GUIConsole;
class GUIOptions;
class ProgramChooser;
class ProgramManager;
class ProgramViewer;
class Topbar;
class QLabel;
class QStackedWidget;

// The main window: the top bar above a stack of four pages (empty, message,
// program chooser, program viewer).
class Client : public QMainWindow
{
    Q_OBJECT

public:
    enum Page { EmptyPage = 0, MessagePage = 1, ChooserPage = 2, ViewerPage = 3 };

    static constexpr int topbarHeight = 75;
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 520;

    explicit Client(QWidget *parent = nullptr);
    ~Client() override;

    // The main window, set while one exists.
    static Client *instance();

    // "ORVO", or "<name> - ORVO" when a program name is given.
    static QString windowTitleFor(const QString &programName);

    void setProgramTitle(const QString &name);
    void showMessagePage(const QString &text);
    void showChooserPage();
    void showViewerPage();

    QStackedWidget *pages() const { return m_pages; }
    GUIOptions *options() const { return m_options; }
    GUIConsole *console() const { return m_console; }
    Topbar *topbar() const { return m_topbar; }
    ProgramChooser *chooser() const { return m_chooser; }
    ProgramViewer *viewer() const { return m_viewer; }
    // Runs the programs opened in this window, in the process's R.
    ProgramManager *runner() const { return m_runner; }
    // Writes the values submitted in forms to `path`, as an answers file.
    void recordAnswers(const QString &path);
    // Runs the program in `folder` for its author, and offers to reload it
    // whenever a file in the folder changes. The list of programs is left as
    // it is: it holds packages.
    void runFolder(const QString &folder);
    // Above the pages while a folder runs; none before runFolder.
    DevelopmentBar *developmentBar() const { return m_developmentBar; }

public slots:
    void onQuit();

private:
    void buildPageFrame();
    void connectRunner(ProgramManager *runner);
    // The program uses R packages R lacks: go on anyway, or back to the list.
    void askAboutMissingPackages(ProgramManager *runner, const QStringList &packages,
                                 const QString &installCommand);
    void applyStoredGeometry();
    static void installStyleSheet();

    QStackedWidget *m_pages = nullptr;
    QLabel *m_messageText = nullptr;
    GUIOptions *m_options = nullptr;
    GUIConsole *m_console = nullptr;
    Topbar *m_topbar = nullptr;
    ProgramChooser *m_chooser = nullptr;
    ProgramViewer *m_viewer = nullptr;
    ProgramManager *m_runner = nullptr;
    DevelopmentBar *m_developmentBar = nullptr;
    QString m_recordPath;
    // What the forms took, visit by visit.
    std::unique_ptr<AnswersFile> m_recorded;
};

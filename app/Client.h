#pragma once

#include <QMainWindow>

class GUIOptions;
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

public slots:
    void onQuit();

private:
    void buildPageFrame();
    void applyStoredGeometry();
    static void installStyleSheet();

    QStackedWidget *m_pages = nullptr;
    QLabel *m_messageText = nullptr;
    GUIOptions *m_options = nullptr;
};

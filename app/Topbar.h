#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QToolButton;
class IRSession;

// The band at the top of the main window: program logo and title, R's state,
// back and restart buttons, and the application menu.
class Topbar : public QWidget
{
    Q_OBJECT

public:
    static const QString helpAddress;

    explicit Topbar(QWidget *parent = nullptr, IRSession *r = nullptr);
    ~Topbar() override;
    static Topbar *instance();

    // The logo as shown: images over 60 pixels high are squeezed to 55.
    static QSize logoSize(const QSize &image);

    QLabel *message() const { return m_message; }
    QLabel *title() const { return m_title; }
    QLabel *logo() const { return m_logo; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *reloadButton() const { return m_reload; }
    QToolButton *menuButton() const { return m_menuButton; }
    QAction *saveDataAction() const { return m_saveData; }
    bool hasError() const { return m_error; }
    // Has R save its whole workspace to `file`.
    void saveDataTo(const QString &file);

signals:
    // Confirmed by the user.
    void returnToMainMenuRequested();
    void restartRequested();
    void optionsRequested();
    void consoleRequested();
    // A program's logo could not be shown; why, for the R console.
    void pictureRefused(const QString &text);

public slots:
    void showSelect();
    void showProgram(const QString &name);
    void showLogo(const QString &path);
    void on_goBack_clicked();
    void on_reloadProgram_clicked();
    void menuOpenOutputFolder();
    void menuOptions();
    void menuConsole();
    void menuSaveData();
    void menuHelp();
    void menuShowAbout();
    void menuCheckForUpdate();
    void menuQuit();
    void newRError();
    void RStatusChanged();
    void eraseRError();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool confirm(const QString &title, const QString &question);

    IRSession *m_r;
    bool m_error = false;
    QLabel *m_logo;
    QLabel *m_title;
    QLabel *m_message;
    QToolButton *m_back;
    QToolButton *m_reload;
    QToolButton *m_menuButton;
    QAction *m_saveData = nullptr;
};

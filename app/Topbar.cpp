/*
 * Draws the bar at the top of the window, with logo, title, R message, two buttons and a menu, and
 * turns clicks into signals or direct actions. What concerns the running program, the options or
 * the console is only signalled; saving data, opening folders, help and updates are handled here.
 * The message follows one flag, m_error: while it is set, the R error stays in view, and once it
 * is cleared the text is worked out again from the state of the R session.
 */
#include "Topbar.h"

#include "DialogUpdate.h"
#include "GUIAbout.h"
#include "Helpers.h"
#include "ProgramImage.h"
#include "RManager.h"
#include "RProtocol.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

const QString Topbar::helpAddress = QStringLiteral("https://orvo.kelgard.com/help");

namespace {
Topbar *topbar = nullptr;

QToolButton *barButton(QWidget *parent, const char *name, const char *icon, int size)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}
} // namespace

// Works on the session passed in, or on the process's own R when that is null.
Topbar::Topbar(QWidget *parent, IRSession *r)
    : QWidget(parent)
    , m_r(r ? r : RManager::getInstance())
{
    topbar = this;
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("topbar"));
    inner->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(inner);

    auto *layout = new QHBoxLayout(inner);
    layout->setContentsMargins(20, 0, 20, 0);
    m_logo = new QLabel(inner);
    m_logo->setObjectName(QStringLiteral("topLogo"));
    m_title = new QLabel(inner);
    m_title->setObjectName(QStringLiteral("topbar-title"));
    layout->addWidget(m_logo);
    layout->addWidget(m_title);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *messageColumn = new QVBoxLayout;
    messageColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_message = new QLabel(inner);
    m_message->setObjectName(QStringLiteral("topbar-message"));
    m_message->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() watches for the mouse release.
    m_message->installEventFilter(this);
    messageColumn->addWidget(m_message);
    messageColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(messageColumn);

    m_back = barButton(inner, "goBack", ":/resources/back.png", 26);
    m_reload = barButton(inner, "reloadProgram", ":/resources/reload.png", 26);
    m_menuButton = barButton(inner, "menuButton", ":/resources/cog.png", 24);
    m_menuButton->setToolTip(tr("Menu"));
    // Hides the small arrow that a tool button with a menu would draw over the icon.
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    layout->addWidget(m_back);
    layout->addWidget(m_reload);
    layout->addWidget(m_menuButton);
    connect(m_back, &QToolButton::clicked, this, &Topbar::on_goBack_clicked);
    connect(m_reload, &QToolButton::clicked, this, &Topbar::on_reloadProgram_clicked);

    // A popup of its own that goes with the top bar.
    auto *menu = new QMenu(this);
    // Makes an action, connects it and appends it, so the order of the calls below is the order in
    // the menu.
    auto add = [&](const char *icon, const QString &text, void (Topbar::*slot)()) {
        auto *action = new QAction(QIcon(QLatin1String(icon)), text, this);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        return action;
    };
    add(":/resources/open-folder.png", tr("&Open output folder"), &Topbar::menuOpenOutputFolder);
    menu->addSeparator();
    add(":/resources/options.png", tr("&Options..."), &Topbar::menuOptions);
    QAction *console = add(":/resources/console.png", tr("&R Console"), &Topbar::menuConsole);
    console->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    // Added to the bar as well, so that the shortcut belongs to a widget of the window and not
    // just to the popup.
    addAction(console);
    m_saveData = add(":/resources/save-data.png", tr("&Save R data..."), &Topbar::menuSaveData);
    menu->addSeparator();
    add(":/resources/help.png", tr("&Help"), &Topbar::menuHelp);
    add(":/resources/update.png", tr("&Check for update..."), &Topbar::menuCheckForUpdate);
    add(":/resources/about.png", tr("&About"), &Topbar::menuShowAbout);
    menu->addSeparator();
    add(":/resources/exit.png", tr("&Quit"), &Topbar::menuQuit);
    m_menuButton->setMenu(menu);

    connect(m_r, &IRSession::serverStatusChanged, this, &Topbar::RStatusChanged);
    connect(m_r, &IRSession::newError, this, &Topbar::newRError);
    showSelect();
    // The signals connected above tell only of later changes, so the present state of R is read
    // once here.
    RStatusChanged();
}

// Clears the shared pointer only if no newer bar has taken it over.
Topbar::~Topbar()
{
    if (topbar == this)
        topbar = nullptr;
}

Topbar *Topbar::instance()
{
    return topbar;
}

// Images up to 60 high keep their size; taller ones are scaled to a height of 55 with the width in
// proportion, rounded down: 300 x 120 becomes 137 x 55. A height of 0 returns early and never
// reaches the division.
QSize Topbar::logoSize(const QSize &image)
{
    if (image.height() <= 60)
        return image;
    return QSize(image.width() * 55 / image.height(), 55);
}

void Topbar::showSelect()
{
    m_back->hide();
    m_reload->hide();
    m_logo->hide();
    m_title->setText(tr("Select a program"));
}

// Leaves the logo alone: showSelect() hid it, and it comes back only through showLogo().
void Topbar::showProgram(const QString &name)
{
    m_back->show();
    m_reload->show();
    m_title->setText(name);
}

void Topbar::showLogo(const QString &path)
{
    const ProgramImage::Result logo = ProgramImage::load(path, &Topbar::logoSize);
    m_logo->setPixmap(QPixmap::fromImage(logo.image));
    m_logo->show();
    // A file that does not exist is passed over in silence; only a picture that is there but gives
    // an error is reported.
    if (!logo.error.isEmpty() && QFileInfo::exists(path))
        emit pictureRefused(logo.error);
}

// Blocks until answered. Closing the box counts as No, since only Yes gives true.
bool Topbar::confirm(const QString &title, const QString &question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    return box.exec() == QMessageBox::Yes;
}

void Topbar::on_goBack_clicked()
{
    if (confirm(tr("Return to main menu"),
                tr("Do you want to return to the main menu? The current program will be "
                   "canceled.")))
        emit returnToMainMenuRequested();
}

void Topbar::on_reloadProgram_clicked()
{
    if (confirm(tr("Restart the program"),
                tr("Do you want to restart the program from the beginning?")))
        emit restartRequested();
}

// Prefers the session's working directory and falls back to its output folder; with neither set,
// nothing happens.
void Topbar::menuOpenOutputFolder()
{
    const QString folder =
        !m_r->workingDirectory().isEmpty() ? m_r->workingDirectory() : m_r->outputFolder();
    if (!folder.isEmpty())
        openOnDesktop(QUrl::fromLocalFile(folder), window());
}

void Topbar::menuOptions()
{
    emit optionsRequested();
}

void Topbar::menuConsole()
{
    emit consoleRequested();
}

void Topbar::menuSaveData()
{
    const QString file = QFileDialog::getSaveFileName(this, tr("Save R data..."), QString(),
                                                      tr("RData file (*.RData)"));
    // The name is empty when the dialog was cancelled.
    if (!file.isEmpty())
        saveDataTo(file);
}

// Kept apart from the file dialog, so that data can be saved to a known path without asking. The
// path goes in as an R string literal, because quotes or backslashes in it would otherwise break
// the command.
void Topbar::saveDataTo(const QString &file)
{
    m_r->execute(QStringLiteral("save.image(file = %1)").arg(RProtocol::rStringLiteral(file)),
                 QStringLiteral("[Saving data...]"));
}

void Topbar::menuHelp()
{
    openOnDesktop(QUrl(helpAddress), window());
}

void Topbar::menuShowAbout()
{
    (new GUIAbout(this))->show();
}

void Topbar::menuCheckForUpdate()
{
    DialogUpdate::getInstance()->checkForUpdate();
}

void Topbar::menuQuit()
{
    // Leads to aboutToQuit, on which the main window stores its geometry and stops R.
    QApplication::quit();
}

// Called for errors from the session and by the main window for those of the runner. Further
// errors change nothing until the flag is cleared.
void Topbar::newRError()
{
    if (m_error)
        return;
    m_error = true;
    m_message->setText(tr("Error in R!"));
    m_message->show();
}

// Runs at each change of R's status and whenever the error flag is cleared.
void Topbar::RStatusChanged()
{
    // Set before the early return, so the menu entry follows R even while an error is showing.
    m_saveData->setEnabled(m_r->isReady());
    if (m_error)
        return;
    if (m_r->status() == IRSession::Started) {
        m_message->hide();
    } else {
        m_message->setText(tr("R not working! See console."));
        m_message->show();
    }
}

// The flag has to be cleared first, as RStatusChanged() would otherwise return and leave the old
// message standing.
void Topbar::eraseRError()
{
    if (!m_error)
        return;
    m_error = false;
    RStatusChanged();
}

bool Topbar::eventFilter(QObject *watched, QEvent *event)
{
    // A click counts as having seen the error, so the flag is cleared; the console then opens
    // whichever message was showing.
    if (watched == m_message && event->type() == QEvent::MouseButtonRelease) {
        if (m_error) {
            m_error = false;
            RStatusChanged();
        }
        menuConsole();
    }
    // The event is passed on rather than swallowed, so the label still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

/*
 * Builds the application's main window and joins its parts by signals. The constructor starts R,
 * lays out the top bar and the stack of pages, makes the runner on that R session and the viewer,
 * then connects them. From there the chooser and the top bar send requests to the runner, and the
 * runner answers with signals that change the title, the page, the top bar and the console.
 * Recording answers and running a folder are added by separate calls, which hook into the same
 * viewer and runner. On quitting, the window state is stored, R is stopped and the runner closed.
 */
#include "Client.h"

#include "AnswersFile.h"
#include "DevelopmentBar.h"
#include "DialogUpdate.h"
#include "GUIConsole.h"
#include "GUIOptions.h"
#include "Helpers.h"
#include "PathDetection.h"
#include "ProgramChooser.h"
#include "ProgramFolderWatcher.h"
#include "ProgramManager.h"
#include "ProgramViewer.h"
#include "RManager.h"
#include "RPathSetting.h"
#include "SequenceGui.h"
#include "SequenceReport.h"
#include "SequenceScript.h"
#include "SettingsValue.h"
#include "Topbar.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Set by the constructor and cleared by the destructor; it owns nothing. A window made later takes
// it over, which is why the destructor compares before clearing.
Client *mainWindow = nullptr;

// onQuit writes these keys and the next start reads them: under a changed key, a value stored
// earlier is no longer found.
const QString sizeKey = QStringLiteral("clientWindowSize");
const QString posKey = QStringLiteral("clientWindowPos");
const QString maxKey = QStringLiteral("clientWindowMax");

QWidget *namedWidget(const char *name, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Constructing the layout with the widget installs it there, so the caller only adds children.
// Without margins or spacing, what is added fills the whole widget.
QVBoxLayout *tightLayout(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

Client::Client(QWidget *parent)
    : QMainWindow(parent)
{
    mainWindow = this;
    setObjectName(QStringLiteral("Client"));
    // R takes longer to start than this window: it starts before any widget
    // is made, and what it says waits in the event queue for the console and
    // the runner connected below. The options then name the same R.
    RManager::getInstance()->setRPath(RPathSetting::read(QSettings(), PathDetection::detectRPath));
    RManager::getInstance()->start();
    m_options = GUIOptions::getInstance(this);
    // Makes m_viewer, m_topbar and m_chooser, which the runner's constructor and connectRunner
    // need below.
    buildPageFrame();
    m_console = GUIConsole::getInstance(this);
    DialogUpdate::getInstance(this);
    m_runner = new ProgramManager(RManager::getInstance(), m_viewer, this);
    connectRunner(m_runner);

    setProgramTitle(QString());
    setMinimumSize(450, 350);
    setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    // Comes after setMinimumSize, so a stored size that is too small is raised: 300 x 200 opens as
    // 450 x 350.
    applyStoredGeometry();
    installStyleSheet();
    // Chosen before the window is shown; the stack would otherwise stand at its first page, the
    // empty one.
    showChooserPage();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Client::onQuit);

    // The normal geometry was applied above, so leaving the maximized state goes back to it.
    if (SettingsValue::boolean(QSettings().value(maxKey), false))
        showMaximized();
    else
        show();
    if (m_options->isFirstTime())
        m_options->show();
}

// Defined here because m_recorded deletes an AnswersFile, a type the header only declares. The
// runner is a child of the window, so it still exists while this body runs.
Client::~Client()
{
    // The program's folder goes with the window that ran it.
    m_runner->close();
    if (mainWindow == this)
        mainWindow = nullptr;
}

Client *Client::instance()
{
    return mainWindow;
}

QString Client::windowTitleFor(const QString &programName)
{
    const QString application = QStringLiteral("ORVO");
    return programName.isEmpty() ? application : programName + QStringLiteral(" - ") + application;
}

void Client::setProgramTitle(const QString &name)
{
    setWindowTitle(windowTitleFor(name));
}

// Serves the runner's messages as well as a failed check. The text is replaced before the page is
// turned, so the previous message does not show again.
void Client::showMessagePage(const QString &text)
{
    m_messageText->setText(text);
    m_pages->setCurrentIndex(MessagePage);
}

void Client::showChooserPage()
{
    m_pages->setCurrentIndex(ChooserPage);
}

void Client::showViewerPage()
{
    m_pages->setCurrentIndex(ViewerPage);
}

// Runs on aboutToQuit. The runner is closed here and again in the destructor, so its close() has
// to stand a second call.
void Client::onQuit()
{
    QSettings settings;
    const bool maximized = isMaximized();
    settings.setValue(maxKey, maximized);
    // A maximized window has the size of the screen, so the last normal geometry is left stored.
    // If one run ends at 1000 x 600 and the next ends maximized, 1000 x 600 stays beside the
    // maximized flag.
    if (!maximized) {
        settings.setValue(sizeKey, size());
        settings.setValue(posKey, pos());
    }
    RManager::getInstance()->stop();
    m_runner->close();
}

// Hooks into the viewer, so it has to be called before a program is opened: forms already added
// are missed. m_recorded gathers the answers of all forms, and the whole of it is written each
// time.
void Client::recordAnswers(const QString &path)
{
    m_recordPath = path;
    m_recorded = std::make_unique<AnswersFile>();
    connect(m_viewer, &ProgramViewer::viewAdded, this, [this](ISequence *view) {
        // Views that are not forms give null here and are passed over.
        auto *form = qobject_cast<SequenceGui *>(view);
        if (!form)
            return;
        // The form is itself the sender, so the captured pointer is not used after the form is
        // gone: the connection goes with it.
        connect(form, &ISequence::ended, this, [this, form](ISequence::Outcome outcome) {
            // A form that ends in any other way than Done adds nothing to the record.
            if (outcome != ISequence::Done)
                return;
            m_recorded->add(form->file(), form->visitAnswers());
            // Written at every Submit: a run left half way keeps its record.
            // Unbuffered: a write that fails is seen before the commit.
            QSaveFile file(m_recordPath);
            const QByteArray json = QJsonDocument(m_recorded->json()).toJson();
            // QSaveFile writes to a temporary file and replaces the target only in commit(). The
            // tests run from left to right: if opening or writing fails, commit() is not reached
            // and the previous record stays as it was.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
                file.write(json) != json.size() || !file.commit()) {
                // A failed write is reported but does not stop the program. The answers stay in
                // m_recorded, so the next Submit tries again with all of them.
                m_console->addLine(tr("The answers could not be recorded in %1: %2\n")
                                       .arg(m_recordPath, file.errorString()),
                                   true, false);
                m_topbar->newRError();
            }
        });
    });
}

// Meant for one call per window: each call makes another bar and another watcher.
void Client::runFolder(const QString &folder)
{
    // The bar hides itself until it has something to tell. It goes in at index 1: the top bar is
    // 0, and the pages move from 1 to 2. The cast below holds because buildPageFrame gave the
    // central widget a QVBoxLayout.
    m_developmentBar = new DevelopmentBar(centralWidget());
    // Between the top bar and the pages.
    static_cast<QBoxLayout *>(centralWidget()->layout())->insertWidget(1, m_developmentBar);
    auto *watcher = new ProgramFolderWatcher(folder, this);
    connect(watcher, &ProgramFolderWatcher::changed, m_developmentBar,
            &DevelopmentBar::offerReload);
    connect(m_developmentBar, &DevelopmentBar::reloadRequested, m_runner, &ProgramManager::reload);
    connect(m_runner, &ProgramManager::checkFailed, m_developmentBar,
            &DevelopmentBar::showProblems);
    // Comes last, so that problems found while opening already reach the bar.
    m_runner->openFolder(folder);
}

// Asks without blocking: show() returns at once and the answer comes later through buttonClicked,
// so a caller has no decision yet when this returns.
void Client::askAboutMissingPackages(ProgramManager *runner, const QStringList &packages,
                                     const QString &installCommand)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Missing R packages"),
                                tr("This program uses R packages that R does not have: %1.")
                                    .arg(packages.join(QStringLiteral(", "))),
                                QMessageBox::NoButton, this);
    box->setInformativeText(
        tr("Install them by running this line in R, then open the program again:\n\n%1\n\n"
           "Without them, the program stops where it needs them.")
            .arg(installCommand));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *goOn = box->addButton(tr("Continue anyway"), QMessageBox::AcceptRole);
    box->addButton(tr("Close the program"), QMessageBox::RejectRole);
    box->setDefaultButton(goOn);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the other windows out of reach until the box is answered, although no nested event
    // loop runs here.
    box->setWindowModality(Qt::ApplicationModal);
    // With the runner as context object, the connection ends when the runner does.
    connect(box, &QMessageBox::buttonClicked, runner, [runner, goOn](QAbstractButton *button) {
        if (button == goOn)
            runner->startAnyway();
        else
            runner->returnToMainMenu();
    });
    box->show();
}

// Needs the page frame first, since connect() takes m_chooser, m_topbar and m_viewer as they are
// now. The lambdas read m_console only when a signal arrives.
void Client::connectRunner(ProgramManager *runner)
{
    ProgramViewer::installViews(*runner);
    SequenceScript::install(*runner);
    SequenceGui::install(*runner);
    SequenceReport::install(*runner);
    connect(runner, &ProgramManager::programFailed, this,
            [](const QString &text, const QString &details) { showErrorBox(text, details); });
    connect(m_chooser, &ProgramChooser::programRunRequested, runner, &ProgramManager::open);
    connect(runner, &ProgramManager::titleChanged, this, &Client::setProgramTitle);
    connect(runner, &ProgramManager::messagePageRequested, this, &Client::showMessagePage);
    connect(runner, &ProgramManager::viewerPageRequested, this, &Client::showViewerPage);
    connect(runner, &ProgramManager::chooserPageRequested, this, &Client::showChooserPage);
    connect(runner, &ProgramManager::programShown, m_topbar, &Topbar::showProgram);
    connect(runner, &ProgramManager::logoShown, m_topbar, &Topbar::showLogo);
    connect(runner, &ProgramManager::selectShown, m_topbar, &Topbar::showSelect);
    connect(runner, &ProgramManager::errorsErased, m_topbar, &Topbar::eraseRError);
    connect(m_topbar, &Topbar::pictureRefused, this, [this](const QString &text) {
        m_console->addLine(text + QLatin1Char('\n'), true, false);
    });
    connect(runner, &ProgramManager::consoleRequested, this,
            [] { GUIConsole::getInstance()->displayConsole(); });
    // A notice, like a refused picture above, only adds a console line; an error below also raises
    // the message in the top bar.
    connect(runner, &ProgramManager::noticeReported, this, [this](const QString &text) {
        m_console->addLine(text + QLatin1Char('\n'), true, false);
    });
    connect(runner, &ProgramManager::errorReported, this, [this](const QString &text) {
        m_console->addLine(text + QLatin1Char('\n'), true, false);
        m_topbar->newRError();
    });
    // R's errors in code a step needed, as R's own errors show.
    connect(m_viewer, &ProgramViewer::viewAdded, this, [this](ISequence *view) {
        connect(view, &ISequence::rErrorReported, this, [this](const QString &text) {
            m_console->addLine(text + QLatin1Char('\n'), true, false);
            m_topbar->newRError();
        });
    });
    // The list is in the development bar, which gets the same signal through runFolder and stands
    // over this page.
    connect(runner, &ProgramManager::checkFailed, this,
            [this] { showMessagePage(tr("The program has errors; they are listed above.")); });
    connect(runner, &ProgramManager::packagesMissing, this,
            [this, runner](const QStringList &packages, const QString &installCommand) {
                askAboutMissingPackages(runner, packages, installCommand);
            });
    // The top bar has already asked the user to confirm before it emits this signal or the restart
    // below.
    connect(m_topbar, &Topbar::returnToMainMenuRequested, runner,
            &ProgramManager::returnToMainMenu);
    connect(m_topbar, &Topbar::restartRequested, runner, &ProgramManager::restart);
    // The instance is fetched anew at each request and kept, so options() returns the one being
    // shown.
    connect(m_topbar, &Topbar::optionsRequested, this, [this] {
        m_options = GUIOptions::getInstance();
        m_options->show();
    });
    connect(m_topbar, &Topbar::consoleRequested, this,
            [this] { GUIConsole::getInstance()->displayConsole(); });
}

// Adds the pages in the order of the Page enum, because the show functions select a page by its
// number: the viewer, added fourth, has index 3. A page put in between has to take the same place
// in the enum.
void Client::buildPageFrame()
{
    auto *central = namedWidget("centralwidget", this);
    auto *layout = tightLayout(central);

    m_topbar = new Topbar(central);
    m_topbar->setObjectName(QStringLiteral("topbar"));
    // An equal minimum and maximum fix the height, so any further height goes to the pages.
    m_topbar->setMinimumHeight(topbarHeight);
    m_topbar->setMaximumHeight(topbarHeight);
    layout->addWidget(m_topbar);

    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_pages);

    m_pages->addWidget(namedWidget("empty", m_pages));

    auto *message = namedWidget("message", m_pages);
    m_messageText = new QLabel(message);
    m_messageText->setObjectName(QStringLiteral("message_text"));
    m_messageText->setAlignment(Qt::AlignCenter);
    tightLayout(message)->addWidget(m_messageText);
    m_pages->addWidget(message);

    auto *chooser = namedWidget("chooser", m_pages);
    m_chooser = new ProgramChooser(chooser);
    m_chooser->setObjectName(QStringLiteral("chooserwidget"));
    tightLayout(chooser)->addWidget(m_chooser);
    m_pages->addWidget(chooser);

    auto *viewer = namedWidget("viewer", m_pages);
    m_viewer = new ProgramViewer(viewer);
    m_viewer->setObjectName(QStringLiteral("widget"));
    tightLayout(viewer)->addWidget(m_viewer);
    m_pages->addWidget(viewer);

    setCentralWidget(central);
}

// Size and position count only as a pair. If either key is missing, as on a first start, the
// default size is used and the window system places the window.
void Client::applyStoredGeometry()
{
    const QSettings settings;
    const QSize defaultSize(defaultWidth, defaultHeight);
    if (settings.contains(sizeKey) && settings.contains(posKey)) {
        resize(SettingsValue::size(settings.value(sizeKey), defaultSize));
        move(SettingsValue::point(settings.value(posKey), pos()));
    } else {
        resize(defaultSize);
    }
}

// Set on the application, so it reaches dialogs as well as this window. If the resource cannot be
// opened, the current style stays.
void Client::installStyleSheet()
{
    QFile file(QStringLiteral(":/resources/style.qss"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

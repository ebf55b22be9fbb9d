/*
 * A window in which the user types R statements and sees what R prints. Typed lines go to
 * IRSession::execute; the session's consoleNewLine signal brings text to addLine, which hands it
 * to the output view. On serverStatusChanged, statusChanged asks the session for its state again
 * and redraws the label and button, so no copy of that state is kept here. The typed history and
 * the position in it are shared by textEntered and eventFilter.
 */
#include "GUIConsole.h"

#include "RManager.h"
#include "ROutputView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton *toolButton(QWidget *parent, const char *icon, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}
} // namespace

GUIConsole *GUIConsole::getInstance(QWidget *parent)
{
    // Owned by its parent; made again if the parent took it along.
    static QPointer<GUIConsole> instance;
    // QPointer turns null when the widget is destroyed, so a dangling pointer is not returned.
    // While an instance lives, `parent` is ignored.
    if (!instance)
        instance = new GUIConsole(parent);
    return instance;
}

// Without `r` the console serves the RManager session. Qt::Window gives it a window of its own
// although `parent` still owns it. m_startStop starts null because its parent, the top bar, is
// made in the body.
GUIConsole::GUIConsole(QWidget *parent, IRSession *r)
    : QWidget(parent, Qt::Window)
    , m_r(r ? r : RManager::getInstance())
    , m_output(new ROutputView(this))
    , m_input(new QLineEdit(this))
    , m_startStop(nullptr)
    , m_status(new QLabel(this))
{
    setWindowTitle(tr("R Console"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/console.png")));
    setMinimumSize(450, 350);
    resize(700, 500);

    auto *topbar = new QWidget(this);
    topbar->setObjectName(QStringLiteral("console_topbar"));
    auto *bar = new QHBoxLayout(topbar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    m_startStop = toolButton(topbar, ":/resources/start.png", tr("Start or Stop R"));
    QToolButton *clean = toolButton(topbar, ":/resources/clean.png", tr("Clean output"));
    QToolButton *stop = toolButton(topbar, ":/resources/cancel.png", QString());
    stop->setText(tr("Stop current command"));
    bar->addWidget(m_startStop);
    bar->addWidget(clean);
    bar->addWidget(stop);
    auto *spacer = new QWidget(topbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(m_status);

    m_output->setObjectName(QStringLiteral("console_text"));
    m_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_input->setObjectName(QStringLiteral("console_input"));
    m_input->setFixedHeight(25);
    m_input->setPlaceholderText(tr("Enter a command..."));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topbar);
    layout->addWidget(m_output);
    layout->addWidget(m_input);

    connect(m_r, &IRSession::consoleNewLine, this, &GUIConsole::addLine);
    connect(m_r, &IRSession::serverStatusChanged, this, &GUIConsole::statusChanged);
    connect(m_input, &QLineEdit::returnPressed, this, &GUIConsole::textEntered);
    connect(m_startStop, &QToolButton::clicked, this, &GUIConsole::startStopR);
    connect(clean, &QToolButton::clicked, this, &GUIConsole::cleanOutput);
    connect(stop, &QToolButton::clicked, this, &GUIConsole::stopCommand);
    auto *hide = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    connect(hide, &QShortcut::activated, this, &QWidget::hide);
    // The filter sees the arrow keys before the line edit does, and eventFilter turns them into
    // history steps.
    m_input->installEventFilter(this);
    // The signal tells only of later changes, so the first label and icon are set here, after
    // m_startStop exists, which statusChanged uses.
    statusChanged();
}

// When both flags are set, `error` wins.
void GUIConsole::addLine(const QString &t, bool error, bool command)
{
    m_output->addText(t, error     ? ROutputBacklog::Error
                         : command ? ROutputBacklog::Command
                                   : ROutputBacklog::Output);
}

void GUIConsole::startStopR()
{
    switch (m_r->status()) {
    case IRSession::Stopped:
    case IRSession::Error:
        m_r->launch();
        break;
    case IRSession::Started:
        m_r->stop();
        break;
    // A click during the start does nothing.
    case IRSession::Starting:
        break;
    }
}

void GUIConsole::cleanOutput()
{
    QMessageBox box(QMessageBox::Question, tr("Clear output"),
                    tr("Do you want to clear the console?"), QMessageBox::Yes | QMessageBox::Cancel,
                    this);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/console.png")));
    // exec() runs an event loop, so lines can still arrive while the question is open; Yes clears
    // those too. The typed history stays.
    if (box.exec() == QMessageBox::Yes)
        m_output->clearText();
}

void GUIConsole::stopCommand()
{
    m_r->interrupt();
}

void GUIConsole::textEntered()
{
    const QString text = m_input->text();
    // An empty line or a single space stays out of the history but is still executed below. After
    // an append the position is one past the newest entry, so the next Up shows that entry.
    if (!text.isEmpty() && text != QLatin1String("\n") && text != QLatin1String(" ")) {
        m_history.append(text);
        m_position = m_history.size();
    }
    m_input->clear();
    m_r->execute(text, text);
}

void GUIConsole::statusChanged()
{
    QString label;
    // Chooses the button's icon: Starting counts as running and shows the stop icon.
    bool running = true;
    switch (m_r->status()) {
    case IRSession::Stopped:
        label = tr("R: Stopped");
        running = false;
        break;
    case IRSession::Starting:
        label = tr("R: Starting");
        break;
    case IRSession::Started:
        label = m_r->isBusy() ? tr("R: Started (Busy)") : tr("R: Started (Idle)");
        break;
    case IRSession::Error:
        label = tr("R: Error (%1)").arg(m_r->errorText());
        running = false;
        break;
    }
    m_status->setText(label);
    m_startStop->setIcon(QIcon(running ? QStringLiteral(":/resources/stop.png")
                                       : QStringLiteral(":/resources/start.png")));
}

// show() alone may leave an already open window behind others, hence raise().
void GUIConsole::displayConsole()
{
    show();
    raise();
    m_input->setFocus();
}

bool GUIConsole::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_input || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Up) {
        if (m_history.isEmpty())
            return true;
        // Up walks back and wraps through an empty line. With two entries the position goes from 2
        // to 1 to 0, showing entry 1, then entry 0; the next Up clears the input and sets it to 2
        // again.
        if (m_position == 0) {
            m_position = m_history.size();
            m_input->clear();
        } else {
            --m_position;
            m_input->setText(m_history.at(m_position));
        }
        return true;
    }
    if (key == Qt::Key_Down) {
        if (m_history.isEmpty())
            return true;
        if (m_position < m_history.size() - 1) {
            ++m_position;
            m_input->setText(m_history.at(m_position));
        } else {
            m_input->clear();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

#include "GUIConsole.h"

#include "RManager.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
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
    if (!instance)
        instance = new GUIConsole(parent);
    return instance;
}

GUIConsole::GUIConsole(QWidget *parent, IRSession *r)
    : QWidget(parent, Qt::Window)
    , m_r(r ? r : RManager::getInstance())
    , m_output(new QPlainTextEdit(this))
    , m_input(new QLineEdit(this))
    , m_startStop(nullptr)
    , m_status(new QLabel(this))
    , m_frame(new QTimer(this))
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
    m_output->setReadOnly(true);
    m_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_output->setMaximumBlockCount(maximumLines);
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &GUIConsole::flush);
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
    m_input->installEventFilter(this);
    statusChanged();
}

void GUIConsole::addLine(const QString &t, bool error, bool command)
{
    if (m_pending.isEmpty() && m_output->document()->isEmpty() &&
        (t.isEmpty() || t == QLatin1String("\n")))
        return;
    const Kind kind = error ? Error : command ? Command : Output;
    // Plain output joins the piece before it; a coloured text keeps its own,
    // for its first line is coloured.
    if (kind == Output && !m_pending.isEmpty() && m_pending.last().kind == Output)
        m_pending.last().text += t;
    else
        m_pending.append({t, kind});
    m_pendingLines += int(t.count(QLatin1Char('\n')));
    // Hidden, the console lays nothing out: it keeps the last lines it would
    // show, and shows them when it is opened.
    if (!isVisible()) {
        if (m_pendingLines >= maximumLines + trimmedLines)
            dropOldestPending(m_pendingLines - maximumLines);
        return;
    }
    if (!m_frame->isActive()) {
        // Laying out a line costs more than R takes to print it. Flooded
        // (more lines a frame than a window shows), the console shows the
        // flood a few times a second: lines that would go before they are
        // shown are then never laid out.
        m_frame->start(m_flooded ? floodMilliseconds : frameMilliseconds);
    }
}

void GUIConsole::dropOldestPending(int lines)
{
    int piece = 0;
    for (; piece < m_pending.size() && lines > 0; ++piece) {
        QString &text = m_pending[piece].text;
        int cut = 0;
        for (; lines > 0; --lines) {
            const int end = text.indexOf(QLatin1Char('\n'), cut);
            if (end < 0)
                break;
            cut = end + 1;
            --m_pendingLines;
        }
        if (lines > 0 || cut == text.size())
            continue; // the whole piece goes
        text.remove(0, cut);
        break;
    }
    m_pending.remove(0, piece);
}

void GUIConsole::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    flush();
}

void GUIConsole::flush()
{
    m_frame->stop();
    if (m_pending.isEmpty())
        return;
    m_flooded = m_pendingLines > floodLines;
    // Lines that would be trimmed at once are not laid out at all.
    if (m_pendingLines > maximumLines)
        dropOldestPending(m_pendingLines - maximumLines);
    QTextDocument *document = m_output->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    for (const Piece &piece : qAsConst(m_pending)) {
        // R's output, its errors (another pipe) and the statements sent each
        // keep lines of their own: a different kind of text starts on a new
        // line.
        if (piece.kind != m_lastKind && !document->isEmpty() &&
            document->characterAt(document->characterCount() - 2) != QChar::ParagraphSeparator)
            cursor.insertText(QStringLiteral("\n"), plain);
        m_lastKind = piece.kind;
        if (piece.kind == Output) {
            cursor.insertText(piece.text, plain);
            continue;
        }
        // Text goes in as text, never as markup, so it shows exactly as R
        // printed it. A coloured text that ends with a line feed colours its
        // first line only.
        QTextCharFormat coloured;
        coloured.setForeground(piece.kind == Error ? QColor(0xFF, 0, 0) : QColor(0, 0, 0xFF));
        const QString &t = piece.text;
        const int firstLineEnd =
            t.endsWith(QLatin1Char('\n')) ? t.indexOf(QLatin1Char('\n')) : t.size();
        cursor.insertText(t.left(firstLineEnd), coloured);
        cursor.insertText(t.mid(firstLineEnd), plain);
    }
    cursor.endEditBlock();
    m_pending.clear();
    m_pendingLines = 0;

    QScrollBar *scroll = m_output->verticalScrollBar();
    scroll->setValue(scroll->maximum());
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
    if (box.exec() == QMessageBox::Yes) {
        m_pending.clear();
        m_pendingLines = 0;
        m_output->clear();
    }
}

void GUIConsole::stopCommand()
{
    m_r->interrupt();
}

void GUIConsole::textEntered()
{
    const QString text = m_input->text();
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

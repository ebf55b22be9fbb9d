#include "ROutputView.h"

#include <QScrollBar>
#include <QTimer>

ROutputView::ROutputView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_frame(new QTimer(this))
{
    setReadOnly(true);
    setMaximumBlockCount(ROutputBacklog::maximumLines);
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &ROutputView::flush);
}

void ROutputView::addText(const QString &text, ROutputBacklog::Kind kind)
{
    if (isEmpty() && (text.isEmpty() || text == QLatin1String("\n")))
        return;
    m_backlog.append(text, kind);
    // Hidden, the view lays nothing out: it keeps the last lines it would
    // show, and shows them when it is shown.
    if (!isVisible() || m_frame->isActive())
        return;
    // Laying out a line costs more than R takes to print it: lines that
    // would go before they are shown are never laid out.
    m_frame->start(m_flooded ? floodMilliseconds : frameMilliseconds);
}

bool ROutputView::isEmpty() const
{
    return m_backlog.isEmpty() && document()->isEmpty();
}

void ROutputView::clearText()
{
    m_frame->stop();
    m_backlog.clear();
    clear();
}

void ROutputView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    flush();
}

void ROutputView::flush()
{
    m_frame->stop();
    if (m_backlog.isEmpty())
        return;
    m_flooded = m_backlog.lines() > floodLines;
    const QVector<ROutputBacklog::Piece> pieces = m_backlog.take();
    QTextDocument *text = document();
    QTextCursor cursor(text);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    for (const ROutputBacklog::Piece &piece : pieces) {
        // R's output, its errors (another pipe) and the statements sent each
        // keep lines of their own: a different kind of text starts on a new
        // line.
        if (piece.kind != m_lastKind && !text->isEmpty() &&
            text->characterAt(text->characterCount() - 2) != QChar::ParagraphSeparator)
            cursor.insertText(QStringLiteral("\n"), plain);
        m_lastKind = piece.kind;
        if (piece.kind == ROutputBacklog::Output) {
            cursor.insertText(piece.text, plain);
            continue;
        }
        // A coloured text that ends with a line feed colours its first line
        // only.
        QTextCharFormat coloured;
        coloured.setForeground(piece.kind == ROutputBacklog::Error ? QColor(0xFF, 0, 0)
                                                                   : QColor(0, 0, 0xFF));
        const QString &t = piece.text;
        const int firstLineEnd =
            t.endsWith(QLatin1Char('\n')) ? t.indexOf(QLatin1Char('\n')) : t.size();
        cursor.insertText(t.left(firstLineEnd), coloured);
        cursor.insertText(t.mid(firstLineEnd), plain);
    }
    cursor.endEditBlock();

    QScrollBar *scroll = verticalScrollBar();
    scroll->setValue(scroll->maximum());
}

/*
 * Lays two small buttons over a line edit and keeps its text clear of them. Style sheet padding
 * reserves the room, resizeEvent() places the buttons, and textChanged shows or hides the clear
 * button.
 */
#include "WidgetLineEditClear.h"

#include <QStyle>
#include <QToolButton>

namespace {
QToolButton *makeButton(QWidget *parent, const char *icon, int size, const char *styleSheet)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QLatin1String(styleSheet));
    return button;
}
} // namespace

WidgetLineEditClear::WidgetLineEditClear(QWidget *parent)
    : QLineEdit(parent)
    , m_searchButton(makeButton(this, ":/resources/zoom.png", 12,
                                "QToolButton { margin: 3px 0 0 3px; border: none; padding: 0px; }"))
    , m_clearButton(makeButton(this, ":/resources/close.png", 16,
                               "QToolButton { border: none; padding: 0px; }"))
{
    setObjectName(QStringLiteral("lineeditclear"));
    // The box starts empty, and textChanged does not come until the text first changes.
    m_clearButton->hide();
    connect(m_clearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    connect(this, &QLineEdit::textChanged, this, &WidgetLineEditClear::updateCloseButton);

    const int frame = frameWidth();
    const QSize button = m_clearButton->sizeHint();
    // Both sides get the room of the clear button: 20 pixels wide with a frame of 2 makes 23.
    setStyleSheet(QStringLiteral("QLineEdit { padding-right: %1px; padding-left: %1px; } ")
                      .arg(button.width() + frame + 1));
    const QSize hint = minimumSizeHint();
    setMinimumSize(qMax(hint.width(), button.height() + frame * 2 + 2), hint.height());
}

void WidgetLineEditClear::updateCloseButton(const QString &text)
{
    m_clearButton->setVisible(!text.isEmpty());
}

void WidgetLineEditClear::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const QRect r = rect();
    const int frame = frameWidth();
    const QSize button = m_clearButton->sizeHint();
    // bottom() is one less than the height, hence the 1: a box 24 high with a button 16 high gives
    // 4.
    const int y = (r.bottom() + 1 - button.height()) / 2;
    m_clearButton->move(r.right() - frame - button.width(), y);
    // Shares the height worked out for the clear button, so both tops line up.
    m_searchButton->move(frame + 3, y);
}

int WidgetLineEditClear::frameWidth() const
{
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

/*
 * Shows a message with a Reload button, and below it a list of problems when there is one. The bar
 * starts hidden; offerReload() and showProblems() bring it up, and the button clears and hides it
 * before passing the request on as a signal.
 */
#include "DevelopmentBar.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DevelopmentBar::DevelopmentBar(QWidget *parent)
    : QFrame(parent)
    , m_message(new QLabel(this))
    , m_reload(new QPushButton(tr("Reload"), this))
    , m_problems(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("dev-bar"));
    m_message->setObjectName(QStringLiteral("dev-bar-message"));
    m_reload->setObjectName(QStringLiteral("nicebutton"));
    m_problems->setObjectName(QStringLiteral("dev-bar-problems"));
    m_problems->setReadOnly(true);
    m_problems->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_problems->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_problems->hide();

    auto *layout = new QVBoxLayout(this);
    auto *line = new QHBoxLayout;
    line->addWidget(m_message, 1);
    line->addWidget(m_reload);
    layout->addLayout(line);
    layout->addWidget(m_problems);
    hide();

    // Tidies up before emitting, so that a check failing during the reload can show the bar again
    // without being hidden afterwards.
    connect(m_reload, &QPushButton::clicked, this, [this] {
        hide();
        m_problems->clear();
        m_problems->hide();
        emit reloadRequested();
    });
}

// Leaves a list of problems that is already showing in place; only the message changes.
void DevelopmentBar::offerReload()
{
    m_message->setText(tr("The program's files changed."));
    show();
}

void DevelopmentBar::showProblems(const QString &problems)
{
    m_message->setText(tr("The program has errors: fix them, then reload."));
    m_problems->setPlainText(problems);
    m_problems->show();
    show();
}

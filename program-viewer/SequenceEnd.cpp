#include "SequenceEnd.h"

#include "Helpers.h"
#include "IRSession.h"
#include "StepNavigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

SequenceEnd::SequenceEnd(StepNavigator *navigator, IRSession *r)
    : m_navigator(navigator)
    , m_r(r)
{
    setObjectName(QStringLiteral("SequenceEnd"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("viewer-end"));
    outer->addWidget(container);

    auto *layout = new QVBoxLayout(container);
    layout->addItem(new QSpacerItem(20, 244, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *title = new QLabel(tr("Program finished!"), container);
    title->setFixedHeight(60);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: #333"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    struct Action
    {
        const char *name;
        QString text;
        const char *icon;
        void (SequenceEnd::*slot)();
    };
    const Action actions[] = {
        {"exit", tr("Main menu"), ":/sequence-end/images/exit.png", &SequenceEnd::on_exit_clicked},
        {"restart", tr("Restart"), ":/sequence-end/images/restart.png",
         &SequenceEnd::on_restart_clicked},
        {"output", tr("Open output folder"), ":/sequence-end/images/open.png",
         &SequenceEnd::on_output_clicked}};
    for (const Action &action : actions) {
        auto *button = new QPushButton(QIcon(QLatin1String(action.icon)), action.text, container);
        button->setObjectName(QLatin1String(action.name));
        connect(button, &QPushButton::clicked, this, action.slot);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The style sheet styles them by this name.
    for (QPushButton *button : container->findChildren<QPushButton *>())
        button->setObjectName(QStringLiteral("nicebutton"));
}

void SequenceEnd::on_exit_clicked()
{
    m_navigator->returnToMainMenu();
}

void SequenceEnd::on_restart_clicked()
{
    m_navigator->restart();
}

void SequenceEnd::on_output_clicked()
{
    const QString folder = m_r->workingDirectory();
    if (!folder.isEmpty())
        openOnDesktop(QUrl::fromLocalFile(folder), this);
}

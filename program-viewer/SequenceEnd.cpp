/*
 * Builds the closing page of a program in its constructor and forwards what the user clicks there.
 * The console link, the main menu button and the restart button go to the navigator, while the
 * output button asks the R session for its working directory and opens that on the desktop. The
 * page keeps no state beyond the two pointers it was given.
 */
#include "SequenceEnd.h"

#include "Helpers.h"
#include "IRSession.h"
#include "StepNavigator.h"

#include <QDir>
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
    // This spacer and the one at the bottom both expand, so they take up the spare height and the
    // text and buttons stay together between them.
    layout->addItem(new QSpacerItem(20, 244, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *title = new QLabel(tr("Program finished!"), container);
    title->setFixedHeight(60);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: #333"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // A script step's page shows what its script printed; all that R
    // printed is in the console, and the files are in the output folder.
    const QString folder = m_r->workingDirectory();
    // The link target is only a marker: the handler below ignores it, since this is the only link
    // in the label.
    const QString console = QStringLiteral("<a href=\"console\">%1</a>").arg(tr("R console"));
    auto *whereOutputIs = new QLabel(
        folder.isEmpty() ? tr("What R printed is in the %1.").arg(console)
                         : tr("What R printed is in the %1; the program's files are in %2.")
                               .arg(console, QDir::toNativeSeparators(folder).toHtmlEscaped()),
        container);
    // The folder goes into rich text, so it is escaped after its separators are converted; a
    // folder named "a<b" would otherwise be read as markup. Passing both values to a single arg()
    // call also keeps a "%1" inside the folder name from being replaced.
    whereOutputIs->setObjectName(QStringLiteral("where-output-is"));
    whereOutputIs->setTextFormat(Qt::RichText);
    whereOutputIs->setWordWrap(true);
    // Makes the link clickable. QLabel does not open links itself by default, so a click arrives
    // as linkActivated.
    whereOutputIs->setTextInteractionFlags(Qt::TextBrowserInteraction);
    whereOutputIs->setStyleSheet(QStringLiteral("color: #555"));
    whereOutputIs->setAlignment(Qt::AlignCenter);
    connect(whereOutputIs, &QLabel::linkActivated, this, [this] { m_navigator->showConsole(); });
    layout->addWidget(whereOutputIs);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // One row per button; the loop below creates and connects them in this order, from left to
    // right.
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
        // The container is the parent, and it is also where the last loop of this constructor
        // searches for buttons.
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
    // Asked again at each click, so the button follows the session's present folder even if the
    // label still shows the one from when the page was built. With an empty folder the click does
    // nothing.
    const QString folder = m_r->workingDirectory();
    if (!folder.isEmpty())
        openOnDesktop(QUrl::fromLocalFile(folder), this);
}

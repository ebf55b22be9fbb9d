/*
 * Builds the About window in code and puts the version and the rights line for the current year
 * into one label.
 */
#include "GUIAbout.h"

#include <QDate>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

GUIAbout::GUIAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_text(new QLabel(this))
{
    setWindowTitle(tr("About ORVO"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    setFixedSize(622, 280);
    setObjectName(QStringLiteral("about"));
    // Closing the window deletes it, so it must be made with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(45, 45, 45, 85);
    layout->setSpacing(0);
    // This empty widget takes the free height and pushes the text down to the bottom margin, 85
    // pixels above the edge: at 195 of 280.
    auto *space = new QWidget(this);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(space);

    m_text->setAlignment(Qt::AlignRight);
    m_text->setText(versionText() + QLatin1Char('\n') + rightsText(QDate::currentDate().year()));
    layout->addWidget(m_text);
}

QString GUIAbout::versionText()
{
    return tr("Version %1").arg(QStringLiteral(ORVO_VERSION));
}

QString GUIAbout::rightsText(int year)
{
    return tr("\u00A9 %1 Kelgard. All rights reserved.").arg(year);
}

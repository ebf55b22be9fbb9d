#include "Helpers.h"

#include <QIcon>
#include <QMessageBox>
#include <QWidget>

void showErrorBox(const QString &text, const QString &details)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Error"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    box.setText(text);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

QWidget *createHorizontalFiller()
{
    auto *filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return filler;
}

QWidget *createVerticalFiller()
{
    auto *filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    return filler;
}

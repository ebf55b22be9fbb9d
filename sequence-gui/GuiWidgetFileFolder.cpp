/*
 * Extends the text widget with a button that opens the platform's file or folder dialog. A picked
 * path is written into the inherited field, so it goes through the same handling as a typed one.
 */
#include "GuiWidgetFileFolder.h"

#include "FormDefinition.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

GuiWidgetFileFolder::GuiWidgetFileFolder(IRSession *r, QWidget *parent)
    : GuiWidgetText(r, parent)
    , m_choose(new QPushButton(QIcon(QStringLiteral(":/sequence-gui/images/file.png")),
                               tr("Select..."), this))
{
    m_choose->setObjectName(QStringLiteral("nicebutton"));
    row()->addWidget(m_choose);
    connect(m_choose, &QPushButton::clicked, this, &GuiWidgetFileFolder::choose);
}

void GuiWidgetFileFolder::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    // With "isR" the definition's value is an R expression rather than a path, so it is kept out
    // of the field.
    if (has("value") && !boolean("isR"))
        field()->setText(text("value"));
    m_triggers = true;
}

void GuiWidgetFileFolder::choose()
{
    // Without a definition the file dialog is used. A cancelled dialog returns an empty string,
    // which leaves the field as it was.
    const QString path =
        m_definition && m_definition->type == FormDefinition::Folder
            ? QFileDialog::getExistingDirectory(this, tr("Choose folder"), QString(),
                                                QFileDialog::ShowDirsOnly |
                                                    QFileDialog::DontResolveSymlinks)
            : QFileDialog::getOpenFileName(this, tr("Choose file"), QString(), tr("Any files (*)"));
    // A change like typing: "onChange" runs after the delay.
    if (!path.isEmpty())
        field()->setText(path);
}

void GuiWidgetFileFolder::enableInput()
{
    GuiWidgetText::enableInput();
    // The base class doesn't know this button, so it has to follow the field's state here and in
    // disableInput().
    m_choose->setEnabled(true);
}

void GuiWidgetFileFolder::disableInput()
{
    GuiWidgetText::disableInput();
    m_choose->setEnabled(false);
}

QString GuiWidgetFileFolder::incorrectText() const
{
    return tr("Incorrect file.");
}

/*
 * Keeps a column of radio buttons as the choices of the base class. A button carries its own data:
 * the label is its text and the value is a dynamic property named "value". The button list gives
 * the index order, and the exclusive group knows which button is checked. append() and removeAt()
 * have to keep the list, the group and the column in step.
 */
#include "GuiWidgetRadio.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

GuiWidgetRadio::GuiWidgetRadio(IRSession *r, QWidget *parent)
    : GuiWidgetChoices(r, parent)
    , m_container(new QWidget(this))
    , m_column(new QVBoxLayout(m_container))
    , m_group(new QButtonGroup(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_group->setExclusive(true);
    buildFrame({m_container}, true);
}

int GuiWidgetRadio::count() const
{
    return m_buttons.size();
}

QString GuiWidgetRadio::valueAt(int index) const
{
    return m_buttons.at(index)->property("value").toString();
}

QString GuiWidgetRadio::textAt(int index) const
{
    return m_buttons.at(index)->text();
}

void GuiWidgetRadio::setValueAt(int index, const QString &value)
{
    m_buttons.at(index)->setProperty("value", value);
}

void GuiWidgetRadio::setTextAt(int index, const QString &text)
{
    m_buttons.at(index)->setText(text);
}

void GuiWidgetRadio::append(const QString &value, const QString &text)
{
    auto *button = new QRadioButton(text, m_container);
    button->setProperty("value", value);
    button->setMaximumWidth(200);
    // clicked() comes from the user and not from setChecked(), so choose() can check a button
    // without reporting a change.
    connect(button, &QRadioButton::clicked, this, &GuiWidgetRadio::changedNow);
    m_group->addButton(button);
    m_column->addWidget(button);
    m_buttons.append(button);
}

void GuiWidgetRadio::removeAt(int index)
{
    // The button leaves the list and the group before it is deleted, so neither keeps a dangling
    // pointer. Deleting the widget also takes it out of the column.
    QRadioButton *button = m_buttons.takeAt(index);
    m_group->removeButton(button);
    delete button;
}

// The group is exclusive: when no button matches, the checked one stays.
void GuiWidgetRadio::choose(const QString &value)
{
    // The loop doesn't stop at a match: if two buttons share a value, the later one ends up
    // checked.
    for (QRadioButton *button : qAsConst(m_buttons)) {
        if (button->property("value").toString() == value)
            button->setChecked(true);
    }
}

QStringList GuiWidgetRadio::chosen() const
{
    const QAbstractButton *checked = m_group->checkedButton();
    // With nothing checked the list is empty, which differs from a checked button whose value is
    // an empty text.
    return checked ? QStringList{checked->property("value").toString()} : QStringList();
}

QString GuiWidgetRadio::refusal() const
{
    return boolean("required") && !m_group->checkedButton() ? tr("Please choose an option.")
                                                            : QString();
}

void GuiWidgetRadio::markInputs(const QString &colour)
{
    // Takes the colour as hex digits without the "#": "ff0000" gives "QRadioButton { color:
    // #ff0000; }". An empty colour removes the sheet again.
    m_container->setStyleSheet(colour.isEmpty() ? QString()
                                                : QStringLiteral("QRadioButton { color: #") +
                                                      colour + QStringLiteral("; }"));
}

/*
 * Implements the storage side of the choices interface on top of a Qt item model. Derived widgets
 * hand over their view's model, and the base class then works with plain indexes.
 */
#include "GuiWidgetItemChoices.h"

#include <QAbstractItemModel>

// Has to run before the accessors, which use the model pointer unchecked. The model stays the
// caller's.
void GuiWidgetItemChoices::keepChoicesIn(QAbstractItemModel *items, int valueRole)
{
    m_items = items;
    m_valueRole = valueRole;
}

QModelIndex GuiWidgetItemChoices::row(int index) const
{
    return m_items->index(index, 0);
}

int GuiWidgetItemChoices::count() const
{
    return m_items->rowCount();
}

QString GuiWidgetItemChoices::valueAt(int index) const
{
    return m_items->data(row(index), m_valueRole).toString();
}

QString GuiWidgetItemChoices::textAt(int index) const
{
    return m_items->data(row(index), Qt::DisplayRole).toString();
}

void GuiWidgetItemChoices::setValueAt(int index, const QString &value)
{
    m_items->setData(row(index), value, m_valueRole);
}

void GuiWidgetItemChoices::setTextAt(int index, const QString &text)
{
    m_items->setData(row(index), text, Qt::DisplayRole);
}

void GuiWidgetItemChoices::removeAt(int index)
{
    m_items->removeRow(index);
}

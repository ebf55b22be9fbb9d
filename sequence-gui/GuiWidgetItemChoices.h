#pragma once

#include "GuiWidgetChoices.h"

#include <QModelIndex>

class QAbstractItemModel;

// Choices kept as the rows of a Qt item model, as the combobox and the
// select keep them: the text shown, the value under a role of its own.
class GuiWidgetItemChoices : public GuiWidgetChoices
{
    Q_OBJECT

public:
    using GuiWidgetChoices::GuiWidgetChoices;

protected:
    // The kind's model and the role of the values, given once it has its list.
    void keepChoicesIn(QAbstractItemModel *items, int valueRole);

    int count() const override;
    QString valueAt(int index) const override;
    QString textAt(int index) const override;
    void setValueAt(int index, const QString &value) override;
    void setTextAt(int index, const QString &text) override;
    void removeAt(int index) override;

private:
    QModelIndex row(int index) const;

    QAbstractItemModel *m_items = nullptr;
    int m_valueRole = Qt::UserRole;
};

/*
 * Keeps the choices as entries of a drop-down list, each with its text shown and its value stored
 * as item data. The base class gets the list's model to work on.
 */
#include "GuiWidgetCombo.h"

#include <QComboBox>

GuiWidgetCombo::GuiWidgetCombo(IRSession *r, QWidget *parent)
    : GuiWidgetItemChoices(r, parent)
    , m_list(new QComboBox(this))
{
    m_list->setObjectName(QStringLiteral("widget"));
    // The role must be the one in which addItem stores its data, or values added by append would
    // not be found.
    keepChoicesIn(m_list->model(), Qt::UserRole);
    buildFrame({m_list});
    connect(m_list, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &GuiWidgetCombo::changedNow);
}

QStringList GuiWidgetCombo::chosen() const
{
    return m_list->currentIndex() < 0 ? QStringList()
                                      : QStringList{valueAt(m_list->currentIndex())};
}

void GuiWidgetCombo::append(const QString &value, const QString &text)
{
    // Qt makes the first item added to an empty combo box current, which emits
    // currentIndexChanged.
    m_list->addItem(text, value);
}

// Every match becomes current in turn: the last one stays.
void GuiWidgetCombo::choose(const QString &value)
{
    for (int i = 0; i < count(); ++i) {
        if (valueAt(i) == value)
            m_list->setCurrentIndex(i);
    }
}

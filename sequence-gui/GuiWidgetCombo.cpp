#include "GuiWidgetCombo.h"

#include "FormDefinition.h"
#include "GuiCode.h"
#include "RProtocol.h"

#include <QComboBox>

GuiWidgetCombo::GuiWidgetCombo(IRSession *r, QWidget *parent)
    : GuiWidgetChoices(r, parent)
    , m_list(new QComboBox(this))
{
    m_list->setObjectName(QStringLiteral("widget"));
    buildFrame({m_list});
    connect(m_list, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &GuiWidgetCombo::changedNow);
}

int GuiWidgetCombo::count() const
{
    return m_list->count();
}

QString GuiWidgetCombo::valueAt(int index) const
{
    return m_list->itemData(index).toString();
}

QString GuiWidgetCombo::textAt(int index) const
{
    return m_list->itemText(index);
}

void GuiWidgetCombo::setValueAt(int index, const QString &value)
{
    m_list->setItemData(index, value);
}

void GuiWidgetCombo::setTextAt(int index, const QString &text)
{
    m_list->setItemText(index, text);
}

void GuiWidgetCombo::append(const QString &value, const QString &text)
{
    m_list->addItem(text, value);
}

void GuiWidgetCombo::removeAt(int index)
{
    m_list->removeItem(index);
}

// Every match becomes current in turn: the last one stays.
void GuiWidgetCombo::choose(const QString &value)
{
    for (int i = 0; i < count(); ++i) {
        if (valueAt(i) == value)
            m_list->setCurrentIndex(i);
    }
}

void GuiWidgetCombo::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { choose(captured()); });
}

QString GuiWidgetCombo::assignmentCode() const
{
    const QString value = m_list->currentIndex() < 0 ? QString() : valueAt(m_list->currentIndex());
    return GuiCode::assignment(m_definition->id, RProtocol::rStringLiteral(value));
}

QJsonValue GuiWidgetCombo::answer() const
{
    return m_list->currentIndex() < 0 ? QJsonValue(QJsonValue::Undefined)
                                      : QJsonValue(valueAt(m_list->currentIndex()));
}

/*
 * Shows the choices in a list where several can be selected at once. Entries live in the list's
 * own model, which the base class reads and edits by row. Commands, captured R values and answers
 * all end in select(), which replaces the whole selection, and chosen() reads it back for the
 * assignment and the answer.
 */
#include "GuiWidgetSelect.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "RProtocol.h"

#include <QJsonArray>
#include <QListWidget>

GuiWidgetSelect::GuiWidgetSelect(IRSession *r, QWidget *parent)
    : GuiWidgetItemChoices(r, parent)
    , m_list(new QListWidget(this))
{
    m_list->setObjectName(QStringLiteral("widget"));
    m_list->setFixedHeight(125);
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    // The model belongs to the list, so the list has to exist first.
    keepChoicesIn(m_list->model(), valueRole);
    buildFrame({m_list}, true);
    // This signal also fires when the program changes the selection, which is why the callers in
    // this class wrap select() in quietly().
    connect(m_list, &QListWidget::itemSelectionChanged, this, &GuiWidgetSelect::changedNow);
}

QStringList GuiWidgetSelect::chosen() const
{
    QStringList values;
    // Walking the rows keeps the display order, whatever order the user clicked in.
    for (int i = 0; i < count(); ++i) {
        if (m_list->item(i)->isSelected())
            values << valueAt(i);
    }
    return values;
}

void GuiWidgetSelect::append(const QString &value, const QString &text)
{
    // Giving the list to the constructor appends the item and makes the list its owner.
    auto *item = new QListWidgetItem(text, m_list);
    item->setData(valueRole, value);
}

void GuiWidgetSelect::select(const QStringList &values)
{
    m_list->clearSelection();
    for (int i = 0; i < count(); ++i)
        m_list->item(i)->setSelected(values.contains(valueAt(i)));
}

void GuiWidgetSelect::choose(const QString &values)
{
    // Empty parts are dropped, so "a,,b" selects a and b, and an empty text selects nothing.
    select(values.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

bool GuiWidgetSelect::setValue(const QVariant &argument)
{
    if (argument.userType() != QMetaType::QString && argument.userType() != QMetaType::QStringList)
        return false;
    quietly([&] {
        // A single text is taken as one value and isn't split at commas, unlike in choose().
        select(argument.userType() == QMetaType::QStringList ? argument.toStringList()
                                                             : QStringList{argument.toString()});
    });
    return true;
}

void GuiWidgetSelect::applyCapturedValues()
{
    // Spaces are removed first, so a captured "a, b" becomes "a,b" and both parts can match.
    if (boolean("isR"))
        quietly([&] { choose(captured().remove(QLatin1Char(' '))); });
}

QString GuiWidgetSelect::assignmentCode() const
{
    QStringList values;
    for (const QString &value : chosen())
        values << RProtocol::rStringLiteral(value);
    // With nothing selected this assigns c(), which is NULL in R.
    return GuiCode::assignment(
        m_definition->id, QStringLiteral("c(") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

QString GuiWidgetSelect::refusal() const
{
    return boolean("required") && m_list->selectedItems().isEmpty()
               ? tr("Please choose some options.")
               : QString();
}

QString GuiWidgetSelect::incorrectText() const
{
    return tr("Incorrect value.");
}

QJsonValue GuiWidgetSelect::answer() const
{
    return QJsonArray::fromStringList(chosen());
}

QString GuiWidgetSelect::setAnswer(const QJsonValue &value)
{
    // A lone text is treated as a list of one. Other types give an empty array here and are
    // refused just below.
    const QJsonArray items = value.isString() ? QJsonArray{value} : value.toArray();
    if (!value.isString() && !value.isArray())
        return tr("%1 is not a list of choices").arg(GuiAnswer::named(value));
    QStringList values;
    // Every item is checked before the selection changes, so one refused item leaves the old
    // selection. An empty list passes and clears it.
    for (const QJsonValue &item : items) {
        const QString refused = offered(item);
        if (!refused.isEmpty())
            return refused;
        values << item.toString();
    }
    quietly([&] { select(values); });
    return QString();
}

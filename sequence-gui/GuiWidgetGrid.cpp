/*
 * Shows an empty table in the common widget frame and gives neutral answers to the value part of
 * the interface.
 */
#include "GuiWidgetGrid.h"

#include <QTableView>

GuiWidgetGrid::GuiWidgetGrid(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_table(new QTableView(this))
{
    buildFrame({m_table}, true);
}

void GuiWidgetGrid::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    m_triggers = true;
}

// False for every command, "gui.setValue" included: there is no value to set.
bool GuiWidgetGrid::runCommand(const QString &, const QVariantList &)
{
    return false;
}

void GuiWidgetGrid::applyCapturedValues() {}

QString GuiWidgetGrid::assignmentCode() const
{
    return QString();
}

bool GuiWidgetGrid::validate()
{
    return true;
}

QString GuiWidgetGrid::incorrectText() const
{
    return tr("Incorrect values.");
}

#pragma once

#include "IGuiWidget.h"

class QTableView;

// A table ("grid") that holds no value yet: it writes nothing to R and never
// keeps a form from being submitted; its condition is checked as any other.
class GuiWidgetGrid : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetGrid(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    bool validate() override;

    QTableView *table() const { return m_table; }

protected:
    QString incorrectText() const override;

private:
    QTableView *m_table;
};

/*
 * Joins a QComboBox to the shared choice logic, with at most one value chosen at a time.
 */
#pragma once

#include "GuiWidgetItemChoices.h"

class QComboBox;

// One choice from a drop-down list ("combobox").
class GuiWidgetCombo : public GuiWidgetItemChoices
{
    Q_OBJECT

public:
    GuiWidgetCombo(IRSession *r, QWidget *parent);

    QComboBox *list() const { return m_list; }

protected:
    QStringList chosen() const override;
    void append(const QString &value, const QString &text) override;
    void choose(const QString &value) override;
    // A required field therefore gets no " *" in its caption.
    bool takesRequired() const override { return false; }

private:
    QComboBox *m_list;
};

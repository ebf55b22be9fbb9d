#pragma once

#include "GuiWidgetChoices.h"

class QComboBox;

// One choice from a drop-down list ("combobox").
class GuiWidgetCombo : public GuiWidgetChoices
{
    Q_OBJECT

public:
    GuiWidgetCombo(IRSession *r, QWidget *parent);

    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;

    QComboBox *list() const { return m_list; }

protected:
    int count() const override;
    QString valueAt(int index) const override;
    QString textAt(int index) const override;
    void setValueAt(int index, const QString &value) override;
    void setTextAt(int index, const QString &text) override;
    void append(const QString &value, const QString &text) override;
    void removeAt(int index) override;
    void choose(const QString &value) override;
    bool takesRequired() const override { return false; }

private:
    QComboBox *m_list;
};

/*
 * Declares the radio button kind of the choices widget. The base class addresses entries by index
 * through the protected overrides, and the button list, the button group and the column layout
 * hold the same buttons for different purposes.
 */
#pragma once

#include "GuiWidgetChoices.h"

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

// One choice from a column of radio buttons ("radio").
class GuiWidgetRadio : public GuiWidgetChoices
{
    Q_OBJECT

public:
    GuiWidgetRadio(IRSession *r, QWidget *parent);

    QWidget *buttons() const { return m_container; }
    QList<QRadioButton *> choices() const { return m_buttons; }

protected:
    QStringList chosen() const override;
    int count() const override;
    QString valueAt(int index) const override;
    QString textAt(int index) const override;
    void setValueAt(int index, const QString &value) override;
    void setTextAt(int index, const QString &text) override;
    void append(const QString &value, const QString &text) override;
    void removeAt(int index) override;
    void choose(const QString &value) override;
    QString refusal() const override;
    // The buttons' texts take the colour; no frame.
    void markInputs(const QString &colour) override;

private:
    // Parent of the buttons, so that one style sheet set here reaches all of them.
    QWidget *m_container;
    QVBoxLayout *m_column;
    // Makes the buttons exclusive and is asked for the checked one.
    QButtonGroup *m_group;
    // In display order.
    QList<QRadioButton *> m_buttons;
};

#pragma once

#include "IGuiWidget.h"

class QPushButton;

// A push button ("button") that runs its "onPress" code, with the form's
// values, on every click.
class GuiWidgetButton : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetButton(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString conditionCaptureCode(const QString &internalName) override;
    bool checkCondition() override;
    QString assignmentCode() const override;
    // A button R hid or disabled cannot be pressed.
    QString press() override;

    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button;
};

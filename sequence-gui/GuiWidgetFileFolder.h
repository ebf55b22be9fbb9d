#pragma once

#include "GuiWidgetText.h"

class QPushButton;

// A path ("file" or "folder"), typed or picked with the platform's chooser;
// R gets it as a character string.
class GuiWidgetFileFolder : public GuiWidgetText
{
    Q_OBJECT

public:
    GuiWidgetFileFolder(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    void enableInput() override;
    void disableInput() override;

    QPushButton *chooseButton() const { return m_choose; }

public slots:
    // Asks for a path; one picked becomes the field's text.
    void choose();

protected:
    QString incorrectText() const override;

private:
    QPushButton *m_choose;
};

#pragma once

#include "IGuiWidget.h"

class QLabel;

// Styled text ("title", "label"): shows, asks nothing, writes nothing.
class GuiWidgetLabel : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetLabel(IRSession *r, QWidget *parent);

    // The text's style sheet from the definition's "fontColor", "fontSize"
    // and "fontFamily" (a family name of the definition's own is Arial).
    static QString styleSheet(const QVariantMap &data);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString conditionCaptureCode(const QString &internalName) override;
    bool checkCondition() override;
    QString assignmentCode() const override;
    bool validate() override;
    void setMessage(const QString &text, int level) override;
    void clearMessage() override;
    void enableInput() override;
    void disableInput() override;

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text;
};

#pragma once

#include "IGuiWidget.h"

class QCheckBox;

// One yes/no box ("checkbox"); R gets the character "TRUE" or "FALSE".
class GuiWidgetCheckbox : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetCheckbox(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // Only the JSON values true and false; no text, not even R's "TRUE" and
    // "FALSE": a text would have to be read as one of them.
    QString setAnswer(const QJsonValue &value) override;

    QCheckBox *box() const { return m_box; }

protected:
    QString refusal() const override;

private:
    QCheckBox *m_box;
};

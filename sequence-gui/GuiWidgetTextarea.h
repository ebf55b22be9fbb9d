#pragma once

#include "IGuiWidget.h"

class QTextEdit;

// A text of several lines; R gets it as one character string, line breaks
// inside.
class GuiWidgetTextarea : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetTextarea(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;

    QTextEdit *editor() const { return m_editor; }

protected:
    QString refusal() const override;

private:
    QTextEdit *m_editor;
};

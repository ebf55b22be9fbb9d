#pragma once

#include "GuiCode.h"
#include "IGuiWidget.h"

class QLineEdit;

// Two numbers side by side: integers (GuiWidgetDoubleNumeric) or decimals
// (GuiWidgetDoubleFloat). R gets c(first, second), each a number literal or
// NA.
class GuiWidgetNumberPair : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetNumberPair(GuiCode::NumberForm form, IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    // Either value may be R's.
    bool isR() const override;
    // The first value is reported under the internal name, the second under
    // the name followed by "b".
    QString valueCaptureCode(const QString &internalName) override;
    void applyCapturedValues() override;
    // "gui.setValue" with a list: two items fill both fields, any other
    // count changes nothing.
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // A list of two, each as the number field of the form takes it.
    QString setAnswer(const QJsonValue &value) override;

    QLineEdit *first() const { return m_first; }
    QLineEdit *second() const { return m_second; }

protected:
    QString refusal() const override;
    QString incorrectText() const override;

private:
    GuiCode::NumberForm m_form;
    QLineEdit *m_first;
    QLineEdit *m_second;
};

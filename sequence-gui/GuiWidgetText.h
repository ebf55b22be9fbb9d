#pragma once

#include "IGuiWidget.h"

class QLineEdit;

// A one-line text; R gets it as a character string.
class GuiWidgetText : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetText(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;

    QLineEdit *field() const { return m_field; }

protected:
    QString refusal() const override;
    // The row of the field, for what a kind shows beside it.
    QHBoxLayout *row() const { return m_row; }

private:
    QLineEdit *m_field;
    QHBoxLayout *m_row;
};

#pragma once

#include "GuiWidgetTextual.h"

class QLineEdit;

// A one-line text; R gets it as a character string.
class GuiWidgetText : public GuiWidgetTextual
{
    Q_OBJECT

public:
    GuiWidgetText(IRSession *r, QWidget *parent);

    // Also the most characters the field takes.
    void setup(const WidgetDefinition *definition) override;

    QLineEdit *field() const { return m_field; }

protected:
    // The row of the field, for what a kind shows beside it.
    QHBoxLayout *row() const { return m_row; }
    QString editorText() const override;
    void setEditorText(const QString &text) override;
    // A text longer than the field takes would be cut.
    QString heldRefusal(const QJsonValue &answer, const QString &text) const override;

private:
    QLineEdit *m_field;
    QHBoxLayout *m_row;
};

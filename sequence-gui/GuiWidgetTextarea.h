#pragma once

#include "GuiWidgetTextual.h"

class QTextEdit;

// A text of several lines; R gets it as one character string, line breaks
// inside.
class GuiWidgetTextarea : public GuiWidgetTextual
{
    Q_OBJECT

public:
    GuiWidgetTextarea(IRSession *r, QWidget *parent);

    QTextEdit *editor() const { return m_editor; }

protected:
    QString editorText() const override;
    // A text that looks like markup is shown as rich text.
    void setEditorText(const QString &text) override;
    void setEditorPlainText(const QString &text) override;
    // The editor reads some characters back as others (a carriage return as
    // a line break, a no-break space as a space).
    QString heldRefusal(const QJsonValue &answer, const QString &text) const override;

private:
    QTextEdit *m_editor;
};

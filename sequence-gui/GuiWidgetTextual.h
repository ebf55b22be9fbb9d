#pragma once

#include "IGuiWidget.h"

// A text the user types, on one line or on several; R gets it as one
// character string. The kinds differ in their editor only.
class GuiWidgetTextual : public IGuiWidget
{
    Q_OBJECT

public:
    using IGuiWidget::IGuiWidget;

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // Taken as plain text, never as markup.
    QString setAnswer(const QJsonValue &value) override;

protected:
    QString refusal() const override;
    // The answer as the editor's text; "" or why it is no such text.
    virtual QString answerText(const QJsonValue &answer, QString *text) const;
    // Why the editor would not hold `text` (of `answer`) as it stands; "".
    virtual QString heldRefusal(const QJsonValue &answer, const QString &text) const = 0;
    // The editor's text, as R gets it.
    virtual QString editorText() const = 0;
    // A text of the form file or of "gui.setValue".
    virtual void setEditorText(const QString &text) = 0;
    // The value R computed, as it stands.
    virtual void setEditorPlainText(const QString &text) { setEditorText(text); }
};

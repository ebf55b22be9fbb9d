#pragma once

#include "IGuiWidget.h"

// A list of choices, each a value (written to R) and a text (shown): the
// base of the combobox, radio and select kinds. The choices come from the
// form file, from R expressions evaluated when the form is shown, and from R
// commands; values need not be unique.
class GuiWidgetChoices : public IGuiWidget
{
    Q_OBJECT

public:
    using IGuiWidget::IGuiWidget;

    void setup(const WidgetDefinition *definition) override;
    // Also when R gives the choices.
    bool isR() const override;
    // The value, and a call that makes R send the choices.
    QString valueCaptureCode(const QString &internalName) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    // As kinds of one choice take them: R's value is chosen, R gets the
    // value chosen ("" for none), the answer is undefined for none.
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // The value of one of the choices.
    QString setAnswer(const QJsonValue &value) override;

protected:
    // The values chosen, in the order shown.
    virtual QStringList chosen() const = 0;
    // The kind's list.
    virtual int count() const = 0;
    virtual QString valueAt(int index) const = 0;
    virtual QString textAt(int index) const = 0;
    virtual void setValueAt(int index, const QString &value) = 0;
    virtual void setTextAt(int index, const QString &text) = 0;
    virtual void append(const QString &value, const QString &text) = 0;
    virtual void removeAt(int index) = 0;
    // Chooses by a value as the kind does (with the triggers off).
    virtual void choose(const QString &value) = 0;
    // "gui.setValue": a single text, or for a select also a list.
    virtual bool setValue(const QVariant &argument);
    // Whether the caption gets " *" for "required".
    virtual bool takesRequired() const { return true; }
    // "" when `value` is the value of a choice, else why not.
    QString offered(const QJsonValue &value) const;
    QString incorrectText() const override;
};

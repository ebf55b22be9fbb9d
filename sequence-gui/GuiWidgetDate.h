#pragma once

#include "IGuiWidget.h"

class QDateEdit;

// A calendar date ("date"), exchanged with R as day/month/year text
// whatever the user's locale; R gets a Date.
class GuiWidgetDate : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetDate(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    QString valueCaptureCode(const QString &internalName) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // "dd/MM/yyyy" or "yyyy-MM-dd", a day that exists within the days the
    // editor shows (from 14 September 1752).
    QString setAnswer(const QJsonValue &value) override;

    QDateEdit *editor() const { return m_editor; }

protected:
    QString refusal() const override;
    QString incorrectText() const override;

private:
    // A text that is no date leaves the date as it was.
    void setDate(const QString &text);

    QDateEdit *m_editor;
};

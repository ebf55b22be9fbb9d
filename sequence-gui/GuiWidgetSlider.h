#pragma once

#include "IGuiWidget.h"

class QLabel;
class QSlider;

// An integer picked on a slider, with its number beside it; R gets 5L.
// "onChange" runs when the user lets go of the handle (not while dragging),
// and after a burst of key or wheel steps, as after typing.
class GuiWidgetSlider : public IGuiWidget
{
    Q_OBJECT

public:
    GuiWidgetSlider(IRSession *r, QWidget *parent);

    void setup(const WidgetDefinition *definition) override;
    bool runCommand(const QString &command, const QVariantList &arguments) override;
    void applyCapturedValues() override;
    QString assignmentCode() const override;
    QJsonValue answer() const override;
    // A whole number within the slider's range.
    QString setAnswer(const QJsonValue &value) override;

    QSlider *slider() const { return m_slider; }
    QLabel *number() const { return m_number; }

private:
    QSlider *m_slider;
    QLabel *m_number;
};

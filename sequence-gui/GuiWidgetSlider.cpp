/*
 * Edits an integer with a horizontal slider and shows the current number beside it. The slider
 * holds the value; the label only follows its valueChanged signal. User changes are reported at
 * once or after a delay, depending on how the handle was moved, while commands, captured values
 * and answers set the slider quietly.
 */
#include "GuiWidgetSlider.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

GuiWidgetSlider::GuiWidgetSlider(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_number(new QLabel(this))
{
    m_slider->setObjectName(QStringLiteral("widget"));
    m_number->setObjectName(QStringLiteral("sliderValue"));
    m_number->setFixedWidth(50);
    buildFrame({m_slider})->addWidget(m_number);
    // A drag runs "onChange" once, when the handle is let go; keys and the
    // wheel run it once a burst of steps is over, as typing does.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        m_number->setText(QString::number(value));
        // While the handle is held, only the number follows; sliderReleased then reports the final
        // value.
        if (!m_slider->isSliderDown())
            changed();
    });
    connect(m_slider, &QSlider::sliderReleased, this, &GuiWidgetSlider::changedNow);
}

// The label is written once more at the end because valueChanged stays silent when the value
// doesn't change, for example when it starts at 0.
void GuiWidgetSlider::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, false);
    // The limits come before the value because QSlider forces a value into its current range. With
    // a maximum of 500, a value of 300 set first would be cut to 99, the default maximum.
    if (has("min"))
        m_slider->setMinimum(text("min").toInt());
    if (has("max"))
        m_slider->setMaximum(text("max").toInt());
    if (has("value") && !boolean("isR"))
        m_slider->setValue(text("value").toInt());
    // The number shows what R would get, from the start.
    m_number->setText(QString::number(m_slider->value()));
    m_triggers = true;
}

bool GuiWidgetSlider::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    // A text that is no integer converts to 0, and the slider then moves the result into its
    // range: "500" with a maximum of 100 shows 100.
    quietly([&] { m_slider->setValue(value.toInt()); });
    return true;
}

void GuiWidgetSlider::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { m_slider->setValue(captured().toInt()); });
}

QString GuiWidgetSlider::assignmentCode() const
{
    // The suffix makes it an integer in R: a slider at 7 is written as 7L.
    return GuiCode::assignment(m_definition->id,
                               QString::number(m_slider->value()) + QLatin1Char('L'));
}

QJsonValue GuiWidgetSlider::answer() const
{
    return m_slider->value();
}

QString GuiWidgetSlider::setAnswer(const QJsonValue &value)
{
    double number = 0;
    const QString refused = GuiAnswer::wholeNumber(value, &number);
    if (!refused.isEmpty())
        return refused;
    // An answer outside the range is refused with a message, whereas a command's value is clamped.
    if (number < m_slider->minimum())
        return tr("%1 is below the minimum, %2")
            .arg(GuiAnswer::named(value))
            .arg(m_slider->minimum());
    if (number > m_slider->maximum())
        return tr("%1 is above the maximum, %2")
            .arg(GuiAnswer::named(value))
            .arg(m_slider->maximum());
    // The comparisons were made on the double, so the number is known to fit the slider's int
    // range before it is converted.
    quietly([&] { m_slider->setValue(int(number)); });
    return QString();
}

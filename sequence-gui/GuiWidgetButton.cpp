/*
 * Shows a push button whose click emits dynamicR with the text of "onPress". It holds no value for
 * R: its assignment and condition code are empty and its condition passes. Only its caption
 * changes, set from the definition, by a command or from a captured R value. A press from code
 * takes the same clicked signal as the user's.
 */
#include "GuiWidgetButton.h"

#include "FormDefinition.h"

#include <QHBoxLayout>
#include <QPushButton>

GuiWidgetButton::GuiWidgetButton(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_button(new QPushButton(this))
{
    // Styled by the application's style sheet under this name.
    m_button->setObjectName(QStringLiteral("nicebutton"));
    // The button keeps its natural width.
    buildFrame({m_button})->addStretch();
    // Even an empty "onPress" sends the form's values to R.
    connect(m_button, &QPushButton::clicked, this, [this] { emit dynamicR(text("onPress")); });
}

void GuiWidgetButton::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, false);
    // With "isR" the text is an expression, so the caption waits for applyCapturedValues instead
    // of showing code.
    if (has("value") && !boolean("isR"))
        m_button->setText(text("value"));
    m_triggers = true;
}

bool GuiWidgetButton::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    m_button->setText(value);
    return true;
}

void GuiWidgetButton::applyCapturedValues()
{
    if (boolean("isR"))
        m_button->setText(captured());
}

QString GuiWidgetButton::conditionCaptureCode(const QString &)
{
    return QString();
}

bool GuiWidgetButton::checkCondition()
{
    return true;
}

QString GuiWidgetButton::assignmentCode() const
{
    return QString();
}

QString GuiWidgetButton::press()
{
    if (isHidden())
        return tr("the button is hidden");
    // QPushButton::click does nothing on a disabled button, so without this test the caller would
    // be told of a press that never happened.
    if (!m_button->isEnabled())
        return tr("the button is disabled");
    m_button->click();
    return QString();
}

/*
 * Shows styled text from the definition, from a "gui.setValue" command or from a captured R value.
 * As the widget asks nothing, the input half of the interface is stubbed: validation passes, the
 * assignment code is empty, and messages and enabling do nothing. GuiWidgetImage builds on this
 * and puts a pixmap into the same QLabel.
 */
#include "GuiWidgetLabel.h"

#include "FormDefinition.h"

#include <QLabel>

GuiWidgetLabel::GuiWidgetLabel(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_text(new QLabel(this))
{
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    buildFrame({m_text}, true, false);
}

QString GuiWidgetLabel::styleSheet(const QVariantMap &data)
{
    // Each key adds its own declaration: colour "red", size 14 and family "georgia" give "color:
    // red; font-size: 14px; font-family: Georgia; ". Without any key the sheet is empty.
    QString style;
    if (data.contains(QStringLiteral("fontColor")))
        style += QStringLiteral("color: ") + data.value(QStringLiteral("fontColor")).toString() +
                 QStringLiteral("; ");
    if (data.contains(QStringLiteral("fontSize")))
        style += QStringLiteral("font-size: ") +
                 QString::number(data.value(QStringLiteral("fontSize")).toInt()) +
                 QStringLiteral("px; ");
    const QString family = data.value(QStringLiteral("fontFamily")).toString();
    // "default" writes no family at all, which leaves the inherited font in place. Names are
    // matched exactly, in lower case.
    if (data.contains(QStringLiteral("fontFamily")) && family != QLatin1String("default")) {
        static const QHash<QString, QString> families{
            {QStringLiteral("courier"), QStringLiteral("Courier New")},
            {QStringLiteral("georgia"), QStringLiteral("Georgia")},
            {QStringLiteral("impact"), QStringLiteral("Impact")},
            {QStringLiteral("times"), QStringLiteral("Times New Roman")},
            {QStringLiteral("trebuchet"), QStringLiteral("Trebuchet MS")},
            {QStringLiteral("verdana"), QStringLiteral("Verdana")}};
        style += QStringLiteral("font-family: ") + families.value(family, QStringLiteral("Arial")) +
                 QStringLiteral("; ");
    }
    return style;
}

void GuiWidgetLabel::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, false);
    m_text->setText(text("value"));
    m_text->setStyleSheet(styleSheet(definition->data));
    caption()->setVisible(!boolean("fullWidth"));
    // A missing "marginTop" means 10 pixels, while a text that is no integer converts to 0.
    setContentsMargins(0, has("marginTop") ? text("marginTop").toInt() : 10, 0, 0);
    m_triggers = true;
}

bool GuiWidgetLabel::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    m_text->setText(value);
    return true;
}

void GuiWidgetLabel::applyCapturedValues()
{
    // Only a value marked "isR" is replaced; a fixed text stays as setup() wrote it.
    if (boolean("isR"))
        m_text->setText(captured());
}

// No code is sent for a condition, and checkCondition() matches that by passing without a result
// to look at.
QString GuiWidgetLabel::conditionCaptureCode(const QString &)
{
    return QString();
}

bool GuiWidgetLabel::checkCondition()
{
    return true;
}

QString GuiWidgetLabel::assignmentCode() const
{
    return QString();
}

bool GuiWidgetLabel::validate()
{
    return true;
}

void GuiWidgetLabel::setMessage(const QString &, int) {}

void GuiWidgetLabel::clearMessage() {}

void GuiWidgetLabel::enableInput() {}

void GuiWidgetLabel::disableInput() {}

/*
 * Puts a single-line editor behind the text handling of the base class. Each edit goes to
 * changed(), which delays "onChange"; setup() limits the length, and heldRefusal() turns down an
 * answer over that limit before it reaches the field.
 */
#include "GuiWidgetText.h"

#include "GuiAnswer.h"

#include <QLineEdit>

GuiWidgetText::GuiWidgetText(IRSession *r, QWidget *parent)
    : GuiWidgetTextual(r, parent)
    , m_field(new QLineEdit(this))
{
    m_field->setObjectName(QStringLiteral("widget"));
    m_row = buildFrame({m_field});
    connect(m_field, &QLineEdit::textChanged, this, &GuiWidgetText::changed);
}

void GuiWidgetText::setup(const WidgetDefinition *definition)
{
    GuiWidgetTextual::setup(definition);
    // A longer value of the form file is cut, like any text set later.
    const int maxCharacters = text("maxCharacters").toInt();
    // Absent or not a number reads as 0 and leaves the field's own limit. The base setup has
    // switched the triggers on, so cutting "abcdef" to 4 must be quiet.
    if (maxCharacters > 0)
        quietly([&] { m_field->setMaxLength(maxCharacters); });
}

QString GuiWidgetText::editorText() const
{
    return m_field->text();
}

void GuiWidgetText::setEditorText(const QString &text)
{
    m_field->setText(text);
}

QString GuiWidgetText::heldRefusal(const QJsonValue &answer, const QString &text) const
{
    return text.size() > m_field->maxLength()
               ? tr("%1 is longer than the %2 characters the field takes")
                     .arg(GuiAnswer::named(answer))
                     .arg(m_field->maxLength())
               : QString();
}

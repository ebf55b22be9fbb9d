#include "GuiWidgetTextarea.h"

#include <QTextEdit>

GuiWidgetTextarea::GuiWidgetTextarea(IRSession *r, QWidget *parent)
    : GuiWidgetTextual(r, parent)
    , m_editor(new QTextEdit(this))
{
    m_editor->setObjectName(QStringLiteral("widget"));
    m_editor->setFixedHeight(120);
    // Lines break between words only: breaking a word that is longer than a
    // line anywhere takes time in the square of its length.
    m_editor->setWordWrapMode(QTextOption::WordWrap);
    buildFrame({m_editor}, true);
    connect(m_editor, &QTextEdit::textChanged, this, &GuiWidgetTextarea::changed);
}

QString GuiWidgetTextarea::editorText() const
{
    return m_editor->toPlainText();
}

void GuiWidgetTextarea::setEditorText(const QString &text)
{
    m_editor->setText(text);
}

void GuiWidgetTextarea::setEditorPlainText(const QString &text)
{
    m_editor->setPlainText(text);
}

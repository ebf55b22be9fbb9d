/*
 * Puts a multi-line editor behind the text handling of the base class. Form texts and
 * "gui.setValue" may become rich text, while R's values and answers go in as plain text; all are
 * read back plain. An answer is first tried on a separate document, so a refused one never touches
 * the editor.
 */
#include "GuiWidgetTextarea.h"

#include "GuiAnswer.h"

#include <QTextDocument>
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

QString GuiWidgetTextarea::heldRefusal(const QJsonValue &answer, const QString &text) const
{
    QTextDocument document;
    document.setPlainText(text);
    const QString held = document.toPlainText();
    int same = 0;
    while (same < text.size() && same < held.size() && text.at(same) == held.at(same))
        ++same;
    // Equal up to both ends means nothing was changed. Otherwise at least one text has a character
    // at `same`, which keeps the next line in range.
    if (same == text.size() && same == held.size())
        return QString();
    const QChar changed = same < text.size() ? text.at(same) : held.at(same);
    // Counted from 1: "a\rb" reads back as "a\nb", so `same` is 1 and the message names character
    // 2 (U+000D).
    return tr("%1 would not stay as it is: the field changes its character %2 (U+%3)")
        .arg(GuiAnswer::named(answer))
        .arg(same + 1)
        .arg(QString::number(changed.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

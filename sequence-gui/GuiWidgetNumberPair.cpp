/*
 * Edits two numbers of one form as a single value. Each field can start from a fixed text or from
 * an R expression. For expressions, valueCaptureCode() writes the commands and
 * applyCapturedValues() later puts the results into the fields. Commands and answers replace both
 * fields together, and the assignment joins them into one R vector.
 */
#include "GuiWidgetNumberPair.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "IRSession.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// Shared by valueCaptureCode() and applyCapturedValues(), which have to use the same name for the
// second value.
const QString secondSuffix = QStringLiteral("b");
}

GuiWidgetNumberPair::GuiWidgetNumberPair(GuiCode::NumberForm form, IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_form(form)
    , m_first(new QLineEdit(this))
    , m_second(new QLineEdit(this))
{
    m_first->setObjectName(QStringLiteral("widget"));
    m_second->setObjectName(QStringLiteral("widget2"));
    // Both fields get the same pattern and the same change handler, so an edit in either counts as
    // a change of the whole pair.
    for (QLineEdit *field : {m_first, m_second}) {
        field->setValidator(new QRegularExpressionValidator(GuiCode::pattern(form), field));
        connect(field, &QLineEdit::textChanged, this, &GuiWidgetNumberPair::changed);
    }
    buildFrame({m_first, m_second});
}

void GuiWidgetNumberPair::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    // The two flags are independent: one field can start with a fixed number while the other waits
    // for R.
    if (has("value") && !boolean("isR"))
        m_first->setText(text("value"));
    if (has("value2") && !boolean("isR2"))
        m_second->setText(text("value2"));
    m_triggers = true;
}

bool GuiWidgetNumberPair::isR() const
{
    return boolean("isR") || boolean("isR2");
}

QString GuiWidgetNumberPair::valueCaptureCode(const QString &internalName)
{
    if (!isR())
        return QString();
    // Kept because applyCapturedValues() receives no name and asks for its results by suffix
    // alone.
    m_internalName = internalName;
    // Both names are dropped, even if only one value is R's, before the commands that report new
    // values are put together.
    m_r->forgetVariable(internalName);
    m_r->forgetVariable(internalName + secondSuffix);
    QString code;
    if (boolean("isR"))
        code += IRSession::variableCommand(internalName, text("value"));
    // For the internal name "w1" with only "isR2" set, the code holds a single command, which
    // reports under "w1b".
    if (boolean("isR2"))
        code += IRSession::variableCommand(internalName + secondSuffix, text("value2"));
    return code;
}

void GuiWidgetNumberPair::applyCapturedValues()
{
    // Both fields are filled inside one quietly() call, as in the other places where the program
    // rather than the user sets them.
    quietly([&] {
        if (boolean("isR"))
            m_first->setText(captured());
        if (boolean("isR2"))
            m_second->setText(captured(secondSuffix));
    });
}

bool GuiWidgetNumberPair::runCommand(const QString &command, const QVariantList &arguments)
{
    // A single text is not accepted here, unlike in the one-value widgets: the argument has to be
    // a string list.
    if (command != QLatin1String("gui.setValue") || arguments.size() != 1 ||
        arguments.first().userType() != QMetaType::QStringList)
        return false;
    const QStringList values = arguments.first().toStringList();
    if (values.size() == 2) {
        quietly([&] {
            m_first->setText(values.at(0));
            m_second->setText(values.at(1));
        });
    }
    return true;
}

QString GuiWidgetNumberPair::assignmentCode() const
{
    // Passing both numbers to one arg() call fills the two places in a single pass.
    return GuiCode::assignment(m_definition->id,
                               QStringLiteral("c(%1, %2)")
                                   .arg(GuiCode::numberValue(m_first->text(), m_form),
                                        GuiCode::numberValue(m_second->text(), m_form)));
}

QString GuiWidgetNumberPair::refusal() const
{
    // One empty field is enough to refuse a required pair.
    if (boolean("required") && (m_first->text().isEmpty() || m_second->text().isEmpty()))
        return tr("Please fill these fields");
    const QString a = GuiCode::normalised(m_first->text(), m_form);
    const QString b = GuiCode::normalised(m_second->text(), m_form);
    // Both fields are checked for being numbers before either is held against the limits. If the
    // first is too small and the second is no number, the message is about the second. "min" and
    // "max" apply to each field separately.
    for (const QString &refused : {GuiCode::notANumber(a, m_form), GuiCode::notANumber(b, m_form),
                                   GuiCode::belowMinimum(a, m_form, text("min")),
                                   GuiCode::belowMinimum(b, m_form, text("min")),
                                   GuiCode::aboveMaximum(a, m_form, text("max")),
                                   GuiCode::aboveMaximum(b, m_form, text("max"))}) {
        if (!refused.isEmpty())
            return refused;
    }
    return QString();
}

QString GuiWidgetNumberPair::incorrectText() const
{
    return tr("Incorrect values.");
}

QJsonValue GuiWidgetNumberPair::answer() const
{
    return QJsonArray{GuiAnswer::numberAnswer(m_first->text(), m_form),
                      GuiAnswer::numberAnswer(m_second->text(), m_form)};
}

QString GuiWidgetNumberPair::setAnswer(const QJsonValue &value)
{
    // toArray() yields an empty array for any other JSON type, so it can run before the type is
    // tested.
    const QJsonArray items = value.toArray();
    if (!value.isArray() || items.size() != 2)
        return tr("%1 is not a list of two numbers").arg(GuiAnswer::named(value));
    QString texts[2];
    // Both items are converted before a field is touched, so a refused second item leaves the
    // first field unchanged too.
    for (int i = 0; i < 2; ++i) {
        const QString refused = GuiAnswer::numberText(items.at(i), m_form, &texts[i]);
        if (!refused.isEmpty())
            return refused;
    }
    quietly([&] {
        m_first->setText(texts[0]);
        m_second->setText(texts[1]);
    });
    return QString();
}

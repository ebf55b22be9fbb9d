#include "GuiWidgetDate.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "IRSession.h"
#include "RProtocol.h"

#include <QDateEdit>

const QString GuiWidgetDate::format = QStringLiteral("dd/MM/yyyy");

namespace {
// R's name for the same format.
const QString rFormat = QStringLiteral("%d/%m/%Y");
} // namespace

GuiWidgetDate::GuiWidgetDate(IRSession *r, QWidget *parent)
    : IGuiWidget(r, parent)
    , m_editor(new QDateEdit(QDate(2000, 1, 1), this))
{
    m_editor->setObjectName(QStringLiteral("widget"));
    m_editor->setCalendarPopup(false);
    buildFrame({m_editor});
    connect(m_editor, &QDateEdit::dateChanged, this, &GuiWidgetDate::changed);
}

void GuiWidgetDate::setDate(const QString &text)
{
    const QDate date = QDate::fromString(text, format);
    if (date.isValid())
        m_editor->setDate(date);
}

void GuiWidgetDate::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    if (has("value") && !boolean("isR"))
        setDate(text("value"));
    m_triggers = true;
}

bool GuiWidgetDate::runCommand(const QString &command, const QVariantList &arguments)
{
    QString value;
    if (!isSetValue(command, arguments, &value))
        return false;
    quietly([&] { setDate(value); });
    return true;
}

QString GuiWidgetDate::valueCaptureCode(const QString &internalName)
{
    if (!isR())
        return QString();
    m_internalName = internalName;
    m_r->forgetVariable(internalName);
    return IRSession::variableCommand(internalName, QStringLiteral("format(%1, %2)")
                                                        .arg(GuiCode::enclosed(text("value")),
                                                             RProtocol::rStringLiteral(rFormat)));
}

void GuiWidgetDate::applyCapturedValues()
{
    if (boolean("isR"))
        quietly([&] { setDate(captured()); });
}

QString GuiWidgetDate::assignmentCode() const
{
    return GuiCode::assignment(m_definition->id, QStringLiteral("as.Date(\"%1\", %2)")
                                                     .arg(m_editor->date().toString(format),
                                                          RProtocol::rStringLiteral(rFormat)));
}

QString GuiWidgetDate::refusal() const
{
    return boolean("required") && m_editor->text().isEmpty() ? tr("Please fill this field")
                                                             : QString();
}

QString GuiWidgetDate::incorrectText() const
{
    return tr("Incorrect date.");
}

QJsonValue GuiWidgetDate::answer() const
{
    return m_editor->date().toString(format);
}

QString GuiWidgetDate::setAnswer(const QJsonValue &value)
{
    QDate date;
    const QString refused = GuiAnswer::date(value, &date);
    if (!refused.isEmpty())
        return refused;
    // The editor would show its nearest day instead.
    if (date < m_editor->minimumDate())
        return tr("%1 is before %2, the earliest day the field shows")
            .arg(GuiAnswer::named(value), m_editor->minimumDate().toString(format));
    if (date > m_editor->maximumDate())
        return tr("%1 is after %2, the latest day the field shows")
            .arg(GuiAnswer::named(value), m_editor->maximumDate().toString(format));
    quietly([&] { m_editor->setDate(date); });
    return QString();
}

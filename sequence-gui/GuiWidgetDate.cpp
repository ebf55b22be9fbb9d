/*
 * Edits a calendar day in a QDateEdit and carries it to and from R as text in one fixed format. R
 * expressions are wrapped so that R itself formats their result, and setDate reads that text back.
 * Assignments go the other way, with as.Date parsing what dateText wrote. Dates from commands,
 * captures and answers are put in inside quietly.
 */
#include "GuiWidgetDate.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "GuiCode.h"
#include "IRSession.h"
#include "RProtocol.h"

#include <QDateEdit>
#include <QLocale>

namespace {
// How dates are exchanged with R and written in answers, and R's name for
// the same format.
const QString format = QStringLiteral("dd/MM/yyyy");
const QString rFormat = QStringLiteral("%d/%m/%Y");

// Always with the C locale's digits: QDate::toString writes those of the
// user's locale (Arabic-Indic, Persian), which R reads as NA.
QString dateText(const QDate &date)
{
    return QLocale::c().toString(date, format);
}

QDate dateFrom(const QString &text)
{
    return QLocale::c().toDate(text, format);
}
} // namespace

// The editor starts at 1 January 2000, which stays until a readable date arrives.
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
    // A text such as "NA" or "31/02/2024" gives an invalid date, and the editor is then not
    // touched.
    const QDate date = dateFrom(text);
    if (date.isValid())
        m_editor->setDate(date);
}

void GuiWidgetDate::setup(const WidgetDefinition *definition)
{
    setupFrame(definition, true);
    if (has("value") && !boolean("isR"))
        setDate(text("value"));
    // Comes after the initial date, which is set above without quietly.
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
    // The expression should give a Date, which R turns into the text setDate can read:
    // as.Date("2024-03-05") arrives as "05/03/2024". Enclosing it keeps a comment or a second
    // statement from breaking the format call.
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
    // The date text needs no escaping, being only digits and slashes. 5 March 2024 gives
    // as.Date("05/03/2024", "%d/%m/%Y").
    return GuiCode::assignment(
        m_definition->id, QStringLiteral("as.Date(\"%1\", %2)")
                              .arg(dateText(m_editor->date()), RProtocol::rStringLiteral(rFormat)));
}

QString GuiWidgetDate::refusal() const
{
    // The shown text is tested because the editor's date() gives a day regardless.
    return boolean("required") && m_editor->text().isEmpty() ? tr("Please fill this field")
                                                             : QString();
}

QString GuiWidgetDate::incorrectText() const
{
    return tr("Incorrect date.");
}

QJsonValue GuiWidgetDate::answer() const
{
    // This is one of the forms setAnswer reads, so an answer can be given back unchanged.
    return dateText(m_editor->date());
}

QString GuiWidgetDate::setAnswer(const QJsonValue &value)
{
    QDate date;
    const QString refused = GuiAnswer::date(value, &date);
    // A refused answer leaves the editor as it was, and the range tests below run only on a date
    // that was really read.
    if (!refused.isEmpty())
        return refused;
    // The editor would show its nearest day instead.
    if (date < m_editor->minimumDate())
        return tr("%1 is before %2, the earliest day the field shows")
            .arg(GuiAnswer::named(value), dateText(m_editor->minimumDate()));
    // Both limits are inclusive: the latest day itself is accepted, the day after it is not.
    if (date > m_editor->maximumDate())
        return tr("%1 is after %2, the latest day the field shows")
            .arg(GuiAnswer::named(value), dateText(m_editor->maximumDate()));
    quietly([&] { m_editor->setDate(date); });
    return QString();
}

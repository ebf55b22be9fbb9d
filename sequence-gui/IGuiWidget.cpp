#include "IGuiWidget.h"

#include "FormDefinition.h"
#include "GuiAnswer.h"
#include "IRSession.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Inputs whose value a wheel step changes, focused or not.
bool changesOnWheel(const QWidget *input)
{
    return qobject_cast<const QComboBox *>(input) || qobject_cast<const QAbstractSlider *>(input) ||
           qobject_cast<const QAbstractSpinBox *>(input);
}
} // namespace

QString IGuiWidget::messageColour(int level)
{
    switch (level) {
    case WarningLevel:
        return QStringLiteral("E37500");
    case SuccessLevel:
        return QStringLiteral("009A00");
    default:
        return QStringLiteral("E10003");
    }
}

IGuiWidget::IGuiWidget(IRSession *r, QWidget *parent)
    : QWidget(parent)
    , m_r(r)
    , m_delay(new QTimer(this))
{
    m_delay->setSingleShot(true);
    m_delay->setInterval(changeDelayMs);
    // A coarse timer may fire 5 % early.
    m_delay->setTimerType(Qt::PreciseTimer);
    connect(m_delay, &QTimer::timeout, this, &IGuiWidget::triggerOnChange);
}

QHBoxLayout *IGuiWidget::buildFrame(std::initializer_list<QWidget *> inputs, bool multiLine,
                                    bool messageRow)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setContentsMargins(0, 10, 0, 0);
    // A form is a column of rows: none takes more height than it needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *first = new QHBoxLayout;
    first->setSpacing(15);
    m_caption = new QLabel(this);
    m_caption->setFixedWidth(120);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignRight | (multiLine ? Qt::AlignTop : Qt::AlignVCenter));
    first->addWidget(m_caption);
    for (QWidget *input : inputs) {
        m_inputs.append(input);
        first->addWidget(input);
        // A form scrolled with the wheel passes its fields under the pointer:
        // only the field the user chose by click or Tab takes the wheel.
        if (changesOnWheel(input)) {
            input->setFocusPolicy(Qt::StrongFocus);
            input->installEventFilter(this);
        }
    }
    layout->addLayout(first);
    if (!messageRow)
        return first;

    auto *second = new QHBoxLayout;
    second->setSpacing(15);
    // Under the inputs, past the caption's column and the row's spacing (a
    // spacer item takes no spacing beside it). A style sheet of its own
    // makes each label polish apart; the message gets its colour when set.
    second->addSpacing(m_caption->width() + first->spacing());
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->hide();
    second->addWidget(m_message);
    layout->addLayout(second);
    return first;
}

bool IGuiWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Ignored, the wheel goes on to the scroll area of the form.
    if (event->type() == QEvent::Wheel && !static_cast<QWidget *>(watched)->hasFocus()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void IGuiWidget::setupFrame(const WidgetDefinition *definition, bool required)
{
    m_definition = definition;
    m_triggers = false;
    if (has("label"))
        m_caption->setText(text("label") +
                           (required && boolean("required") ? QStringLiteral(" *") : QString()));
}

QString IGuiWidget::text(const char *key) const
{
    if (!m_definition)
        return QString();
    const QVariant value = m_definition->data.value(QLatin1String(key));
    // Numbers of the form file are doubles: written out in full, never as
    // 1e+06, which no bound or value reads back.
    if (value.userType() == QMetaType::Double)
        return QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    return value.toString();
}

bool IGuiWidget::boolean(const char *key) const
{
    if (!m_definition)
        return false;
    const QVariant value = m_definition->data.value(QLatin1String(key));
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Int ||
        value.userType() == QMetaType::LongLong)
        return value.toDouble() != 0;
    const QString word = value.toString();
    return !word.isEmpty() && word != QLatin1String("0") &&
           word.toLower() != QLatin1String("false");
}

bool IGuiWidget::has(const char *key) const
{
    return m_definition && m_definition->data.contains(QLatin1String(key));
}

bool IGuiWidget::isR() const
{
    return boolean("isR");
}

QString IGuiWidget::valueCaptureCode(const QString &internalName)
{
    if (!isR())
        return QString();
    m_internalName = internalName;
    // A value R fails to evaluate reads as none, not as the last one.
    m_r->forgetVariable(internalName);
    return IRSession::variableCommand(internalName, text("value"));
}

QString IGuiWidget::conditionCaptureCode(const QString &internalName)
{
    if (isHidden() || text("condition").isEmpty())
        return QString();
    m_internalName = internalName;
    m_r->forgetVariable(internalName);
    return IRSession::variableCommand(internalName, text("condition"));
}

bool IGuiWidget::checkCondition()
{
    if (isHidden() || text("condition").isEmpty() || m_r->variableIsTrue(m_internalName))
        return true;
    // The form's author may say what the condition asks for.
    const QString authors = text("conditionMessage");
    setMessage(authors.isEmpty() ? incorrectText() : authors, ErrorLevel);
    return false;
}

QString IGuiWidget::incorrectText() const
{
    return tr("Incorrect value.");
}

bool IGuiWidget::isSetValue(const QString &command, const QVariantList &arguments, QString *value)
{
    if (command != QLatin1String("gui.setValue") || arguments.size() != 1 ||
        arguments.first().userType() != QMetaType::QString)
        return false;
    *value = arguments.first().toString();
    return true;
}

QString IGuiWidget::captured(const QString &suffix) const
{
    return m_r->variable(m_internalName + suffix);
}

bool IGuiWidget::validate()
{
    clearMessage();
    if (isHidden())
        return true;
    const QString refused = refusal();
    if (refused.isEmpty())
        return true;
    setMessage(refused, ErrorLevel);
    return false;
}

void IGuiWidget::markInputs(const QString &colour)
{
    for (QWidget *input : qAsConst(m_inputs))
        input->setStyleSheet(colour.isEmpty() ? QString()
                                              : QStringLiteral("border: 1px solid #") + colour);
}

QString IGuiWidget::setAnswer(const QJsonValue &value)
{
    return tr("%1 is not taken: the widget holds no value").arg(GuiAnswer::named(value));
}

QString IGuiWidget::press()
{
    return tr("it is not a button");
}

void IGuiWidget::setMessage(const QString &text, int level)
{
    const QString colour = messageColour(level);
    markInputs(colour);
    m_marked = true;
    m_message->setStyleSheet(QStringLiteral("color: #") + colour);
    m_message->setText(text);
    m_message->show();
}

void IGuiWidget::clearMessage()
{
    // Every Submit clears every field: a style sheet set, even to what it
    // was, polishes the input again.
    if (!m_marked)
        return;
    m_marked = false;
    markInputs(QString());
    m_message->hide();
}

void IGuiWidget::enableInput()
{
    for (QWidget *input : qAsConst(m_inputs))
        input->setEnabled(true);
}

void IGuiWidget::disableInput()
{
    for (QWidget *input : qAsConst(m_inputs))
        input->setEnabled(false);
}

void IGuiWidget::focusInput()
{
    if (m_inputs.isEmpty())
        return;
    QWidget *input = m_inputs.first();
    // The radio kind's input is the box of its buttons: its first button.
    if (!(input->focusPolicy() & Qt::TabFocus)) {
        const QList<QWidget *> parts = input->findChildren<QWidget *>();
        const auto focusable = std::find_if(parts.cbegin(), parts.cend(), [](const QWidget *part) {
            return part->focusPolicy() & Qt::TabFocus;
        });
        if (focusable == parts.cend())
            return;
        input = *focusable;
    }
    input->setFocus(Qt::OtherFocusReason);
}

void IGuiWidget::changed()
{
    if (m_triggers && !text("onChange").isEmpty())
        m_delay->start();
}

void IGuiWidget::changedNow()
{
    if (m_triggers && !text("onChange").isEmpty())
        emit dynamicR(text("onChange"));
}

void IGuiWidget::triggerOnChange()
{
    emit dynamicR(text("onChange"));
}

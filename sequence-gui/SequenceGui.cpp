#include "SequenceGui.h"

#include "GuiAddition.h"
#include "GuiAnswer.h"
#include "GuiWidgetButton.h"
#include "GuiWidgetFactory.h"
#include "IGuiWidget.h"
#include "ProgramManager.h"
#include "StepNavigator.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The commands that take only the widget's id, and those that take its id
// and a message (of the given level).
bool takesIdOnly(const QString &command)
{
    static const QStringList names{"gui.hideError", "gui.hideMessage", "gui.enable", "gui.disable",
                                   "gui.show",      "gui.hide",        "gui.remove"};
    return names.contains(command);
}

int messageLevel(const QString &command)
{
    if (command == QLatin1String("gui.showError"))
        return IGuiWidget::ErrorLevel;
    if (command == QLatin1String("gui.showWarning"))
        return IGuiWidget::WarningLevel;
    if (command == QLatin1String("gui.showSuccess"))
        return IGuiWidget::SuccessLevel;
    return -1;
}

// An answer's refusal, naming the widget.
QString refusedBy(const QString &id, const QString &refused)
{
    return refused.isEmpty() ? QString() : SequenceGui::tr("widget %1: %2").arg(id, refused);
}

QString noSuchWidget()
{
    return SequenceGui::tr("the form has no such widget");
}
} // namespace

SequenceGui::SequenceGui(StepNavigator *navigator, IRSession *r, FormDefinition form,
                         QWidget *parent)
    : ISequence(parent)
    , m_navigator(navigator)
    , m_r(r)
    , m_form(std::move(form))
    , m_phase(r)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget(this))
    , m_column(new QVBoxLayout(m_content))
    , m_errorIcon(new QLabel)
    , m_errorLabel(new QLabel(tr("The form contains some errors.")))
    , m_submit(new QPushButton(tr("Submit")))
    , m_replayWait(r)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll->setObjectName(QStringLiteral("viewer-form-scroll"));
    m_scroll->setWidgetResizable(true);
    m_content->setObjectName(QStringLiteral("viewer-form"));
    m_column->setContentsMargins(40, 10, 40, 0);
    m_column->addStretch(999);
    // The fields are built, and filled from R, out of sight and outside the
    // page's layout: the column goes into the scroll area, and is laid out
    // and shown, once, when the form first awaits input. Shown at once, the
    // page would lay out and show every field only to hide them all behind
    // "Fetching R variables...".
    m_content->hide();
    layout->addWidget(m_scroll);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("viewer-form-bottombar"));
    bottom->setFixedHeight(50);
    auto *bar = new QHBoxLayout(bottom);
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_errorIcon->setPixmap(QPixmap(QStringLiteral(":/sequence-gui/images/error.png")));
    bar->addWidget(m_errorIcon);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #F00;"));
    bar->addWidget(m_errorLabel);
    m_submit->setObjectName(QStringLiteral("viewer-form-submit"));
    QFont font = m_submit->font();
    font.setPointSize(14);
    m_submit->setFont(font);
    m_submit->setIcon(QIcon(QStringLiteral(":/sequence-gui/images/continue.png")));
    bar->addWidget(m_submit);
    layout->addWidget(bottom);
    showFormError(false);

    // Only the capture waits for R: the phases of Submit are written at once.
    connect(&m_phase, &RRequest::waiting, this, [this] {
        m_waitCursor.set(false);
        m_state = WaitingForR;
        m_navigator->showMessage(tr("Waiting for R..."));
    });
    connect(&m_phase, &RRequest::sent, this, [this] {
        if (m_state != WaitingForR && m_state != FetchingValues)
            return;
        m_state = FetchingValues;
        m_navigator->showMessage(tr("Fetching R variables..."));
        m_waitCursor.set(true);
    });
    connect(&m_phase, &RRequest::finished, this, &SequenceGui::phaseEnded);
    connect(m_submit, &QPushButton::clicked, this, &SequenceGui::on_submit_clicked);
    // Queued: the next action is not taken inside R's own signals.
    connect(&m_replayWait, &RRequest::finished, this, &SequenceGui::replayNext,
            Qt::QueuedConnection);

    // The column shows the file's widgets in file order, whatever their
    // positions say.
    for (const WidgetDefinition &definition : qAsConst(m_form.widgets)) {
        IGuiWidget *widget = createWidget(definition);
        m_column->insertWidget(m_widgets.size(), widget);
        m_widgets.append(widget);
    }
}

SequenceGui::~SequenceGui()
{
    // Taking a page away leaves an "update later" event for every widget
    // of the form, and each widget deleted searches the whole event queue
    // for its own: delivered first, they make deleting a large form linear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void SequenceGui::install(ProgramManager &runner)
{
    runner.setViewFactory(
        StepGui, [](ProgramManager &manager, const StepDefinition &step, const StepReference &) {
            const QString file = step.dataText(QStringLiteral("file"));
            const QString problem = manager.package()->stepFileProblem(file);
            if (!problem.isEmpty())
                manager.reportError(tr("Could not read the form %1").arg(problem));
            auto *view = new SequenceGui(&manager, manager.r(), manager.package()->form(file));
            view->setFile(file);
            for (const IGuiWidget *widget : view->widgets()) {
                if (widget->definition()->id.isEmpty() && !widget->assignmentCode().isEmpty())
                    manager.reportError(
                        tr("%1: a widget without an id; R does not get its value.").arg(file));
            }
            return view;
        });
}

IGuiWidget *SequenceGui::createWidget(const WidgetDefinition &definition)
{
    IGuiWidget *widget = GuiWidgetFactory::create(definition.type, m_r, m_content);
    connect(widget, &IGuiWidget::dynamicR, this,
            [this, widget](const QString &command) { widgetCode(widget, command); });
    widget->setup(&definition);
    return widget;
}

IGuiWidget *SequenceGui::widget(const QString &id) const
{
    for (IGuiWidget *widget : m_widgets) {
        if (widget->definition()->id == id)
            return widget;
    }
    return nullptr;
}

void SequenceGui::start()
{
    m_visit = QJsonArray();
    for (const StepCommand &pending : m_navigator->takePendingCommands(this))
        runCommand(pending.command, pending.arguments);
    setInputEnabled(true);
    showFormError(false);
    capturePass();
}

void SequenceGui::reset()
{
    m_phase.cancel();
    m_replayWait.cancel();
    m_replaying = false;
    m_state = Idle;
    m_waitCursor.set(false);
    setInputEnabled(false);
}

// The widgets' initial values from R, asked again of the next R when R goes
// away meanwhile. The form waits for R even when it asks nothing.
void SequenceGui::capturePass()
{
    QString code;
    // A form submitted once keeps what the user made of it.
    for (int n = 0; n < m_widgets.size() && !m_completed; ++n) {
        if (m_widgets.at(n)->isR())
            code += m_widgets.at(n)->valueCaptureCode(QStringLiteral("gui_int_%1").arg(n + 1));
    }
    m_captured = !code.isEmpty();
    m_state = FetchingValues;
    m_phase.send(code, QStringLiteral("[Internal script]"), RRequest::AskAgain);
}

void SequenceGui::applyPass()
{
    for (IGuiWidget *widget : qAsConst(m_widgets)) {
        if (widget->isR())
            widget->applyCapturedValues();
    }
    awaitInput();
}

void SequenceGui::awaitInput()
{
    m_state = Ready;
    if (!m_scroll->widget())
        m_scroll->setWidget(m_content);
    m_navigator->activateView(this);
    emit awaitingInput();
}

void SequenceGui::runPhase(State state, const QString &message, const QString &code,
                           const QString &label)
{
    m_state = state;
    m_navigator->showMessage(message);
    // Disabled once out of sight: on the page shown, every input would be
    // marked for repainting, and taken off that list again one by one as
    // the page is hidden.
    setInputEnabled(false);
    m_waitCursor.set(true);
    m_phase.send(code, label, RRequest::GiveUp, RRequest::AtOnce);
}

void SequenceGui::phaseEnded(IRSession::StatementEnd end)
{
    m_waitCursor.set(false);
    // The capture ends as Finished or Interrupted (it is asked again when
    // lost), and may have ended without going to R at all.
    const bool capture = m_state == WaitingForR || m_state == FetchingValues;
    if (end != IRSession::Finished && !capture) {
        // R never finished with the form: the user submits it again.
        const QString message = end == IRSession::Lost
                                    ? tr("R stopped before the form was submitted; submit it "
                                         "again when R is back.")
                                    : tr("The form's code was interrupted; submit it again.");
        m_navigator->reportError(message);
        setInputEnabled(true);
        awaitInput();
        return;
    }
    if (capture) {
        if (m_captured)
            applyPass();
        else
            awaitInput();
        return;
    }
    switch (m_state) {
    case CheckingInputs:
        conditionStep();
        return;
    case PopulatingR:
        finishStep();
        return;
    default:
        return;
    }
}

QString SequenceGui::assignments() const
{
    QString code;
    for (const IGuiWidget *widget : m_widgets) {
        // A widget without an id has no variable to go to.
        if (!widget->definition()->id.isEmpty())
            code += widget->assignmentCode();
    }
    return code;
}

void SequenceGui::on_submit_clicked()
{
    // The sidebar may show the form while it waits for R.
    if (m_state != Ready)
        return;
    showFormError(false);
    bool ok = true;
    for (IGuiWidget *widget : qAsConst(m_widgets))
        ok = ok && widget->validate();
    if (!ok) {
        refuse();
        return;
    }
    QString conditions;
    for (int n = 0; n < m_widgets.size(); ++n)
        conditions +=
            m_widgets.at(n)->conditionCaptureCode(QStringLiteral("gui_intc_%1").arg(n + 1));
    if (conditions.isEmpty()) {
        conditionStep();
        return;
    }
    runPhase(CheckingInputs, tr("Checking inputs..."), assignments() + conditions,
             QStringLiteral("[Checking inputs]"));
}

// The checks do not need the form on screen: it is shown again only when it
// goes back to the user.
void SequenceGui::conditionStep()
{
    bool ok = true;
    for (IGuiWidget *widget : qAsConst(m_widgets))
        ok = ok && widget->checkCondition();
    if (!ok) {
        setInputEnabled(true);
        m_state = Ready;
        m_navigator->activateView(this);
        refuse();
        return;
    }
    const QString code = assignments();
    if (code.isEmpty()) {
        setInputEnabled(false);
        finishStep();
        return;
    }
    runPhase(PopulatingR, tr("Populating R..."), code, QStringLiteral("[Populating R]"));
}

bool SequenceGui::isFromFile(const IGuiWidget *widget) const
{
    const WidgetDefinition *definition = widget->definition();
    return definition >= m_form.widgets.constData() &&
           definition < m_form.widgets.constData() + m_form.widgets.size();
}

QJsonObject SequenceGui::answers() const
{
    QJsonObject values;
    for (const IGuiWidget *widget : m_widgets) {
        const QString &id = widget->definition()->id;
        const QJsonValue answer = widget->answer();
        if (isFromFile(widget) && !id.isEmpty() && !answer.isUndefined())
            values.insert(id, answer);
    }
    return values;
}

QJsonValue SequenceGui::visitAnswers() const
{
    QJsonArray actions = m_visit;
    bool added = false;
    for (const IGuiWidget *widget : m_widgets) {
        const QString &id = widget->definition()->id;
        const QJsonValue answer = widget->answer();
        if (id.isEmpty() || answer.isUndefined())
            continue;
        actions.append(QJsonObject{{QStringLiteral("set"), id}, {QStringLiteral("value"), answer}});
        added = added || !isFromFile(widget);
    }
    if (m_visit.isEmpty() && !added)
        return answers();
    return actions;
}

// While the form fills itself, R changes what it changes again when its code
// runs again: only what happens while the form awaits input is the user's.
void SequenceGui::widgetCode(IGuiWidget *widget, const QString &command)
{
    ++m_codeRuns;
    if (m_state == Ready) {
        const QString &id = widget->definition()->id;
        m_visit.append(qobject_cast<GuiWidgetButton *>(widget)
                           ? QJsonObject{{QStringLiteral("press"), id}}
                           : QJsonObject{{QStringLiteral("set"), id},
                                         {QStringLiteral("value"), widget->answer()}});
    }
    dynamicR(command);
}

IGuiWidget *SequenceGui::answered(const QString &id) const
{
    return id.isEmpty() ? nullptr : widget(id);
}

QString SequenceGui::setAnswer(const QString &id, const QJsonValue &value)
{
    IGuiWidget *target = answered(id);
    return refusedBy(id, target ? target->setAnswer(value) : noSuchWidget());
}

QString SequenceGui::setAsUser(const QString &id, const QJsonValue &value)
{
    IGuiWidget *target = answered(id);
    const QJsonValue before = target ? target->answer() : QJsonValue();
    const QString refused = setAnswer(id, value);
    if (refused.isEmpty() && target->answer() != before)
        target->changedNow();
    return refused;
}

void SequenceGui::replay(const QJsonValue &visit)
{
    m_replayWait.cancel();
    m_replayActions = visit.toArray();
    m_replayNext = 0;
    m_replayValues = visit.toObject();
    m_replayRow = 0;
    m_replaying = visit.isArray() || visit.isObject();
    if (!m_replaying) {
        emit replayed(tr("%1 is no visit: a visit is an object of values or an array of actions")
                          .arg(GuiAnswer::named(visit)));
        return;
    }
    replayNext();
}

void SequenceGui::replayNext()
{
    while (m_replaying) {
        const int runs = m_codeRuns;
        bool done = false;
        QString refused;
        if (m_replayNext < m_replayActions.size()) {
            ++m_replayNext;
            refused = replayAction(m_replayActions.at(m_replayNext - 1), m_replayNext);
        } else {
            refused = replayValue(&done);
        }
        if (done || !refused.isEmpty()) {
            m_replaying = false;
            emit replayed(refused);
            return;
        }
        if (m_codeRuns != runs) {
            // R may have reshaped the column: it is looked at from the top.
            m_replayRow = 0;
            m_replayWait.send(QString(), QString(), RRequest::AskAgain);
            return;
        }
    }
}

QString SequenceGui::replayAction(const QJsonValue &action, int number)
{
    const QJsonObject step = action.toObject();
    const QJsonValue set = step.value(QStringLiteral("set"));
    const QJsonValue press = step.value(QStringLiteral("press"));
    if (step.size() == 2 && set.isString() && step.contains(QStringLiteral("value")))
        return setAsUser(set.toString(), step.value(QStringLiteral("value")));
    if (step.size() == 1 && press.isString()) {
        IGuiWidget *target = answered(press.toString());
        return refusedBy(press.toString(), target ? target->press() : noSuchWidget());
    }
    return tr("action %1 is neither {\"set\": id, \"value\": value} nor {\"press\": id}")
        .arg(number);
}

// The value of the topmost widget that has one left in the visit.
QString SequenceGui::replayValue(bool *done)
{
    for (; m_replayRow < m_widgets.size(); ++m_replayRow) {
        const QString &id = m_widgets.at(m_replayRow)->definition()->id;
        if (!id.isEmpty() && m_replayValues.contains(id))
            return setAsUser(id, m_replayValues.take(id));
    }
    *done = m_replayValues.isEmpty();
    return *done ? QString() : refusedBy(m_replayValues.constBegin().key(), noSuchWidget());
}

void SequenceGui::refuse()
{
    showFormError(true);
    for (IGuiWidget *widget : qAsConst(m_widgets)) {
        if (widget->message() && widget->message()->isVisibleTo(widget)) {
            showField(widget);
            emit submitRefused(widget->definition()->id, widget->message()->text());
            return;
        }
    }
    emit submitRefused(QString(), QString());
}

// The field that says why may be far from Submit, out of sight.
void SequenceGui::showField(IGuiWidget *widget)
{
    // The messages just shown and hidden change the heights of the fields,
    // which Qt lays out only once the event loop runs: laid out now, the
    // field is found where it will be.
    for (IGuiWidget *field : qAsConst(m_widgets))
        field->layout()->activate();
    m_column->activate();
    m_scroll->ensureWidgetVisible(widget);
    widget->focusInput();
}

void SequenceGui::finishStep()
{
    // After "Populating R..." the next step's page takes the place of the
    // waiting page: the form shown in between would be shown and hidden
    // again, field by field, for nothing.
    const bool waiting = m_state == PopulatingR;
    m_state = Idle;
    m_completed = true;
    if (!waiting)
        m_navigator->activateView(this);
    emit ended(Done, QString());
    m_navigator->next();
}

// The widgets' own R code runs after every value shown was assigned, so it
// sees the form as the user sees it.
void SequenceGui::dynamicR(const QString &command)
{
    m_r->execute(assignments() + command, QStringLiteral("[Interface update]"));
}

void SequenceGui::setInputEnabled(bool enabled)
{
    for (IGuiWidget *widget : qAsConst(m_widgets)) {
        if (enabled)
            widget->enableInput();
        else
            widget->disableInput();
    }
    m_submit->setEnabled(enabled);
}

void SequenceGui::showFormError(bool shown)
{
    m_errorIcon->setVisible(shown);
    m_errorLabel->setVisible(shown);
}

void SequenceGui::addWidget(const QString &command, const QVariantList &arguments)
{
    m_added.push_back(
        std::make_unique<WidgetDefinition>(GuiAddition::definition(command, arguments)));
    IGuiWidget *widget = createWidget(*m_added.back());
    // The column holds the widgets, then its stretch.
    const int index = qBound(0, int(m_added.back()->position), int(m_widgets.size()));
    m_column->insertWidget(index, widget);
    m_widgets.insert(index, widget);
    // Shown now, not once the event loop gets to it: a Submit before that
    // would pass it by as hidden.
    widget->show();
    // It takes input when the form does.
    if (!m_submit->isEnabled())
        widget->disableInput();
}

void SequenceGui::runCommand(const QString &command, const QVariantList &arguments)
{
    if (GuiAddition::isAddition(command)) {
        addWidget(command, arguments);
        return;
    }
    const auto wrongParameters = [&] {
        m_navigator->reportError(command + tr(": Wrong parameters."));
    };
    const int level = messageLevel(command);
    if ((level >= 0 && arguments.size() != 2) || (takesIdOnly(command) && arguments.size() != 1) ||
        arguments.isEmpty()) {
        wrongParameters();
        return;
    }
    const QString id = arguments.first().toString();
    IGuiWidget *target = widget(id);
    if (!target) {
        m_navigator->reportError(command + tr(": Could not find widget ") + id + QLatin1Char('.'));
        return;
    }
    if (level >= 0) {
        target->setMessage(arguments.at(1).toString(), level);
    } else if (command == QLatin1String("gui.hideError") ||
               command == QLatin1String("gui.hideMessage")) {
        target->clearMessage();
    } else if (command == QLatin1String("gui.enable")) {
        target->enableInput();
    } else if (command == QLatin1String("gui.disable")) {
        target->disableInput();
    } else if (command == QLatin1String("gui.show")) {
        target->show();
    } else if (command == QLatin1String("gui.hide")) {
        target->hide();
    } else if (command == QLatin1String("gui.remove")) {
        target->hide();
        m_column->removeWidget(target);
        m_widgets.removeOne(target);
    } else if (!target->runCommand(command, arguments.mid(1))) {
        m_navigator->reportError(command + tr(": Could not execute on widget ") + id +
                                 QLatin1Char('.'));
    }
}

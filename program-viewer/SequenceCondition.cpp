/*
 * Evaluates an R expression and routes the program by the result. start() clears the result
 * variable and sends the expression; the signals of the request then drive the state, the status
 * text and the wait cursor until conclude() reads the variable and hands control to the navigator.
 */
#include "SequenceCondition.h"

#include "StepNavigator.h"

#include <QLabel>
#include <QVBoxLayout>

const QString SequenceCondition::variableName = QStringLiteral("seq_condition");

SequenceCondition::SequenceCondition(StepNavigator *navigator, IRSession *r, const QString &file,
                                     const QString &expression, const QString &falseTarget)
    : m_navigator(navigator)
    , m_r(r)
    , m_evaluation(r)
    , m_file(file)
    , m_expression(expression)
    , m_falseTarget(falseTarget)
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("SequenceCondition"));
    auto *layout = new QVBoxLayout(this);
    m_status->setObjectName(QStringLiteral("status"));
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(true);
    m_status->setFont(font);
    m_status->setStyleSheet(QStringLiteral("color: #333"));
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    // R going away with the evaluation does not decide it: it runs again in
    // the next R.
    connect(&m_evaluation, &RRequest::waiting, this, [this] {
        // A request that was already sent can come back to waiting, so the cursor is taken down
        // here as well; if it was not up, this call does nothing.
        m_waitCursor.set(false);
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
    });
    connect(&m_evaluation, &RRequest::sent, this, [this] {
        m_state = Evaluating;
        m_status->setText(tr("Retreiving R variables..."));
        m_waitCursor.set(true);
    });
    connect(&m_evaluation, &RRequest::finished, this, &SequenceCondition::conclude);
}

QString SequenceCondition::statusText() const
{
    return m_status->text();
}

void SequenceCondition::start()
{
    // An expression that fails reports nothing: that is false, not the value
    // of the last condition evaluated.
    m_r->forgetVariable(variableName);
    m_evaluation.send(IRSession::variableCommand(variableName, m_expression),
                      QStringLiteral("[Condition sequence...]"), RRequest::AskAgain);
}

void SequenceCondition::conclude()
{
    m_waitCursor.set(false);
    m_state = Idle;
    m_status->setText(tr("Rerouting..."));
    // The false target has to be set before next() below leaves this step. When the variable is
    // true nothing is set, and next() goes on without a detour.
    if (!m_r->variableIsTrue(variableName))
        m_navigator->setNextSequence(m_file, m_falseTarget);
    emit ended(Done, QString());
    // Comes last, so that no member of this object is used after the navigator has moved on.
    m_navigator->next();
}

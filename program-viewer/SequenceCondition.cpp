#include "SequenceCondition.h"

#include "StepNavigator.h"

#include <QLabel>
#include <QVBoxLayout>

const QString SequenceCondition::variableName = QStringLiteral("seq_condition");

SequenceCondition::SequenceCondition(StepNavigator *navigator, IRSession *r, const QString &file,
                                     const QString &expression, const QString &falseTarget)
    : m_navigator(navigator)
    , m_r(r)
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
    connect(m_r, &IRSession::serverStatusChanged, this, &SequenceCondition::RStatusChanged);
    connect(m_r, &IRSession::statementFinished, this, &SequenceCondition::statementFinished);
}

QString SequenceCondition::statusText() const
{
    return m_status->text();
}

void SequenceCondition::start()
{
    m_state = Evaluating;
    if (!m_r->isReady()) {
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
        return;
    }
    evaluate();
}

void SequenceCondition::evaluate()
{
    m_state = Evaluating;
    m_status->setText(tr("Retreiving R variables..."));
    m_waitCursor.set(true);
    // An expression that fails reports nothing: that is false, not the value
    // of the last condition evaluated.
    m_r->forgetVariable(variableName);
    m_statement = m_r->execute(IRSession::variableCommand(variableName, m_expression),
                               QStringLiteral("[Condition sequence...]"));
}

// Waiting for R: the evaluation starts once R is ready.
void SequenceCondition::RStatusChanged()
{
    if (m_state == WaitingForR && m_r->isReady())
        evaluate();
}

// The condition is decided by its own statement, not by the first moment R
// is idle: code written before it (an "onChange" still running) would end
// that wait with the last evaluation's value.
void SequenceCondition::statementFinished(qint64 id, IRSession::StatementEnd end)
{
    if (m_state != Evaluating || id != m_statement)
        return;
    if (end == IRSession::Lost) {
        // R went away with the evaluation; it runs again when R is back.
        m_waitCursor.set(false);
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
        return;
    }
    conclude();
}

void SequenceCondition::conclude()
{
    m_waitCursor.set(false);
    m_state = Idle;
    m_status->setText(tr("Rerouting..."));
    if (!m_r->variableIsTrue(variableName))
        m_navigator->setNextSequence(m_file, m_falseTarget);
    m_navigator->next();
}

#include "SequenceCondition.h"

#include "RManager.h"
#include "StepNavigator.h"

#include <QLabel>
#include <QVBoxLayout>

const QString SequenceCondition::variableName = QStringLiteral("seq_condition");

SequenceCondition::SequenceCondition(StepNavigator *navigator, RManager *r, const QString &file,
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
    connect(m_r, &RManager::serverStatusChanged, this, &SequenceCondition::RStatusChanged);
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
    m_r->execute(RManager::variableCommand(variableName, m_expression),
                 QStringLiteral("[Condition sequence...]"));
}

void SequenceCondition::RStatusChanged()
{
    // R stopping or failing mid-evaluation takes the wait cursor down; the
    // evaluation resumes when R is ready again.
    if (m_state == Evaluating && m_r->status() != RManager::Started) {
        m_waitCursor.set(false);
        m_state = WaitingForR;
        m_status->setText(tr("Waiting for R..."));
        return;
    }
    if (m_state == Idle || !m_r->isReady())
        return;
    if (m_state == WaitingForR)
        evaluate();
    else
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

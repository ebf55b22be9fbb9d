#pragma once

#include "ISequence.h"
#include "RRequest.h"
#include "WaitCursor.h"

class QLabel;
class StepNavigator;

// A condition step: evaluates an R expression and goes on with the step's
// "nextStep" when it is true, else with its "nextStepOnFalse".
class SequenceCondition : public ISequence
{
    Q_OBJECT

public:
    enum State { Idle = 0, WaitingForR = 1, Evaluating = 2 };
    static const QString variableName;

    SequenceCondition(StepNavigator *navigator, IRSession *r, const QString &file,
                      const QString &expression, const QString &falseTarget);

    void start() override;
    State state() const { return m_state; }
    QString statusText() const;

private:
    void conclude();

    StepNavigator *m_navigator;
    IRSession *m_r;
    RRequest m_evaluation;
    QString m_file;
    QString m_expression;
    QString m_falseTarget;
    State m_state = Idle;
    WaitCursor m_waitCursor;
    QLabel *m_status;
};

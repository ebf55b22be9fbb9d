#pragma once

#include "ISequence.h"

class IRSession;
class StepNavigator;

// The last page of a program: where its output is, and back to the main
// menu, restart, or open the output folder.
class SequenceEnd : public ISequence
{
    Q_OBJECT

public:
    SequenceEnd(StepNavigator *navigator, IRSession *r);

private slots:
    void on_exit_clicked();
    void on_restart_clicked();
    void on_output_clicked();

private:
    StepNavigator *m_navigator;
    IRSession *m_r;
};

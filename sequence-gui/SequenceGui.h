#pragma once

#include "FormDefinition.h"
#include "ISequence.h"
#include "RRequest.h"
#include "WaitCursor.h"

#include <QJsonObject>

#include <memory>
#include <vector>

class IGuiWidget;
class ProgramManager;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StepNavigator;

// A form step: the widgets of one form file in a scrolling column with Submit
// below. R may fill initial values and reshape the form while it is shown; on
// Submit the input is validated, R checks the widgets' conditions, and every
// value is written into R as a variable named after its widget's id.
class SequenceGui : public ISequence
{
    Q_OBJECT

public:
    enum State {
        Idle = 0,
        WaitingForR = 1,
        FetchingValues = 2,
        Ready = 3,
        CheckingInputs = 4,
        PopulatingR = 6
    };

    SequenceGui(StepNavigator *navigator, IRSession *r, FormDefinition form,
                QWidget *parent = nullptr);
    ~SequenceGui() override;
    // Gives the runner the views of form steps.
    static void install(ProgramManager &runner);

    void start() override;
    void reset() override;
    void runCommand(const QString &command, const QVariantList &arguments) override;

    // The form file the view shows.
    QString file() const { return m_file; }
    void setFile(const QString &file) { m_file = file; }
    State state() const { return m_state; }
    bool isCompleted() const { return m_completed; }
    // The widgets of the form, top to bottom.
    const QVector<IGuiWidget *> &widgets() const { return m_widgets; }
    IGuiWidget *widget(const QString &id) const;
    QPushButton *submitButton() const { return m_submit; }
    // The form file's widgets' values by id, as answers of an unattended
    // run; widgets R added are left out, since R adds them again.
    QJsonObject answers() const;
    QLabel *errorLabel() const { return m_errorLabel; }

signals:
    // The form waits for the user's input and Submit.
    void awaitingInput();
    // Submit did not go through: a value is not valid or a condition does
    // not hold. The first widget that says why, and what it says, if one does.
    void submitRefused(const QString &widget, const QString &message);

public slots:
    void dynamicR(const QString &command);
    void on_submit_clicked();

private:
    IGuiWidget *createWidget(const WidgetDefinition &definition);
    void addWidget(const QString &command, const QVariantList &arguments);
    void capturePass();
    void phaseEnded(IRSession::StatementEnd end);
    void applyPass();
    void awaitInput();
    void refuse();
    void conditionStep();
    void finishStep();
    // Every widget's value as R code, top to bottom.
    QString assignments() const;
    // Sends a phase of Submit; the phase ends with its code.
    void runPhase(State state, const QString &message, const QString &code, const QString &label);
    void setInputEnabled(bool enabled);
    void showFormError(bool shown);

    StepNavigator *m_navigator;
    IRSession *m_r;
    FormDefinition m_form;
    QString m_file;
    std::vector<std::unique_ptr<WidgetDefinition>> m_added;
    // The widget table, in the order of the column.
    QVector<IGuiWidget *> m_widgets;
    State m_state = Idle;
    bool m_completed = false;
    // The current phase's code in R.
    RRequest m_phase;
    // The capture asked R for values (it may have asked for nothing).
    bool m_captured = false;
    WaitCursor m_waitCursor;
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QLabel *m_errorIcon;
    QLabel *m_errorLabel;
    QPushButton *m_submit;
};

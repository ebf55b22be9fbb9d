#pragma once

#include "FormDefinition.h"
#include "ISequence.h"
#include "RRequest.h"
#include "WaitCursor.h"

#include <QJsonArray>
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

    // Answers of unattended runs. An answers file (what `orvo --record`
    // writes and `orvo --run --answers` reads) holds, by form file, one
    // visit, or an array of visits in the order of the visits. A visit is
    //   - an object of values by widget id, set top to bottom in the order
    //     of the form's column (which R may change meanwhile); or
    //   - an array of actions, in the order the user did them:
    //       {"set": id, "value": value}   the value set;
    //       {"press": id}                 the button pressed.
    // A form visited once with actions is thus [[...]]. Values are written as
    // IGuiWidget::answer() gives them and IGuiWidget::setAnswer() takes them.
    // As replayed, a value that changes the widget's value runs its
    // "onChange", and a press its "onPress", as the user's would.

    // Sets one value exactly, as R's "gui.setValue" would (no "onChange"
    // runs): "" or "widget <id>: <why>", when the form has no such widget
    // (R's included) or the widget cannot take the value.
    QString setAnswer(const QString &id, const QJsonValue &value);
    // The visit as an answers file holds it, asked when the visit ended
    // Done: the values by id, as answers() gives them, when nothing the user
    // did ran R code and R added no field; else the actions that ran R code
    // in the order the user did them (values whose "onChange" ran, buttons
    // pressed), followed by a "set" of every value the form holds, R's
    // fields included, top to bottom.
    QJsonValue visitAnswers() const;
    // Replays a visit, once the form awaits input (awaitingInput), through
    // the widgets' own signals: their code runs as the user's actions run
    // it, "onChange" at once rather than after its delay. After an action
    // that ran R code the next waits until R is ready, since that code may
    // add the widget it names. Submit is left to the caller. Ends with
    // `replayed`, which may be told before replay() returns; a replay still
    // running is replaced.
    void replay(const QJsonValue &visit);

signals:
    // The form waits for the user's input and Submit.
    void awaitingInput();
    // Submit did not go through: a value is not valid or a condition does
    // not hold. The first widget that says why, and what it says, if one does.
    void submitRefused(const QString &widget, const QString &message);
    // The replay is over: "" when every action applied, else the first
    // "widget <id>: <why>" (or what is wrong with the visit itself); the
    // actions after it were not replayed.
    void replayed(const QString &error);

public slots:
    void dynamicR(const QString &command);
    void on_submit_clicked();

private:
    IGuiWidget *createWidget(const WidgetDefinition &definition);
    // A widget's code goes to R; what the user did is recorded.
    void widgetCode(IGuiWidget *widget, const QString &command);
    bool isFromFile(const IGuiWidget *widget) const;
    // The widget an answer names; none for an empty id.
    IGuiWidget *answered(const QString &id) const;
    void replayNext();
    QString replayAction(const QJsonValue &action, int number);
    QString replayValue(bool *done);
    // An answer as the user's change: "onChange" runs when it changes the
    // value.
    QString setAsUser(const QString &id, const QJsonValue &value);
    void addWidget(const QString &command, const QVariantList &arguments);
    void capturePass();
    void phaseEnded(IRSession::StatementEnd end);
    void applyPass();
    void awaitInput();
    // Submit did not go through: the form shows the first field that says
    // why, and gives it the focus.
    void refuse();
    void showField(IGuiWidget *widget);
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
    // What the user did in this visit that ran R code.
    QJsonArray m_visit;
    // How many times widgets' code went to R.
    int m_codeRuns = 0;
    // The visit replayed: its actions, and the next; or its values not set
    // yet, and the row of the column to look at next.
    bool m_replaying = false;
    QJsonArray m_replayActions;
    int m_replayNext = 0;
    QJsonObject m_replayValues;
    int m_replayRow = 0;
    // Waits for R after an action that ran R code.
    RRequest m_replayWait;
};

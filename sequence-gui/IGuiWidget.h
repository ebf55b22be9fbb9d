#pragma once

#include <QJsonValue>
#include <QVariantList>
#include <QWidget>

#include <initializer_list>

class IRSession;
class QHBoxLayout;
class QLabel;
class QTimer;
struct WidgetDefinition;

// The base of every form widget: what a form step may ask of it (load its
// definition, obey R commands, write its value into R, take part in the
// capture of initial values and in the check of conditions, validate, show a
// message, be enabled), and the look all kinds share: a caption 120 pixels
// wide beside the input, and a message row under it.
class IGuiWidget : public QWidget
{
    Q_OBJECT

public:
    enum Level { ErrorLevel = 0, WarningLevel = 1, SuccessLevel = 2 };
    // The colour of a message level, six hex digits.
    static QString messageColour(int level);
    // How long a burst of changes is waited out before "onChange" runs.
    static constexpr int changeDelayMs = 200;

    IGuiWidget(IRSession *r, QWidget *parent);

    // Keeps the definition (which outlives the widget) and shows it.
    virtual void setup(const WidgetDefinition *definition) = 0;
    // Applies one R command; false when the kind does not handle it or the
    // arguments are not what it takes.
    virtual bool runCommand(const QString &command, const QVariantList &arguments) = 0;
    // Whether R computes initial values when the form is shown.
    virtual bool isR() const;
    // The R code that makes R report the initial value(s) under
    // `internalName`; "" when there is none.
    virtual QString valueCaptureCode(const QString &internalName);
    virtual void applyCapturedValues() = 0;
    // The R code that makes R report the condition; "" when there is none
    // (or the widget is hidden). Hidden means hidden in its form ("gui.hide"),
    // here and in the checks below, whether or not the form is on screen.
    virtual QString conditionCaptureCode(const QString &internalName);
    // After the condition was reported: whether it held (else the
    // definition's "conditionMessage" is shown, or without one the kind's
    // message).
    virtual bool checkCondition();
    // One statement assigning the value to the variable named by the id; ""
    // for kinds that hold no value.
    virtual QString assignmentCode() const = 0;
    // Checks the input without R; shows why it is refused.
    virtual bool validate();
    // The value as an answer of an unattended run (setAnswer takes it
    // back): text, number, true/false or a list; undefined for kinds that
    // hold no value.
    virtual QJsonValue answer() const { return QJsonValue(QJsonValue::Undefined); }
    // Takes an answer as the value, exactly, as R's "gui.setValue" would
    // (no "onChange" runs); "" or why the kind cannot take it (GuiAnswer),
    // the widget then unchanged. What the form checks on Submit (required,
    // range, condition) is not checked here.
    virtual QString setAnswer(const QJsonValue &value);
    // Presses the widget as the user's click would; "" or why it cannot be
    // pressed.
    virtual QString press();
    virtual void setMessage(const QString &text, int level);
    virtual void clearMessage();
    virtual void enableInput();
    virtual void disableInput();
    // Gives the keyboard focus to the (first) input, so the user can correct
    // it at once.
    void focusInput();
    // A change the user made, for kinds that run "onChange" at once, and for
    // an answer replayed as the user's change.
    void changedNow();

    const WidgetDefinition *definition() const { return m_definition; }
    QLabel *caption() const { return m_caption; }
    QLabel *message() const { return m_message; }

signals:
    // R code ("onChange", "onPress") for the form step to run.
    void dynamicR(QString command);

protected:
    // The definition's data, read as the keys are: text (a number in its
    // shortest form), boolean (true for true, a number other than 0, and a
    // text other than "", "0" and "false"), integer.
    QString text(const char *key) const;
    bool boolean(const char *key) const;
    bool has(const char *key) const;

    // Builds the frame around `inputs` (the first row, after the caption);
    // `multiLine` puts the caption at the top. Kinds that only show have no
    // message row. The first row, for anything else a kind shows there.
    // Inputs that a wheel step changes (lists, sliders, date fields) take
    // the wheel only when focused; otherwise it scrolls the form.
    QHBoxLayout *buildFrame(std::initializer_list<QWidget *> inputs, bool multiLine = false,
                            bool messageRow = true);
    // The common start of setup: the definition and the caption.
    void setupFrame(const WidgetDefinition *definition, bool required);
    // The first failing check of the kind, as the message to show; "" when
    // the input is acceptable. Only called for widgets not hidden.
    virtual QString refusal() const { return QString(); }
    virtual QString incorrectText() const;
    // Marks the input(s) in a message's colour (six hex digits), or takes
    // the mark away (empty): a frame, unless the kind says otherwise.
    virtual void markInputs(const QString &colour);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // A change the user made: "onChange" runs after the delay, once per
    // burst. Programmatic changes happen with the triggers off.
    void changed();
    // Runs `change` with the triggers off.
    template <typename Change> void quietly(Change change)
    {
        m_triggers = false;
        change();
        m_triggers = true;
    }
    // Whether the command is "gui.setValue" with one single text, which most
    // kinds take as their value; the text goes to `value`.
    static bool isSetValue(const QString &command, const QVariantList &arguments, QString *value);
    // The value R reported under the internal name (and its suffix).
    QString captured(const QString &suffix = QString()) const;

    IRSession *m_r;
    const WidgetDefinition *m_definition = nullptr;
    QString m_internalName;
    bool m_triggers = true;

private slots:
    void triggerOnChange();

private:
    QList<QWidget *> m_inputs;
    QLabel *m_caption = nullptr;
    QLabel *m_message = nullptr;
    // A message is shown, and the inputs are marked in its colour.
    bool m_marked = false;
    QTimer *m_delay;
};

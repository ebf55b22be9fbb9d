/*
 * Drives the form widgets through the Qt test runner, with scripted answers standing in for R, and
 * compares captions, messages, styles and the R statements they write. Most tests build one widget
 * with make() on a form that init() creates anew and cleanup() destroys; tests that pick the kind
 * at run time go through GuiWidgetFactory. Input arrives as simulated keys and mouse events, as
 * "gui.setValue" commands or as JSON answers, and a QSignalSpy on dynamicR tells whether
 * "onChange" ran. Slots ending in _data supply the rows for the slot of the same name, and Qt runs
 * init() and cleanup() around each row.
 */
#include "FakeRSession.h"
#include "FormDefinition.h"

#include "GuiWidgetDoubleFloat.h"
#include "GuiWidgetDoubleNumeric.h"
#include "GuiWidgetFactory.h"
#include "GuiWidgetFloat.h"
#include "GuiWidgetLabel.h"
#include "GuiWidgetNumeric.h"
#include "GuiWidgetSlider.h"
#include "GuiWidgetText.h"
#include "GuiWidgetTextarea.h"
#include "TestSupport.h"
#include <QDir>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// The form widgets on a scripted R: their frame, their change delay, their
// checks and what they write.
class TestGuiWidgets : public QObject
{
    Q_OBJECT

    FakeRSession m_r;
    // Kept as a member because setup() receives its address, which must not be that of a local
    // gone when make() returns. There is one for the whole class: a second make() in the same test
    // overwrites it, so the tests stop using the first widget once they have built a second.
    WidgetDefinition m_definition;
    std::unique_ptr<QWidget> m_form;

    // Builds a widget of the given class from the form data alone, with type 0 in the definition,
    // since the class is already fixed by the template argument. The returned pointer is not to be
    // deleted: the widget is a child of m_form and goes with it in cleanup().
    template <typename Widget> Widget *make(const QVariantMap &data, const QString &id = "x")
    {
        m_definition = {id, 0, 0, data};
        auto *widget = new Widget(&m_r, m_form.get());
        widget->setup(&m_definition);
        // A child created under a parent that is already on screen stays hidden until it is shown
        // itself. Without this call the isVisible() checks on messages would fail whatever
        // setMessage() did.
        widget->show();
        return widget;
    }

private slots:
    // Gives each test and each data row an empty form. The scripted session m_r is not renewed
    // here, so a value stored with setValue() in one test is not cleared by this function for the
    // next.
    void init()
    {
        m_form = std::make_unique<QWidget>();
        // isVisible() is true for a child only while its ancestors are shown too, so the form has
        // to be on screen before the widgets are checked.
        m_form->show();
    }
    void cleanup() { m_form.reset(); }

    // The caption gets " *" when the field is required. The flag may come as text: "true" counts
    // as required and "0" does not, although both are non-empty strings. The caption has a fixed
    // width of 120, which look() checks again across the different kinds.
    void frame()
    {
        auto *widget = make<GuiWidgetText>({{"label", "Name"}, {"required", "true"}});
        QCOMPARE(widget->caption()->text(), QStringLiteral("Name *"));
        QCOMPARE(widget->caption()->width(), 120);
        QVERIFY(!widget->message()->isVisible());
        QCOMPARE(make<GuiWidgetText>({{"label", "Name"}, {"required", "0"}})->caption()->text(),
                 QStringLiteral("Name"));
    }

    // Rows pair a message level with the colour expected for it. Level 7 is none of the three
    // known levels and falls back to the colour of an error, E10003.
    void messages_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("colour");
        QTest::newRow("error") << 0 << "E10003";
        QTest::newRow("warning") << 1 << "E37500";
        QTest::newRow("success") << 2 << "009A00";
        QTest::newRow("other") << 7 << "E10003";
    }
    // One colour has to appear in two places, as the text colour of the message and as the border
    // of the field, and clearMessage() has to undo both. An empty style sheet afterwards shows
    // that the field is back to its default look.
    void messages()
    {
        QFETCH(int, level);
        QFETCH(QString, colour);
        auto *widget = make<GuiWidgetText>({});
        widget->setMessage("Look", level);
        QVERIFY(widget->message()->isVisible());
        // Under the field, in line with it.
        QTRY_COMPARE(widget->message()->x(), widget->field()->x());
        // Both positions are relative to the same parent. The comparison comes after the retrying
        // one above, which gives the layout time to place a message that has only just become
        // visible.
        QVERIFY(widget->message()->y() >= widget->field()->geometry().bottom());
        QCOMPARE(widget->message()->styleSheet(), "color: #" + colour);
        QCOMPARE(widget->field()->styleSheet(), "border: 1px solid #" + colour);
        widget->clearMessage();
        QVERIFY(!widget->message()->isVisible());
        QCOMPARE(widget->field()->styleSheet(), QString());
    }

    // A burst of typing runs "onChange" once, after the last key; what the
    // program sets never runs it.
    void changeDelay()
    {
        // The spy is attached before the first key, so a run triggered too early by any of the
        // five keys would be counted as well.
        auto *widget = make<GuiWidgetText>({{"onChange", "changed()"}});
        QSignalSpy runs(widget, &IGuiWidget::dynamicR);
        QElapsedTimer sinceLastKey;
        QTest::keyClicks(widget->field(), "hell");
        // Started just before the last key, not after it, so the measured time can't be shorter
        // than the real delay because of the clock starting late. The 2 ms allowed below cover the
        // rounding of timers to whole milliseconds.
        sinceLastKey.start();
        QTest::keyClick(widget->field(), Qt::Key_O);
        // Checked without returning to the event loop: the key itself must not emit the signal,
        // only the timer that it restarts.
        QCOMPARE(runs.count(), 0);
        QVERIFY(runs.wait(5000));
        QVERIFY(sinceLastKey.elapsed() >= IGuiWidget::changeDelayMs - 2); // (whole milliseconds)
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runs.first().first().toString(), QStringLiteral("changed()"));
        QVERIFY(widget->runCommand("gui.setValue", {"set by R"}));
        // wait() returns false when no signal comes in the given time. Twice the delay is long
        // enough for a timer started by the command to have fired, so false means that setting a
        // value started none.
        QVERIFY(!runs.wait(2 * IGuiWidget::changeDelayMs));
        QCOMPARE(widget->field()->text(), QStringLiteral("set by R"));
        // Only one text is a value.
        QVERIFY(!widget->runCommand("gui.setValue", {QStringList{"a", "b"}}));
        // Two separate parameters are refused just like one parameter holding a list of two. The
        // return value tells the caller whether the widget took the command, and "gui.hide" is
        // likewise not one that runCommand() takes here.
        QVERIFY(!widget->runCommand("gui.setValue", {"a", "b"}));
        QVERIFY(!widget->runCommand("gui.hide", {}));
    }

    // The limit holds on each way into the field: typed keys beyond the fifth are dropped,
    // "123456789" set by a command is cut to "12345", and so is the starting value. The R
    // statement is written from the cut text.
    void textLength()
    {
        auto *widget = make<GuiWidgetText>({{"maxCharacters", 5}});
        QTest::keyClicks(widget->field(), "abcdef");
        QCOMPARE(widget->field()->text(), QStringLiteral("abcde"));
        widget->runCommand("gui.setValue", {"123456789"});
        QCOMPARE(widget->field()->text(), QStringLiteral("12345"));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- \"12345\";"));
        // The form file's value is cut too, and that is no change of the user's.
        auto *preset = make<GuiWidgetText>(
            {{"maxCharacters", 5}, {"value", "123456789"}, {"onChange", "changed()"}});
        // The spy is connected once setup() is over, so what it can catch is a delayed run, from a
        // timer that cutting the starting value might have left going.
        QSignalSpy runs(preset, &IGuiWidget::dynamicR);
        QCOMPARE(preset->field()->text(), QStringLiteral("12345"));
        QVERIFY(!runs.wait(2 * IGuiWidget::changeDelayMs));
    }

    // Each row gives the kind, the form data, the text put into the field, the message expected
    // from validate() (empty when the value passes) and the R statement. Validation and writing
    // are independent: a value out of range is reported but still written, while text that can't
    // be read as a number is written as NA of the matching type.
    void numberChecks_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("statement");
        const QVariantMap range{{"min", "0"}, {"max", "10"}};
        // Apostrophes and spaces are taken as separators between groups of digits, so "1'234 567"
        // reads as 1234567. The L makes it an integer in R.
        QTest::newRow("thousands") << false << QVariantMap() << "1'234 567"
                                   << ""
                                   << "x <- 1234567L;";
        // Both bounds belong to the range: 10 passes with a maximum of 10, and 0 passes with a
        // minimum of 0 in the next row. Only 11 fails.
        QTest::newRow("at max") << false << range << "10"
                                << ""
                                << "x <- 10L;";
        QTest::newRow("at min") << false << range << "0"
                                << ""
                                << "x <- 0L;";
        QTest::newRow("over") << false << range << "11"
                              << "This value must be lesser than 10"
                              << "x <- 11L;";
        // A lone minus, as left by someone who has just begun to type, does not pass a minimum of
        // 1 and is written as NA. It gets the range message, not the one for text that is no
        // number.
        QTest::newRow("minus only") << false << QVariantMap{{"min", "1"}} << "-"
                                    << "This value must be greater than 1"
                                    << "x <- NA_integer_;";
        QTest::newRow("required empty") << false << QVariantMap{{"required", true}} << ""
                                        << "Please fill this field"
                                        << "x <- NA_integer_;";
        QTest::newRow("empty") << true << QVariantMap() << ""
                               << ""
                               << "x <- NA_real_;";
        // A decimal comma is understood in the bound as well as in the field, so 3,5 is compared
        // with 3,5 and passes. R gets it with a point.
        QTest::newRow("comma") << true << QVariantMap{{"max", "3,5"}} << "3,5"
                               << ""
                               << "x <- 3.5;";
        QTest::newRow("decimal over") << true << QVariantMap{{"max", "3.4"}} << "3,5"
                                      << "This value must be lesser than 3.4"
                                      << "x <- 3.5;";
        // The field's validator keeps a bar from being typed, as typing() shows, but a value set
        // by command does not pass through it. validate() therefore has to judge the text again.
        QTest::newRow("bar set by R") << true << QVariantMap() << "3|5"
                                      << "This value is not a number."
                                      << "x <- NA_real_;";
        // Numbers of the form file are doubles: a million is no 1e+06.
        QTest::newRow("bound from the file") << false << QVariantMap{{"max", 1000000.0}} << "5"
                                             << ""
                                             << "x <- 5L;";
        // Twenty nines exceed what an R integer can hold. The value gets a message of its own and
        // is written as NA, not as a wrapped or clipped number.
        QTest::newRow("too large") << false << QVariantMap() << "99999999999999999999"
                                   << "This value is too large."
                                   << "x <- NA_integer_;";
        // The text of a number field is never copied into the statement as it stands: it is parsed
        // first, and what does not parse becomes NA. Here a closing bracket and a call would
        // otherwise end up as R code.
        QTest::newRow("code set by R") << false << QVariantMap() << "1);unlink(\"x\")"
                                       << "This value is not a number."
                                       << "x <- NA_integer_;";
    }
    void numberChecks()
    {
        QFETCH(bool, decimal);
        QFETCH(QVariantMap, data);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, statement);
        // The two branches of the conditional have different pointer types, so one is cast to the
        // common base class and the other then converts by itself.
        GuiWidgetNumber *widget = decimal
                                      ? static_cast<GuiWidgetNumber *>(make<GuiWidgetFloat>(data))
                                      : make<GuiWidgetNumeric>(data);
        // The text is set by command, not typed, because the validator would drop several of the
        // characters that the rows are about.
        QVERIFY(widget->runCommand("gui.setValue", {text}));
        // validate() both returns the verdict and shows or withholds the message, so it has to run
        // before the message is looked at.
        QCOMPARE(widget->validate(), message.isEmpty());
        QCOMPARE(widget->message()->isVisible(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(widget->message()->text(), message);
        QCOMPARE(widget->assignmentCode(), statement);
    }

    // What the validator lets the user type.
    void typing()
    {
        auto *decimal = make<GuiWidgetFloat>({});
        // The bar and the letter are dropped one key at a time while the rest goes through, which
        // leaves "3,5".
        QTest::keyClicks(decimal->field(), "3|,5a");
        QCOMPARE(decimal->field()->text(), QStringLiteral("3,5"));
        auto *integer = make<GuiWidgetNumeric>({});
        // An integer field refuses only the point here. The minus, the apostrophe and the space
        // stay in the text, since they are part of the ways to write a whole number that
        // numberChecks() covers.
        QTest::keyClicks(integer->field(), "-1'0.5 0");
        QCOMPARE(integer->field()->text(), QStringLiteral("-1'05 0"));
    }

    // Values and conditions R computes; one that fails to evaluate reads as
    // none, not as the last one.
    void valuesAndConditionsFromR()
    {
        // "isR" makes the value an expression for R and not a text to show, so the field starts
        // empty. The id "my x" is no plain R name, which is why the statements below put it in
        // backquotes.
        auto *widget = make<GuiWidgetNumeric>(
            {{"value", "nrow(d)"}, {"isR", true}, {"condition", "x > 2"}}, "my x");
        QVERIFY(widget->field()->text().isEmpty());
        // The value takes two steps: the widget hands out code that stores the expression's result
        // in a variable of the given name, and applyCapturedValues() later reads that variable
        // from the session. The line after this one plays R's part by storing "42".
        QCOMPARE(widget->valueCaptureCode("w1"), IRSession::variableCommand("w1", "nrow(d)"));
        m_r.setValue("w1", "42");
        widget->applyCapturedValues();
        QCOMPARE(widget->field()->text(), QStringLiteral("42"));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("`my x` <- 42L;"));

        // The condition goes through the same two steps, with checkCondition() as the reader. The
        // name "w1" is reused on purpose: the "42" left from the value must not be taken for an
        // answer to the condition.
        QCOMPARE(widget->conditionCaptureCode("w1"), IRSession::variableCommand("w1", "x > 2"));
        QVERIFY(!widget->checkCondition()); // R reported nothing
        QCOMPARE(widget->message()->text(), QStringLiteral("Incorrect value."));
        m_r.setValue("w1", "TRUE");
        QVERIFY(widget->checkCondition());
        // Asking for the code again opens a new round. The TRUE of the previous round is then
        // void, and without a fresh answer the condition counts as failed.
        widget->conditionCaptureCode("w1");
        QVERIFY(!widget->checkCondition()); // the last answer does not count again

        // Hidden: not validated, no condition, still written.
        widget->runCommand("gui.setValue", {"x"});
        widget->hide();
        QVERIFY(widget->validate());
        // Empty code means that there is nothing to ask R. checkCondition() then has to return
        // true, or a hidden widget would hold up the form with a condition nobody evaluated.
        QCOMPARE(widget->conditionCaptureCode("w1"), QString());
        QVERIFY(widget->checkCondition());
        QCOMPARE(widget->assignmentCode(), QStringLiteral("`my x` <- NA_integer_;"));
    }

    // A condition that fails shows the author's "conditionMessage", or
    // without one the kind's own text.
    void conditionMessage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("conditionMessage");
        QTest::addColumn<QString>("shown");
        const int text = FormDefinition::Text;
        const int date = FormDefinition::Date;
        // A null QString stands for a form without the "conditionMessage" key, while "" in the
        // third row stands for a key that is present but empty. Both give the kind's own text, and
        // the test keeps them apart with isNull().
        QTest::newRow("text") << text << QString() << "Incorrect value.";
        QTest::newRow("date") << date << QString() << "Incorrect date.";
        QTest::newRow("text, empty") << text << ""
                                     << "Incorrect value.";
        QTest::newRow("text, the author's") << text << "Give at least 3 letters."
                                            << "Give at least 3 letters.";
        QTest::newRow("date, the author's") << date << "A weekday, please."
                                            << "A weekday, please.";
    }
    void conditionMessage()
    {
        // The kind is known only at run time, so the widget comes from the factory and not from
        // make(), and the definition carries the real type in place of 0.
        QFETCH(int, type);
        QFETCH(QString, conditionMessage);
        QFETCH(QString, shown);
        QVariantMap data{{"condition", "ok"}};
        if (!conditionMessage.isNull())
            data.insert("conditionMessage", conditionMessage);
        m_definition = {"x", 0, type, data};
        IGuiWidget *widget = GuiWidgetFactory::create(type, &m_r, m_form.get());
        widget->setup(&m_definition);
        widget->show();
        // Called for its effect, not for the code it returns: it tells the widget which variable
        // checkCondition() will read. It has to come before the answer is stored, as a new round
        // discards an old answer.
        widget->conditionCaptureCode("w");
        m_r.setValue("w", "FALSE");
        QVERIFY(!widget->checkCondition());
        QCOMPARE(widget->message()->text(), shown);
        QVERIFY(widget->message()->isVisible());
    }

    void textArea()
    {
        // The field starts empty and required, so the first validate() fails. The three bursts
        // below, with Return in the middle, follow each other faster than the change delay and
        // therefore make a single run.
        auto *widget = make<GuiWidgetTextarea>({{"required", true}, {"onChange", "go()"}});
        QSignalSpy runs(widget, &IGuiWidget::dynamicR);
        QVERIFY(!widget->validate());
        QCOMPARE(widget->message()->text(), QStringLiteral("Please fill this field"));
        QTest::keyClicks(widget->editor(), "one");
        QTest::keyClick(widget->editor(), Qt::Key_Return);
        QTest::keyClicks(widget->editor(), "two");
        QVERIFY(runs.wait(5000));
        QCOMPARE(runs.count(), 1);
        QVERIFY(widget->validate());
        // The line break must reach R as the two characters \n inside the quotes, so that the
        // statement stays on one line.
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- \"one\\ntwo\";"));
        // Markup set by R shows as rich text; R gets the text.
        QVERIFY(widget->runCommand("gui.setValue", {"<b>bold</b> move"}));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- \"bold move\";"));
        QCOMPARE(runs.count(), 1);

        // One long word, shown in a shown form: laying it out costs time in
        // proportion to its length (breaking it anywhere cost its square:
        // minutes for a few hundred kilobytes).
        widget->show();
        // 2 << 20 is 2,097,152 characters without a single place to break the line.
        const QString word(2 << 20, QLatin1Char('w'));
        QVERIFY(widget->runCommand("gui.setValue", {word}));
        // Lets the pending layout and paint events run, since the cost in question arises there
        // and not in the call that sets the text.
        QCoreApplication::processEvents();
        QCOMPARE(widget->editor()->toPlainText().size(), word.size());
    }

    void pairs_data()
    {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QVariant>("set");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("statement");
        // One set of bounds applies to both numbers of the pair, and "required" asks for both to
        // be filled.
        const QVariantMap range{{"min", "0"}, {"max", "10"}, {"required", true}};
        QTest::newRow("both") << false << range << QVariant(QStringList{"1", "10"}) << ""
                              << "x <- c(1L, 10L);";
        // One empty field is enough to fail, and the message speaks of both fields. The statement
        // keeps its two places, with NA in the empty one.
        QTest::newRow("one missing")
            << false << range << QVariant(QStringList{"1", ""}) << "Please fill these fields"
            << "x <- c(1L, NA_integer_);";
        // Both numbers are out of range, 11 above the maximum and -1 below the minimum. There is
        // one message for the pair, and it is the one for the second number.
        QTest::newRow("second below") << false << range << QVariant(QStringList{"11", "-1"})
                                      << "This value must be greater than 0"
                                      << "x <- c(11L, -1L);";
        // Nothing is required and no range is set, so a lone minus passes without a message and
        // becomes NA.
        QTest::newRow("decimals") << true << QVariantMap() << QVariant(QStringList{"1,5", "-"})
                                  << ""
                                  << "x <- c(1.5, NA_real_);";
        QTest::newRow("not a number") << true << QVariantMap() << QVariant(QStringList{"1", "a"})
                                      << "This value is not a number."
                                      << "x <- c(1, NA_real_);";
    }
    void pairs()
    {
        QFETCH(bool, decimal);
        QFETCH(QVariantMap, data);
        QFETCH(QVariant, set);
        QFETCH(QString, message);
        QFETCH(QString, statement);
        GuiWidgetNumberPair *widget =
            decimal ? static_cast<GuiWidgetNumberPair *>(make<GuiWidgetDoubleFloat>(data))
                    : make<GuiWidgetDoubleNumeric>(data);
        // The list travels as a single QVariant. Passed as two parameters it would be another
        // command, just as for the text field.
        QVERIFY(widget->runCommand("gui.setValue", {set}));
        QCOMPARE(widget->validate(), message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(widget->message()->text(), message);
            // The message belongs to the pair, so both fields get the coloured border even when
            // one of them is fine.
            QVERIFY(!widget->first()->styleSheet().isEmpty() &&
                    !widget->second()->styleSheet().isEmpty());
        }
        QCOMPARE(widget->assignmentCode(), statement);
    }

    void pairCommandsAndCapture()
    {
        // The two numbers have separate keys, "value" and "value2", and separate R flags. Here the
        // first is a plain 1 and only the second is computed, which is enough for isR() to be
        // true.
        auto *widget = make<GuiWidgetDoubleNumeric>(
            {{"value", "1"}, {"value2", "range(d)[2]"}, {"isR2", true}});
        QCOMPARE(widget->first()->text(), QStringLiteral("1"));
        QVERIFY(widget->isR());
        // The variable for the second number is the given name with "b" added, so "w" becomes
        // "wb". The first number needs no variable here and adds no code.
        QCOMPARE(widget->valueCaptureCode("w"), IRSession::variableCommand("wb", "range(d)[2]"));
        m_r.setValue("wb", "9");
        widget->applyCapturedValues();
        QCOMPARE(widget->second()->text(), QStringLiteral("9"));
        // A list is the only value; of another length it changes nothing.
        QVERIFY(!widget->runCommand("gui.setValue", {"5"}));
        // The command is recognised, hence true, but three items don't fit two fields and the
        // values stay 1 and 9. A single text is not recognised at all and returns false.
        QVERIFY(widget->runCommand("gui.setValue", {QStringList{"1", "2", "3"}}));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- c(1L, 9L);"));
        widget->setMessage("both", IGuiWidget::WarningLevel);
        widget->disableInput();
        QVERIFY(!widget->first()->isEnabled() && !widget->second()->isEnabled());
    }

    // The slider runs "onChange" when the user lets go of its handle, and
    // once after a burst of key steps; what the program sets never runs it.
    void slider()
    {
        // The slider is marked as required, yet its caption stays "Level" without a star: a slider
        // holds a number at any time and can't be left empty.
        auto *widget = make<GuiWidgetSlider>({{"label", "Level"},
                                              {"required", true},
                                              {"min", 0},
                                              {"max", 100},
                                              {"value", 50},
                                              {"onChange", "moved()"}});
        QCOMPARE(widget->caption()->text(), QStringLiteral("Level"));
        QCOMPARE(widget->number()->text(), QStringLiteral("50"));
        QCOMPARE(widget->number()->width(), 50);
        QSignalSpy runs(widget, &IGuiWidget::dynamicR);
        QSlider *slider = widget->slider();
        // At 50 in a range from 0 to 100 the handle sits in the middle, so the centre of the
        // slider is a point on the handle. Other starting values would need another point.
        const QPoint handle = slider->rect().center();
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        // (QTest's moves carry no button.)
        QMouseEvent drag(QEvent::MouseMove, handle + QPoint(20, 0), slider->mapToGlobal(handle),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &drag);
        QVERIFY(slider->value() > 50);
        // The value has already moved, but the button is still down, so "onChange" has to wait for
        // the release.
        QVERIFY(runs.isEmpty());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(20, 0));
        // Checked at once, without waiting: letting go of the handle runs "onChange" directly and
        // not through the delay used for keys.
        QCOMPARE(runs.count(), 1);
        QCOMPARE(runs.first().first().toString(), QStringLiteral("moved()"));

        const int dragged = slider->value();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(slider, Qt::Key_Right);
        // The number beside the slider follows each step immediately; only the run of "onChange"
        // is delayed. The count then goes from 1 to 2 for three key steps.
        QCOMPARE(widget->number()->text(), QString::number(dragged + 3));
        QTRY_COMPARE(runs.count(), 2);
        QCOMPARE(runs.last().first().toString(), QStringLiteral("moved()"));
        // With the count at 2 and the timer stopped, no further run is on its way. This relies on
        // the delay timer being a direct child of the widget.
        QVERIFY(!widget->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)->isActive());

        QVERIFY(widget->runCommand("gui.setValue", {"7"}));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- 7L;"));
        // The slider has no way to show an unreadable value, so "seven" puts it at 0, which is
        // also its minimum here. The command still counts as taken.
        QVERIFY(widget->runCommand("gui.setValue", {"seven"}));
        QCOMPARE(widget->assignmentCode(), QStringLiteral("x <- 0L;"));
        QVERIFY(!widget->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)->isActive());
        QCOMPARE(runs.count(), 2);
        widget->setMessage("m", IGuiWidget::ErrorLevel);
        // A message leaves the number beside the slider unstyled, whereas the fields in messages()
        // get a coloured border.
        QCOMPARE(widget->number()->styleSheet(), QString());
    }

    // Answers of unattended runs, kind by kind: taken exactly, or refused
    // with why and the widget left as it was. Never an "onChange".
    void answers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QString>("refused");
        // What R gets when the answer is taken.
        QTest::addColumn<QString>("statement");
        // Spares the rows the empty last column: a refused answer has no statement to compare, so
        // it may be left out. A row with an empty "refused" text must give one.
        const auto row = [](const char *name, const char *kind, const QVariantMap &data,
                            const QJsonValue &answer, const QString &refused,
                            const QString &statement = QString()) {
            QTest::newRow(name) << kind << data << answer << refused << statement;
        };
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        // 0xD800 is the first half of a UTF-16 surrogate pair, and the x after it is no second
        // half. The face on the next line is one character made of two proper halves and has to be
        // accepted.
        const QString half = QString(QChar(0xD800)) + QStringLiteral("x");
        const QString face = QString::fromUcs4(U"\U0001F600");
        row("text as it stands", "text", {}, "He said \"hi\"", "", "x <- \"He said \\\"hi\\\"\";");
        row("text: an ISO date stays a text", "text", {}, "2026-03-01", "", "x <- \"2026-03-01\";");
        // An answer that is too long is refused, while the same text set by command would be cut,
        // as textLength() shows. An unattended run must not go on with a value nobody gave.
        row("text over maxCharacters", "text", {{"maxCharacters", 5}}, "abcdefghij",
            "\"abcdefghij\" is longer than the 5 characters the field takes");
        row("text at maxCharacters", "text", {{"maxCharacters", 5}}, "abcde", "",
            "x <- \"abcde\";");
        row("text: a number", "text", {}, 42, "42 is not a text");
        row("text: NUL", "text", {}, nul,
            "\"a\\u0000b\" holds a NUL character, which R cannot take");
        row("text: half a character", "text", {}, half,
            "\"\\ud800x\" holds half of a character (a lone surrogate), which R cannot take");
        row("text: a character of two halves", "text", {}, face, "", "x <- \"" + face + "\";");
        // An answer is plain text even if it looks like markup, so the tags reach R. In textArea()
        // the same tags set by command turn into formatting and are lost.
        row("textarea: markup stays text", "textarea", {}, "<b>bold</b>\nline", "",
            "x <- \"<b>bold</b>\\nline\";");
        // Characters are counted from 1: the a is the first and the carriage return the second.
        // The answer is refused because the editor would not give back the text it was given.
        row("textarea: carriage return", "textarea", {}, "a\r\nb",
            "\"a\\r\\nb\" would not stay as it is: the field changes its character 2 (U+000D)");
        row("file", "file", {}, "/tmp/a b.csv", "", "x <- \"/tmp/a b.csv\";");

        row("numeric: whole", "numeric", {}, 1234, "", "x <- 1234L;");
        row("numeric: not whole", "numeric", {}, 2.5, "2.5 is not a whole number");
        row("numeric: typed", "numeric", {}, "1'234", "", "x <- 1234L;");
        row("numeric: typed with a fraction", "numeric", {}, "2,5",
            "\"2,5\" is not a whole number");
        // The field starts at 3, so that NA in the statement proves that the empty answer cleared
        // it and was not simply skipped.
        row("numeric: empty", "numeric", {{"value", "3"}}, "", "", "x <- NA_integer_;");
        row("numeric: no number", "numeric", {}, "abc", "\"abc\" is not a number");
        row("numeric: true", "numeric", {}, true, "true is not a number");
        row("float", "float", {}, 3.5, "", "x <- 3.5;");
        // Numbers are written without an exponent: 1e-7 becomes 0.0000001, and 1e20 in the next
        // row is spelled out with its twenty zeros.
        row("float: small", "float", {}, 1e-7, "", "x <- 0.0000001;");
        row("float: large", "float", {}, 1e20, "", "x <- 100000000000000000000;");
        row("float: comma", "float", {}, "3,5", "", "x <- 3.5;");

        row("doublenumeric: three items", "doublenumeric", {}, QJsonArray{1, 2, 3},
            "[1, 2, 3] is not a list of two numbers");
        // Each item is read by itself, so a JSON number and a digit text can stand in one list. An
        // item that fails is named alone in the refusal, as with 1.5 below.
        row("doublenumeric", "doublenumeric", {}, QJsonArray{1, "-2"}, "", "x <- c(1L, -2L);");
        row("doublenumeric: one empty", "doublenumeric", {}, QJsonArray{"1", ""}, "",
            "x <- c(1L, NA_integer_);");
        row("doublenumeric: not whole", "doublenumeric", {}, QJsonArray{1.5, 2},
            "1.5 is not a whole number");
        row("doublefloat", "doublefloat", {}, QJsonArray{0.25, "7,5"}, "", "x <- c(0.25, 7.5);");
        row("doublefloat: one text", "doublefloat", {}, "1", "\"1\" is not a list of two numbers");

        // The starting value of 5 lies inside the range and differs from the answers, so a refused
        // answer that moved the slider anyway would show.
        const QVariantMap range{{"min", 0}, {"max", 10}, {"value", 5}};
        row("slider", "slider", range, 7, "", "x <- 7L;");
        row("slider: digits", "slider", range, "7", "", "x <- 7L;");
        row("slider: above", "slider", range, "99", "\"99\" is above the maximum, 10");
        row("slider: below", "slider", range, -1, "-1 is below the minimum, 0");
        row("slider: no number", "slider", range, "abc", "\"abc\" is not a number");
        row("slider: not whole", "slider", range, 2.5, "2.5 is not a whole number");

        // Only JSON's own true and false are taken; words and 1 are refused. R gets the state as a
        // quoted text, not as a logical value.
        row("checkbox: true", "checkbox", {}, true, "", "x <- \"TRUE\";");
        row("checkbox: false", "checkbox", {}, false, "", "x <- \"FALSE\";");
        row("checkbox: no", "checkbox", {}, "no", "\"no\" is not true or false");
        row("checkbox: R's word", "checkbox", {}, "TRUE", "\"TRUE\" is not true or false");
        row("checkbox: one", "checkbox", {}, 1, "1 is not true or false");

        const QVariantMap choices{
            {"choices", QVariantList{QVariantMap{{"value", "a"}, {"text", "A"}},
                                     QVariantMap{{"value", "b"}, {"text", "B"}},
                                     QVariantMap{{"value", "c"}, {"text", "C"}}}},
            {"value", "a"}};
        // Choices are matched by their value, not by the text shown, so "b" is taken and "B" is
        // not.
        row("combobox", "combobox", choices, "b", "", "x <- \"b\";");
        row("combobox: no choice", "combobox", choices, "q", "\"q\" is not one of the choices");
        row("combobox: a text shown", "combobox", choices, "B", "\"B\" is not one of the choices");
        row("combobox: a number", "combobox", choices, 1, "1 is not a text");
        row("radio", "radio", choices, "c", "", "x <- \"c\";");
        row("radio: no choice", "radio", choices, "q", "\"q\" is not one of the choices");
        // The selection is written in the order of the choices and not in that of the answer: c, a
        // becomes c("a","c"). A lone text counts as a list of one, and an empty list clears the
        // selection and writes c().
        row("select", "select", choices, QJsonArray{"c", "a"}, "", "x <- c(\"a\",\"c\");");
        row("select: one text", "select", choices, "b", "", "x <- c(\"b\");");
        row("select: none", "select", choices, QJsonArray{}, "", "x <- c();");
        row("select: an item not offered", "select", choices, QJsonArray{"a", "q"},
            "\"q\" is not one of the choices");
        row("select: an object", "select", choices, QJsonObject{{"a", true}},
            "an object is not a list of choices");

        // Both accepted spellings lead to this one statement. 2024 is a leap year, so 29 February
        // exists, whereas 30 February is refused in either spelling.
        const QString day = "x <- as.Date(\"29/02/2024\", \"%d/%m/%Y\");";
        row("date: ISO", "date", {}, "2024-02-29", "", day);
        row("date: day first", "date", {}, "29/02/2024", "", day);
        row("date: no such day", "date", {}, "2026-02-30",
            "\"2026-02-30\" is not a day of the calendar");
        row("date: no such day, day first", "date", {}, "30/02/2026",
            "\"30/02/2026\" is not a day of the calendar");
        row("date: before the editor's days", "date", {}, "01/01/1000",
            "\"01/01/1000\" is before 14/09/1752, the earliest day the field shows");
        row("date: other form", "date", {}, "2024-2-9",
            "\"2024-2-9\" is not a date: dates are written dd/MM/yyyy or yyyy-MM-dd");
        row("date: a number", "date", {}, 20240229,
            "20240229 is not a date: dates are written dd/MM/yyyy or yyyy-MM-dd");

        // These kinds write nothing to R that an answer could set, so even an empty list is
        // refused for the grid.
        row("button", "button", {}, "x", "\"x\" is not taken: the widget holds no value");
        row("grid", "grid", {}, QJsonArray{}, "[] is not taken: the widget holds no value");
    }
    void answers()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, data);
        QFETCH(QJsonValue, answer);
        QFETCH(QString, refused);
        QFETCH(QString, statement);
        // Added to each kind, so that the two checks at the end would notice a run wherever an
        // answer passes for a change by the user.
        data.insert("onChange", "changed()");
        m_definition = {"x", 0, FormDefinition::widgetType(kind), data};
        IGuiWidget *widget = GuiWidgetFactory::create(m_definition.type, &m_r, m_form.get());
        widget->setup(&m_definition);
        widget->show();
        QSignalSpy runs(widget, &IGuiWidget::dynamicR);
        // The state is noted in both of its forms, the R statement and the recorded answer, to
        // prove afterwards that a refusal changed neither.
        const QString before = widget->assignmentCode();
        const QJsonValue shown = widget->answer();

        // setAnswer() returns the reason for a refusal, and an empty text when the answer was
        // taken.
        QCOMPARE(widget->setAnswer(answer), refused);
        if (!refused.isEmpty()) {
            QCOMPARE(widget->assignmentCode(), before);
            QCOMPARE(widget->answer(), shown);
        } else {
            QCOMPARE(widget->assignmentCode(), statement);
            // What is recorded is taken back as it is.
            const QJsonValue recorded = widget->answer();
            // The recorded form may differ from what was given, for instance when a date came day
            // first. What has to hold is that a second round changes nothing more.
            QCOMPARE(widget->setAnswer(recorded), QString());
            QCOMPARE(widget->answer(), recorded);
            QCOMPARE(widget->assignmentCode(), statement);
        }
        QVERIFY(runs.isEmpty());
        // The spy sees only runs that happened at once. A stopped timer rules out a delayed one
        // without waiting out the delay in each row.
        QVERIFY(!widget->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly)->isActive());
    }

    void labelStyles_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("style");
        QTest::newRow("none") << QVariantMap() << "";
        // The keys become declarations in a fixed order, each closed by a semicolon and a space,
        // so the trailing space belongs to the expected text. A size is taken as pixels.
        QTest::newRow("all") << QVariantMap{{"fontColor", "#123"},
                                            {"fontSize", 14},
                                            {"fontFamily", "courier"}}
                             << "color: #123; font-size: 14px; font-family: Courier New; ";
        // "default" adds no declaration at all, "courier" stands for Courier New, and a name that
        // is not known, such as "Comic", gives Arial.
        QTest::newRow("default family") << QVariantMap{{"fontFamily", "default"}} << "";
        QTest::newRow("other family")
            << QVariantMap{{"fontFamily", "Comic"}} << "font-family: Arial; ";
    }
    void labelStyles()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QString, style);
        QCOMPARE(GuiWidgetLabel::styleSheet(data), style);
    }

    void label()
    {
        // A label takes part in the form without being an input: despite "required" it gets no
        // star, passes validation and produces neither a statement nor condition code. Its caption
        // keeps the text but is not shown.
        auto *widget = make<GuiWidgetLabel>({{"label", "Note"},
                                             {"required", true},
                                             {"value", "Read this"},
                                             {"fullWidth", true},
                                             {"marginTop", 25}});
        QCOMPARE(widget->caption()->text(), QStringLiteral("Note"));
        QVERIFY(!widget->caption()->isVisible());
        QCOMPARE(widget->contentsMargins().top(), 25);
        QCOMPARE(widget->textLabel()->text(), QStringLiteral("Read this"));
        QVERIFY(widget->runCommand("gui.setValue", {"Now this"}));
        QCOMPARE(widget->textLabel()->text(), QStringLiteral("Now this"));
        // Called to show that a message has no bearing on a label: validation still succeeds right
        // after it.
        widget->setMessage("ignored", IGuiWidget::ErrorLevel);
        QVERIFY(widget->validate());
        QCOMPARE(widget->assignmentCode(), QString());
        QCOMPARE(widget->conditionCaptureCode("n"), QString());
    }

    void kindsByTypeCode_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text"
                              << "GuiWidgetText";
        QTest::newRow("textarea") << "textarea"
                                  << "GuiWidgetTextarea";
        QTest::newRow("numeric") << "numeric"
                                 << "GuiWidgetNumeric";
        QTest::newRow("float") << "float"
                               << "GuiWidgetFloat";
        QTest::newRow("doublenumeric") << "doublenumeric"
                                       << "GuiWidgetDoubleNumeric";
        QTest::newRow("doublefloat") << "doublefloat"
                                     << "GuiWidgetDoubleFloat";
        QTest::newRow("slider") << "slider"
                                << "GuiWidgetSlider";
        QTest::newRow("title") << "title"
                               << "GuiWidgetLabel";
        QTest::newRow("label") << "label"
                               << "GuiWidgetLabel";
        // A word that names no kind ends up as a label, so a form with an unknown widget still
        // gets an object and not a null pointer.
        QTest::newRow("unknown") << "sparkline"
                                 << "GuiWidgetLabel";
    }
    void kindsByTypeCode()
    {
        QFETCH(QString, word);
        QFETCH(QString, kind);
        // Created without a parent, so the smart pointer is the sole owner and deletes the widget
        // at the end of the row.
        const std::unique_ptr<IGuiWidget> widget(
            GuiWidgetFactory::create(FormDefinition::widgetType(word), &m_r, nullptr));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    }

    // All sixteen kinds in two columns, with messages at the three levels,
    // as a form shows them (saved as forms.png in the test's home folder).
    void look()
    {
        QWidget page;
        page.resize(1040, 720);
        auto *columns = new QHBoxLayout(&page);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        columns->addLayout(left);
        columns->addLayout(right);
        const QVariantList choices{QVariantMap{{"value", "a"}, {"text", "Alpha"}},
                                   QVariantMap{{"value", "b"}, {"text", "Beta"}}};
        // The order matters below: the first nine entries fill the left column, and the messages
        // are assigned by index.
        QVector<WidgetDefinition> definitions{
            {"title",
             0,
             FormDefinition::Title,
             {{"value", "Survey settings"}, {"fullWidth", true}, {"fontSize", 18}}},
            {"name", 0, FormDefinition::Text, {{"label", "Name"}, {"required", true}}},
            {"notes", 0, FormDefinition::TextArea, {{"label", "Notes"}, {"value", "Two\nlines"}}},
            {"count", 0, FormDefinition::Numeric, {{"label", "Count"}, {"value", "1'200"}}},
            {"share", 0, FormDefinition::Float, {{"label", "Share"}, {"value", "0,25"}}},
            {"range",
             0,
             FormDefinition::DoubleNumeric,
             {{"label", "Range"}, {"value", "1"}, {"value2", "9"}}},
            {"band", 0, FormDefinition::DoubleFloat, {{"label", "A band of values"}}},
            {"level", 0, FormDefinition::Slider, {{"label", "Level"}, {"value", 40}}},
            {"file", 0, FormDefinition::File, {{"label", "Data file"}}},
            {"folder", 0, FormDefinition::Folder, {{"label", "Folder"}, {"value", "/tmp"}}},
            {"model",
             0,
             FormDefinition::ComboBox,
             {{"label", "Model"}, {"choices", choices}, {"value", "b"}}},
            {"kind",
             0,
             FormDefinition::Radio,
             {{"label", "Kind"}, {"choices", choices}, {"value", "a"}}},
            {"groups",
             0,
             FormDefinition::Select,
             {{"label", "Groups"}, {"choices", choices}, {"value", "a"}}},
            {"ok", 0, FormDefinition::CheckBox, {{"label", "Agree"}, {"value", "I agree"}}},
            {"run", 0, FormDefinition::Button, {{"label", "Preview"}, {"value", "Compute"}}},
            {"day", 0, FormDefinition::Date, {{"label", "Day"}, {"value", "29/02/2016"}}},
            {"table", 0, FormDefinition::Grid, {{"label", "Table"}}},
            {"logo",
             0,
             FormDefinition::Image,
             {{"label", "Image"}, {"value", "/nonexistent.png"}}}};
        QVector<IGuiWidget *> widgets;
        for (int i = 0; i < definitions.size(); ++i) {
            IGuiWidget *widget = GuiWidgetFactory::create(definitions[i].type, &m_r, &page);
            // setup() gets the address of an element inside the vector, so entries must not be
            // added or removed once the widgets exist: that could move the elements.
            widget->setup(&definitions[i]);
            (i < 9 ? left : right)->addWidget(widget);
            widgets.append(widget);
        }
        left->addStretch();
        right->addStretch();
        // The indices count from the title at 0: 1 is "name", 3 is "count", 5 is "range" and 11 is
        // "kind". A new definition in between would shift them.
        widgets[1]->setMessage("Please fill this field", IGuiWidget::ErrorLevel);
        widgets[3]->setMessage("Checking...", IGuiWidget::WarningLevel);
        widgets[5]->setMessage("Looks good", IGuiWidget::SuccessLevel);
        widgets[11]->setMessage("Incorrect choice.", IGuiWidget::ErrorLevel);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (IGuiWidget *widget : qAsConst(widgets)) {
            // Captions that are not shown are left out. The others need the same width of 120 for
            // the fields to line up.
            if (widget->caption()->isVisible())
                QCOMPARE(widget->caption()->width(), 120);
        }
        // save() returns false when the file can't be written, which fails the test. An earlier
        // picture of that name is replaced.
        QVERIFY(page.grab().save(QDir::home().filePath("forms.png")));
    }

    void enabling()
    {
        auto *widget = make<GuiWidgetNumeric>({{"label", "N"}});
        // Only the input is switched off. The caption stays enabled, so it isn't greyed out along
        // with the field.
        widget->disableInput();
        QVERIFY(!widget->field()->isEnabled());
        QVERIFY(widget->caption()->isEnabled());
        widget->enableInput();
        QVERIFY(widget->field()->isEnabled());
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the code moc
// generates for it has to be included here, after the class.
ORVO_TEST_MAIN(TestGuiWidgets)
#include "tst_guiwidgets.moc"

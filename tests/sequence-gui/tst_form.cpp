/*
 * Takes a form step from its file to the end of its program, against an R that finishes a
 * statement only when the test says so. A test opens a program through the fixture, then acts on
 * the form by typing, pressing Submit, giving it commands or replaying a visit, and checks the
 * form's state and the code written before and after R finishes. What R says back comes from
 * m_r->answer, which runs as a statement finishes and stays set until it is replaced. The runner
 * uses the scripted R by pointer, so R is made before setUp() and outlives tearDown().
 */
#include "FakeRSession.h"
#include "FormFixture.h"
#include "GuiAddition.h"
#include "GuiWidgetButton.h"
#include "GuiWidgetCheckbox.h"
#include "GuiWidgetNumberPair.h"
#include "GuiWidgetText.h"
#include "IGuiWidget.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using FormFiles::form;
using FormFiles::widget;

// The form step's passes, commands and failures on a scripted R.
class TestForm : public QObject
{
    Q_OBJECT

    FormFixture f;
    // Owned here and lent to the fixture as a raw pointer. Replace it only after f.tearDown(), as
    // recordAndReplay() does for its second run.
    std::unique_ptr<FakeRSession> m_r;

    // Opens the form and lets R finish preparing the program.
    SequenceGui *show(const QJsonArray &widgets)
    {
        f.open(form(widgets));
        m_r->finishAll();
        return f.form();
    }
    // The statements written with `label`.
    QStringList written(const QString &label) const
    {
        // Finished and still running statements are both counted, because the session's list holds
        // what was sent. A test can therefore check code that R has not finished yet.
        QStringList codes;
        for (const FakeRSession::Statement &statement : m_r->written) {
            if (statement.label == label)
                codes << statement.code;
        }
        return codes;
    }
    QLineEdit *field(const QString &id) const
    {
        // The cast is unchecked: `id` must name a text widget that is on the form at this moment.
        return static_cast<GuiWidgetText *>(f.form()->widget(id))->field();
    }
    bool messageShown(const QString &id) const
    {
        // isVisible() is true only if every ancestor is shown too, so this says false for any
        // message while another page is in front of the form.
        return f.form()->widget(id)->message()->isVisible();
    }
    // The code of the statements written with the form's labels, in order.
    QStringList formCode() const
    {
        // Two lists joined, the updates first and then the assignments. The order holds within
        // each label, which is enough to compare two runs.
        return written("[Interface update]") + written("[Populating R]");
    }
    // R adds a text "b" below the top widget whenever code calls addB(),
    // with "changedB()" for its "onChange".
    void addBOnRequest()
    {
        // This replaces any earlier answer and belongs to the present m_r, so a test that makes a
        // second R has to call it again.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &statement) {
            // The form puts assignments before a widget's code, as in `a <- "x";addB()`, so only
            // the end of the statement can be compared. The arguments of gui.addText are the
            // form's file and step, then position, id, label, value, required, max, condition and
            // onChange.
            if (statement.code.endsWith("addB()"))
                r.say("gui.addText", {QStringList{"main.pseq", "f"}, "1", "b", "B", "initial",
                                      "FALSE", "100", "", "changedB()"});
        };
    }
    // Replays `visit` as R finishes each statement; what the replay said.
    QString replayed(const QJsonValue &visit)
    {
        // Connected before replay() is called, so that an end told from within that call is
        // counted too.
        QSignalSpy ended(f.form(), &SequenceGui::replayed);
        f.form()->replay(visit);
        // Each round finishes what R has and then looks for the end; between rounds qWaitFor()
        // handles events, which the replay needs to go on. An empty result means the whole visit
        // was done, and "(not over)" that no end came within Qt's default of five seconds.
        if (!QTest::qWaitFor([&] {
                m_r->finishAll();
                return !ended.isEmpty();
            }))
            return "(not over)";
        return ended.first().first().toString();
    }
    // Both keys are required in a visit: an action with "set" and no "value" is refused, which
    // replayRefused() checks.
    static QJsonObject set(const QString &id, const QJsonValue &value)
    {
        return {{"set", id}, {"value", value}};
    }
    static QJsonObject press(const QString &id) { return {{"press", id}}; }
    // Twenty text fields named with `prefix` and a number.
    static void appendTexts(QJsonArray *widgets, const QString &prefix)
    {
        // The prefix "t" gives t0 to t19. Choose one that makes no id already in the list.
        for (int i = 0; i < 20; ++i)
            widgets->append(widget(prefix + QString::number(i), "text", {{"label", "Text"}}));
    }
    // The form in a window too short for it, active so that its fields can
    // take the focus.
    SequenceGui *showTall(const QJsonArray &widgets)
    {
        // The window is sized and made active before the form opens. In a window that is not
        // active setFocus() only notes the wish, and hasFocus() stays false.
        f.viewer->resize(900, 500);
        QApplication::setActiveWindow(f.viewer.get());
        return show(widgets);
    }
    // The whole field is in the scroll area's view.
    static bool inSight(SequenceGui *view, QWidget *field)
    {
        // mapTo() gives the field's corner as the viewport sees it, with the scrolling already
        // counted. A field 30 pixels above the view has y = -30, so contains() fails even if its
        // lower part shows.
        QWidget *viewport = view->findChild<QScrollArea *>()->viewport();
        return viewport->rect().contains(QRect(field->mapTo(viewport, QPoint()), field->size()));
    }
    // One step of the wheel, as the window system gives it to the window,
    // over the middle of `input`.
    static void wheelDown(QWidget *input)
    {
        // The position is worked out for the window and not for the input, because the window is
        // what gets the event. The input's middle must therefore be in view, or the step lands on
        // something else.
        QWidget *window = input->window();
        const QPoint at = input->mapTo(window, input->rect().center());
        // The angle is in eighths of a degree: -120 is one notch of 15 degrees, and a negative
        // value scrolls down.
        QWheelEvent step(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        // (Sent events are never spontaneous, and Qt passes on to the parent
        // only the wheel events that are.)
        QSpontaneKeyEvent::setSpontaneous(&step);
        // Given to the QWindow, so that Qt finds the widget under the point itself and offers an
        // ignored step to the parents, up to the scroll area. sendEvent() would clear the
        // spontaneous flag set above, so notify() is called directly. windowHandle() is null until
        // the window has been created, so the form must be shown first.
        qApp->notify(window->windowHandle(), &step);
    }

private slots:
    void init()
    {
        // Runs before each test function and before each row of a data-driven one, so no row sees
        // the statements or the answer of another.
        m_r = std::make_unique<FakeRSession>();
        f.setUp(m_r.get());
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test as well. The runner is taken down while the
        // R it points to still exists.
        f.tearDown();
        m_r.reset();
        // Override cursors belong to the application and are stacked, so one left behind by a form
        // that waited would carry over into the next test.
        QVERIFY(!QApplication::overrideCursor());
    }

    void look()
    {
        SequenceGui *view = show({widget("a", "text")});
        for (const char *name :
             {"viewer-form-scroll", "viewer-form", "viewer-form-bottombar", "viewer-form-submit"})
            QVERIFY2(view->findChild<QWidget *>(name), name);
        auto *content = view->findChild<QWidget *>("viewer-form");
        // QMargins takes left, top, right, bottom: 40 at both sides, 10 above the widgets and
        // nothing below them.
        QCOMPARE(content->layout()->contentsMargins(), QMargins(40, 10, 40, 0));
        QCOMPARE(view->findChild<QWidget *>("viewer-form-bottombar")->height(), 50);
        QCOMPARE(view->submitButton()->text(), QStringLiteral("Submit"));
        QCOMPARE(view->submitButton()->font().pointSize(), 14);
        QCOMPARE(view->errorLabel()->text(), QStringLiteral("The form contains some errors."));
        QVERIFY(!view->errorLabel()->isVisible());
        QCOMPARE(f.viewer->currentPage(), view);
    }

    // The file's order, whatever the positions say; added widgets take their
    // place in the column, and the table follows it.
    void order_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QStringList>("ids");
        // The column starts as p5, p1, p3 and the position is the row the new widget takes: 2 puts
        // n just before p3. 99 is past the three rows and means last; -4 and the text "x" both
        // mean first.
        QTest::newRow("top") << "0" << QStringList{"n", "p5", "p1", "p3"};
        QTest::newRow("middle") << "2" << QStringList{"p5", "p1", "n", "p3"};
        QTest::newRow("bottom") << "3" << QStringList{"p5", "p1", "p3", "n"};
        QTest::newRow("beyond") << "99" << QStringList{"p5", "p1", "p3", "n"};
        QTest::newRow("below") << "-4" << QStringList{"n", "p5", "p1", "p3"};
        QTest::newRow("no number") << "x" << QStringList{"n", "p5", "p1", "p3"};
    }
    void order()
    {
        QFETCH(QString, position);
        QFETCH(QStringList, ids);
        QJsonArray widgets;
        // Sorted by position the ids would be p1, p3, p5. The numbers disagree with the array on
        // purpose, to show that the array decides.
        for (int p : {5, 1, 3}) {
            QJsonObject w = widget(QStringLiteral("p%1").arg(p), "text");
            w.insert("position", p);
            widgets.append(w);
        }
        SequenceGui *view = show(widgets);
        QCOMPARE(f.ids(), (QStringList{"p5", "p1", "p3"}));
        // A command handed straight to the form has no file and step in front, unlike one that R
        // says in pendingCommands(). The arguments after the value may be left out.
        view->runCommand("gui.addText", {position, "n", "New", ""});
        QCOMPARE(f.ids(), ids);
        auto *column =
            static_cast<QVBoxLayout *>(view->findChild<QWidget *>("viewer-form")->layout());
        // The layout is compared as well as ids(), since the two could differ. Rows after the last
        // widget are not looked at.
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(column->itemAt(i)->widget(), view->widget(ids.at(i)));
        // The topmost failing widget is the one that says so.
        view->runCommand("gui.addText", {"1", "r", "Required", "", "TRUE"});
        // r0 is added after r but goes to row 0, above it. Both are required and empty, so a
        // search in the order of adding would show the message at r.
        view->runCommand("gui.addText", {"0", "r0", "Required", "", "TRUE"});
        view->submitButton()->click();
        QVERIFY(messageShown("r0"));
        QVERIFY(!messageShown("r"));
        QVERIFY(view->errorLabel()->isVisible());
        // An empty required field is found without R: neither the conditions nor the assignment is
        // sent.
        QVERIFY(written("[Checking inputs]").isEmpty() && written("[Populating R]").isEmpty());
    }

    // The report texts of the command table; each case runs on a fresh
    // form of a text "t" and a pair "p".
    void commands_data()
    {
        QTest::addColumn<QVariantList>("commands");
        QTest::addColumn<QStringList>("reports");
        // One command packed as a list of two, the name and its arguments, which commands() takes
        // apart with at(0) and at(1).
        const auto c = [](const QString &name, const QVariantList &arguments) {
            return QVariant(QVariantList{name, arguments});
        };
        // The rows tell three refusals apart: a wrong number of arguments, an id that no widget
        // has, and a command the widget found cannot carry out.
        QTest::newRow("warning with only an id")
            << QVariantList{c("gui.showWarning", {"t"})}
            << QStringList{"gui.showWarning: Wrong parameters."};
        QTest::newRow("error with three") << QVariantList{c("gui.showError", {"t", "a", "b"})}
                                          << QStringList{"gui.showError: Wrong parameters."};
        QTest::newRow("success for a missing id")
            << QVariantList{c("gui.showSuccess", {"x", "Fine"})}
            << QStringList{"gui.showSuccess: Could not find widget x."};
        QTest::newRow("hideMessage for a missing id")
            << QVariantList{c("gui.hideMessage", {"x"})}
            << QStringList{"gui.hideMessage: Could not find widget x."};
        QTest::newRow("enable with two") << QVariantList{c("gui.enable", {"t", "t"})}
                                         << QStringList{"gui.enable: Wrong parameters."};
        // gui.remove itself reports nothing. The one report comes from gui.show, because the id is
        // gone by then.
        QTest::newRow("remove then show")
            << QVariantList{c("gui.remove", {"t"}), c("gui.show", {"t"})}
            << QStringList{"gui.show: Could not find widget t."};
        QTest::newRow("pair refuses a single text")
            << QVariantList{c("gui.setValue", {"p", "3"})}
            << QStringList{"gui.setValue: Could not execute on widget p."};
        // The name is not reported as unknown. The widget t is found and then refuses, so the
        // report is the same as for a known command that does not fit.
        QTest::newRow("unknown command")
            << QVariantList{c("gui.frobnicate", {"t"})}
            << QStringList{"gui.frobnicate: Could not execute on widget t."};
        QTest::newRow("no arguments") << QVariantList{c("gui.setValue", {})}
                                      << QStringList{"gui.setValue: Wrong parameters."};
        // Five commands that fit, and a sixth that a text field refuses because it has no choices.
        // That the sixth is the only report shows the five were accepted.
        QTest::newRow("accepted") << QVariantList{c("gui.setValue", {"t", "v"}),
                                                  c("gui.showError", {"t", "Bad"}),
                                                  c("gui.hideError", {"t"}),
                                                  c("gui.disable", {"p"}),
                                                  c("gui.hide", {"t"}),
                                                  c("gui.addChoice", {"t", "a", "b"})}
                                  << QStringList{"gui.addChoice: Could not execute on widget t."};
    }
    void commands()
    {
        QFETCH(QVariantList, commands);
        QFETCH(QStringList, reports);
        SequenceGui *view = show({widget("t", "text"), widget("p", "doublenumeric")});
        for (const QVariant &command : commands) {
            const QVariantList pair = command.toList();
            view->runCommand(pair.at(0).toString(), pair.at(1).toList());
        }
        // The whole list is compared, so an extra report fails a row just as a missing one does.
        QCOMPARE(f.errorTexts(), reports);
    }
    void commandEffects()
    {
        SequenceGui *view = show({widget("t", "text"), widget("p", "doublenumeric")});
        IGuiWidget *t = view->widget("t");
        view->runCommand("gui.showWarning", {"t", "Careful"});
        QVERIFY(t->message()->isVisible());
        QCOMPARE(t->message()->text(), QStringLiteral("Careful"));
        view->runCommand("gui.hideMessage", {"t"});
        QVERIFY(!t->message()->isVisible());
        view->runCommand("gui.disable", {"t"});
        QVERIFY(!field("t")->isEnabled());
        view->runCommand("gui.enable", {"t"});
        QVERIFY(field("t")->isEnabled());
        view->runCommand("gui.setValue", {"t", "typed by R"});
        QCOMPARE(field("t")->text(), QStringLiteral("typed by R"));
        view->runCommand("gui.hide", {"t"});
        QVERIFY(!t->isVisible());
        view->runCommand("gui.show", {"t"});
        QVERIFY(t->isVisible());
        // `t` is used once more after this, so removing a widget must hide it at once and must not
        // delete it before control returns to the event loop.
        view->runCommand("gui.remove", {"t"});
        QVERIFY(!t->isVisible());
        QCOMPARE(f.ids(), QStringList{"p"});
        QVERIFY(f.errorTexts().isEmpty());
        // A removed widget writes nothing.
        view->submitButton()->click();
        // t held "typed by R" and is missing all the same. The empty pair is still assigned, as
        // two integer NAs, so R always gets a p of length two.
        QCOMPARE(written("[Populating R]"), QStringList{"p <- c(NA_integer_, NA_integer_);"});
    }

    void additions_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QVariantMap>("data");
        // The keys every expected definition has, even that of an unknown kind. with() lays a
        // row's own keys over them, and a key in both takes the row's value.
        const QVariantMap base{{"isR", false}, {"isR2", false}, {"label", "L"}, {"value", "v"}};
        const auto with = [&](const QVariantMap &more) {
            QVariantMap data = base;
            for (auto it = more.cbegin(); it != more.cend(); ++it)
                data.insert(it.key(), it.value());
            return data;
        };
        // Every command starts with position, id, label and value; what follows depends on the
        // kind. Here "TRUE" stays a text while the max "40" becomes the number 40.
        QTest::newRow("text") << "gui.addText"
                              << QVariantList{"2",  "a", "L", "v", "TRUE", "40", "nchar(a) > 1",
                                              "f()"}
                              << 3 << 2 << "a"
                              << with({{"required", "TRUE"},
                                       {"max", 40.0},
                                       {"condition", "nchar(a) > 1"},
                                       {"onChange", "f()"}});
        // The arguments after the value are value2, required, min, max, condition and onChange.
        // The min "abc" is no number and becomes 0, the max "9" becomes 9.
        QTest::newRow("doublenumeric")
            << "gui.addDoubleNumeric"
            << QVariantList{"0", "d", "L", "v", "2", "FALSE", "abc", "9", "", ""} << 7 << 0 << "d"
            << with({{"value2", "2"},
                     {"required", "FALSE"},
                     {"min", 0},
                     {"max", 9},
                     {"condition", ""},
                     {"onChange", ""}});
        // A label's "True" becomes a real true, unlike "TRUE" for required, and the margin becomes
        // a number. The font size stays the text "12".
        QTest::newRow("label") << "gui.addLabel"
                               << QVariantList{"1",   "l",    "L",  "v",    "True",
                                               "4.5", "#F00", "12", "Serif"}
                               << 1 << 1 << "l"
                               << with({{"fullWidth", true},
                                        {"marginTop", 4.5},
                                        {"fontColor", "#F00"},
                                        {"fontSize", "12"},
                                        {"fontFamily", "Serif"}});
        // Values and texts come as two lists and are paired by index: a with A, b with B.
        QTest::newRow("combo from the prelude")
            << "gui.addCombo"
            << QVariantList{"0",    "c",  "L", "v", QStringList{"a", "b"}, QStringList{"A", "B"},
                            "TRUE", "g()"}
            << 12 << 0 << "c"
            << with({{"choices", QVariantList{QVariantMap{{"value", "a"}, {"text", "A"}},
                                              QVariantMap{{"value", "b"}, {"text", "B"}}}},
                     {"condition", "TRUE"},
                     {"onChange", "g()"}});
        // A single choice comes as a plain text and not as a list, and must count as a list of
        // one.
        QTest::newRow("one choice as a text")
            << "gui.addRadio" << QVariantList{"0", "r", "L", "v", "a", "A"} << 13 << 0 << "r"
            << with({{"choices", QVariantList{QVariantMap{{"value", "a"}, {"text", "A"}}}}});
        // Two values and one text cannot be paired, so the definition has no choices at all. The
        // condition after them is still read from its own place.
        QTest::newRow("choices of two lengths")
            << "gui.addSelect" << QVariantList{"0", "s", "L", "v", QStringList{"a", "b"}, "A", "c"}
            << 14 << 0 << "s" << with({{"condition", "c"}});
        // An empty text for the condition is kept as an empty text. A missing argument leaves its
        // key out instead, as the rows for radio and float show.
        QTest::newRow("slider")
            << "gui.addSlider" << QVariantList{"0", "s", "L", "v", "1", "10", "2", "", "h()"} << 9
            << 0 << "s"
            << with({{"min", 1}, {"max", 10}, {"step", 2}, {"condition", ""}, {"onChange", "h()"}});
        // The kind gets type 0 and the extra "x" is dropped, since nothing says which key it would
        // belong to.
        QTest::newRow("unknown kind")
            << "gui.addWhatever" << QVariantList{"0", "w", "L", "v", "x"} << 0 << 0 << "w" << base;
        QTest::newRow("missing arguments")
            << "gui.addFloat" << QVariantList{"0", "x", "L", "v", "TRUE"} << 6 << 0 << "x"
            << with({{"required", "TRUE"}});
        // Lists where single texts are expected: the position falls back to 0 and the id to the
        // empty text, without taking the first element of either.
        QTest::newRow("position and id not single texts")
            << "gui.addButton"
            << QVariantList{QStringList{"1", "2"}, QStringList{"a", "b"}, "L", "v", "go()"} << 16
            << 0 << "" << with({{"onPress", "go()"}});
    }
    void additions()
    {
        QFETCH(QString, command);
        QFETCH(QVariantList, arguments);
        QFETCH(int, type);
        QFETCH(int, position);
        QFETCH(QString, id);
        QFETCH(QVariantMap, data);
        QVERIFY(GuiAddition::isAddition(command));
        const WidgetDefinition added = GuiAddition::definition(command, arguments);
        QCOMPARE(added.type, type);
        QCOMPARE(int(added.position), position);
        QCOMPARE(added.id, id);
        QCOMPARE(added.data, data);
    }
    void choiceCommandsAddNothing()
    {
        // These names begin with "gui.add" like those of real additions, so the prefix alone must
        // not decide.
        QVERIFY(!GuiAddition::isAddition("gui.addChoice"));
        QVERIFY(!GuiAddition::isAddition("gui.addChoices"));
    }

    // Waiting for R, the capture, a failing condition corrected, the
    // assignment, and a visit after the form was submitted.
    void phases()
    {
        // show() would run through all the statements at once. The form is opened by hand here so
        // that each state can be seen between two statements.
        m_r->setStatus(IRSession::Starting);
        f.open(form({widget("a", "text", {{"isR", true}, {"value", "toupper('x')"}}),
                     widget("b", "text", {{"condition", "nchar(b) > 2"}})}));
        m_r->setStatus(IRSession::Started);
        SequenceGui *view = f.form();
        // R has started but is still busy with the program's preparation, so the form may not send
        // its capture yet.
        QCOMPARE(view->state(), SequenceGui::WaitingForR);
        m_r->finishNext(); // the program's preparation
        QCOMPARE(view->state(), SequenceGui::FetchingValues);
        QCOMPARE(f.viewer->currentPage()->objectName(), QStringLiteral("sequenceWait"));
        QCOMPARE(written("[Internal script]").size(), 1);
        // The number is the widget's place in the column, counted from 1: a is first and its value
        // comes back in gui_int_1. Conditions have names of their own, so that of b, the second,
        // is gui_intc_2.
        QVERIFY(written("[Internal script]").first().contains("gui_int_1"));
        // Early enough although the capture is already written, because the answer runs when the
        // statement finishes.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &) {
            r.setValue("gui_int_1", "X");
        };
        m_r->finishAll();
        QCOMPARE(view->state(), SequenceGui::Ready);
        QCOMPARE(f.viewer->currentPage(), view);
        QCOMPARE(field("a")->text(), QStringLiteral("X"));

        field("b")->setText("no");
        view->submitButton()->click();
        QCOMPARE(view->state(), SequenceGui::CheckingInputs);
        // The fields are locked from Submit on, so the user cannot change a value while R is
        // checking it.
        QVERIFY(!view->submitButton()->isEnabled() && !field("a")->isEnabled());
        // All values are assigned before the conditions are evaluated, so a condition may use any
        // field. Widget a has no condition, and there is no gui_intc_1.
        QCOMPARE(written("[Checking inputs]"),
                 QStringList{"a <- \"X\";b <- \"no\";" +
                             IRSession::variableCommand("gui_intc_2", "nchar(b) > 2")});
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &) {
            r.setValue("gui_intc_2", "FALSE");
        };
        m_r->finishAll();
        QCOMPARE(view->state(), SequenceGui::Ready);
        QVERIFY(view->errorLabel()->isVisible() && messageShown("b"));
        QCOMPARE(view->widget("b")->message()->text(), QStringLiteral("Incorrect value."));
        QVERIFY(view->submitButton()->isEnabled() && field("b")->isEnabled());

        field("b")->setText("yes");
        // The earlier answer would say FALSE again, so it has to be replaced before the check
        // finishes.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &) {
            r.setValue("gui_intc_2", "TRUE");
        };
        view->submitButton()->click();
        // Finishes the check alone. finishAll() might run the assignment too, and PopulatingR
        // would never be seen.
        m_r->finishNext();
        QCOMPARE(view->state(), SequenceGui::PopulatingR);
        QCOMPARE(written("[Populating R]"), QStringList{"a <- \"X\";b <- \"yes\";"});
        m_r->finishAll();
        QVERIFY(view->isCompleted());
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));

        // Back on the form: the user's values, enabled, and no capture.
        f.runner->setNextSequence("main.pseq", "f");
        f.runner->next();
        // The same form object is shown again, which is why `view` may still be used after the end
        // page.
        QCOMPARE(f.viewer->currentPage(), view);
        QCOMPARE(view->state(), SequenceGui::Ready);
        // Still the one capture from the first visit. Evaluating it again could replace what the
        // user had left in the field.
        QCOMPARE(written("[Internal script]").size(), 1);
        QCOMPARE(field("a")->text(), QStringLiteral("X"));
        QVERIFY(field("b")->isEnabled() && view->submitButton()->isEnabled());
    }

    // A phase ends with its own statement: an update still running when
    // Submit is pressed does not end the check.
    void phaseWaitsForItsOwnCode()
    {
        SequenceGui *view = show({widget("a", "text", {{"condition", "ok"}})});
        view->dynamicR("slow()");
        view->submitButton()->click();
        // slow() and the check are both running. Statements finish in the order they were written,
        // so the next finishNext() ends slow().
        QCOMPARE(m_r->running(), 2);
        m_r->finishNext();
        QCOMPARE(view->state(), SequenceGui::CheckingInputs);
        // Set by hand while the check is still running; the form reads it when the check ends.
        m_r->setValue("gui_intc_1", "TRUE");
        m_r->finishNext();
        QCOMPARE(view->state(), SequenceGui::PopulatingR);
    }

    void withoutConditionsOrWidgets()
    {
        SequenceGui *view = show({widget("a", "numeric", {{"value", "7"}})});
        // No value is R code and there is no condition, so there is no capture, and Submit goes
        // straight to the assignment. The value "7" of a numeric field is written as the R integer
        // 7L.
        QCOMPARE(view->state(), SequenceGui::Ready);
        QVERIFY(written("[Internal script]").isEmpty());
        view->submitButton()->click();
        QVERIFY(written("[Checking inputs]").isEmpty());
        QCOMPARE(written("[Populating R]"), QStringList{"a <- 7L;"});
        f.tearDown();

        // A new runner on the same R, whose list of statements goes on growing, so what is written
        // from here on is not compared.
        f.setUp(m_r.get());
        show({widget("", "title", {{"label", "Nothing to ask"}})});
        f.form()->submitButton()->click();
        // A title without an id gives R nothing to assign. With no statement to wait for, the step
        // is over when click() returns, and no finishAll() is needed.
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
    }

    // A refused Submit, pressed at the bottom of a tall form, scrolls to the
    // first field that says why and gives it the focus: a required field at
    // the top; a choice in the middle, below fields whose messages Submit
    // takes away; one further down whose condition R found false (with the
    // author's message), of two.
    void submitShowsTheRefusingField_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<QString>("message");
        // Each row fills one more field, so the refusal moves down: the empty top first, then the
        // radio without a choice, then age. Only the last row gets as far as asking R.
        QTest::newRow("required at the top") << ""
                                             << ""
                                             << "top"
                                             << "Please fill this field";
        QTest::newRow("choice in the middle") << "filled"
                                              << ""
                                              << "middle"
                                              << "Please choose an option.";
        QTest::newRow("condition") << "filled"
                                   << "b"
                                   << "age"
                                   << "Subjects must be adults.";
    }
    void submitShowsTheRefusingField()
    {
        QFETCH(QString, top);
        QFETCH(QString, middle);
        QFETCH(QString, refusing);
        QFETCH(QString, message);
        QJsonArray widgets{widget("top", "text", {{"required", true}, {"value", top}})};
        appendTexts(&widgets, "t");
        const QVariantList choices{QVariantMap{{"value", "a"}, {"text", "A"}},
                                   QVariantMap{{"value", "b"}, {"text", "B"}}};
        widgets.append(widget("middle", "radio",
                              {{"required", true}, {"choices", choices}, {"value", middle}}));
        appendTexts(&widgets, "u");
        widgets.append(widget("age", "numeric",
                              {{"value", "17"},
                               {"condition", "age >= 18"},
                               {"conditionMessage", "Subjects must be adults."}}));
        // Fails together with age, to check that a single field is given a message when several
        // conditions are false.
        widgets.append(widget("later", "numeric", {{"condition", "later > 0"}}));
        SequenceGui *view = showTall(widgets);
        // Messages R gave the fields between the top and the middle.
        for (int i = 0; i < 20; ++i)
            view->runCommand("gui.showWarning", {QStringLiteral("t%1").arg(i), "Checked."});
        // Lays out the twenty warnings just shown, so that the scroll bar's maximum counts the
        // room they take.
        QCoreApplication::processEvents();
        QScrollBar *bar = view->findChild<QScrollArea *>()->verticalScrollBar();
        // From the bottom the fields higher up are out of view, so it takes Submit's own scrolling
        // to bring them in.
        bar->setValue(bar->maximum());
        // R finds both conditions false (age and later are the 43rd and 44th
        // widgets).
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &) {
            // The places add up as 1 for top, 2 to 21 for t0 to t19, 22 for middle, 23 to 42 for
            // u0 to u19, then 43 for age and 44 for later. A widget added to the form above these
            // two changes both names.
            r.setValue("gui_intc_43", "FALSE");
            r.setValue("gui_intc_44", "FALSE");
        };
        view->submitButton()->click();
        m_r->finishAll();
        IGuiWidget *field = view->widget(refusing);
        QCOMPARE(field->message()->text(), message);
        // At once, and where it stays once Qt has laid the form out.
        for (int pass = 0; pass < 2; ++pass) {
            // Submit takes away the twenty warnings above the middle, and all that is below them
            // moves up with the next layout. A scroll position worked out from the old places
            // would pass the first time and fail the second.
            QVERIFY(inSight(view, field));
            // (An input of the field's that takes keys.)
            QWidget *focused = QApplication::focusWidget();
            // Without a focused widget isAncestorOf() gets null and gives false, and && then keeps
            // focusPolicy() from being called on null.
            QVERIFY(field->isAncestorOf(focused) && (focused->focusPolicy() & Qt::TabFocus));
            QCoreApplication::processEvents();
        }
        QVERIFY(!messageShown("later"));
    }

    // The wheel over the form scrolls it, whatever field passes under the
    // pointer; a field the wheel changes takes it only once the user focused
    // it, and the wheel never focuses it.
    void wheel_data()
    {
        QTest::addColumn<QString>("id");
        // Whether one step changes the field once it has the focus. A number field leaves the step
        // to the form even then.
        QTest::addColumn<bool>("takesTheWheel");
        QTest::newRow("combobox") << "c" << true;
        QTest::newRow("slider") << "s" << true;
        QTest::newRow("date") << "d" << true;
        QTest::newRow("number") << "n" << false;
        QTest::newRow("two numbers") << "p" << false;
    }
    void wheel()
    {
        QFETCH(QString, id);
        QFETCH(bool, takesTheWheel);
        const QVariantList choices{QVariantMap{{"value", "a"}, {"text", "A"}},
                                   QVariantMap{{"value", "b"}, {"text", "B"}},
                                   QVariantMap{{"value", "c"}, {"text", "C"}}};
        // The values leave room for a step down: the combobox is on the second of three choices
        // and the slider on 50. At the end of its range a field could take a step and show no
        // change.
        QJsonArray widgets{widget("c", "combobox", {{"choices", choices}, {"value", "b"}}),
                           widget("s", "slider", {{"value", 50}}),
                           widget("d", "date", {{"value", "15/06/2016"}}),
                           widget("n", "numeric", {{"value", "5"}}),
                           widget("p", "doublenumeric", {{"value", "1"}, {"value2", "2"}})};
        // Gives the form something to scroll to below the fields being tested.
        appendTexts(&widgets, "t");
        SequenceGui *view = showTall(widgets);
        auto *scroll = view->findChild<QScrollArea *>();
        IGuiWidget *field = view->widget(id);
        auto *input = field->findChild<QWidget *>("widget");
        // The R code serves as the value, since it can be compared in the same way for each kind
        // of field.
        const QString value = field->assignmentCode();

        // The margin of 100 pixels keeps the field off the edge of the view, so the pointer is
        // over the input when the wheel turns.
        scroll->ensureWidgetVisible(field, 0, 100);
        int scrolled = scroll->verticalScrollBar()->value();
        wheelDown(input);
        QCOMPARE(field->assignmentCode(), value);
        QVERIFY(!input->hasFocus());
        QVERIFY(scroll->verticalScrollBar()->value() > scrolled);

        input->setFocus();
        QVERIFY(input->hasFocus());
        // The first step scrolled the form, so the field is brought back and the starting point
        // read again.
        scroll->ensureWidgetVisible(field, 0, 100);
        scrolled = scroll->verticalScrollBar()->value();
        wheelDown(input);
        // One flag for both checks: a step either changes the field or scrolls the form, and must
        // not do both or neither.
        QCOMPARE(field->assignmentCode() != value, takesTheWheel);
        QCOMPARE(scroll->verticalScrollBar()->value() == scrolled, takesTheWheel);
    }

    // The widgets' R code runs after the values shown were assigned.
    void changeCode()
    {
        SequenceGui *view = show({widget("a", "text", {{"value", "x"}}), widget("", "label")});
        // The code can use a as an R variable because its value is assigned in the same statement.
        // The label has no id and adds nothing.
        view->dynamicR("gui.setValue('this', 'a', 'y')");
        QCOMPARE(written("[Interface update]"),
                 QStringList{"a <- \"x\";gui.setValue('this', 'a', 'y')"});
    }

    // Commands R sent before the form was shown apply as it starts, in the
    // order they came.
    void pendingCommands()
    {
        // A condition before the form: R speaks while it is evaluated.
        const QByteArray sequence =
            StepFiles::steps("s", {StepFiles::step("s", "start", "c"),
                                   StepFiles::step("c", "condition", "f", R"({"r": "TRUE"})"),
                                   StepFiles::step("f", "gui", "e", R"({"file": "f.pgui"})"),
                                   StepFiles::step("e", "end")});
        // R speaks while the condition step runs, when the form is not yet on screen. Other
        // statements, such as the program's preparation, are left unanswered.
        m_r->answer = [](FakeRSession &r, const FakeRSession::Statement &statement) {
            if (statement.label != QLatin1String("[Condition sequence...]"))
                return;
            // The file and step name the form that the commands are for, which is how they can be
            // kept until it starts.
            const QStringList step{"main.pseq", "f"};
            r.say("gui.addText", {step, "0", "n", "New", ""});
            // n exists only through the command before this one. Applied in another order, this
            // would report a missing widget, and errorTexts() below would not be empty.
            r.say("gui.setValue", {step, "n", "early"});
            r.say("gui.showWarning", {step, "a", "Look"});
            r.setValue("seq_condition", "TRUE");
        };
        // Opened without the fixture's open(), which puts the form right after the start step and
        // leaves no step in which R could speak first.
        f.runner->open(
            f.package({{"main.pseq", sequence}, {"f.pgui", form({widget("a", "text")})}}));
        m_r->finishAll();
        QCOMPARE(f.ids(), (QStringList{"n", "a"}));
        QCOMPARE(field("n")->text(), QStringLiteral("early"));
        QVERIFY(messageShown("a"));
        QVERIFY(f.errorTexts().isEmpty());
    }

    void badForms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("widgets");
        QTest::addColumn<QString>("report");
        // The report is compared by its beginning, since the parser's own words follow the colon.
        // The form opens with no widgets.
        QTest::newRow("not JSON") << QByteArray("{\"widgets\": [") << 0
                                  << "Could not read the form f.pgui: ";
        QTest::newRow("no id") << form({widget("", "text"), widget("b", "text")}) << 2
                               << "f.pgui: a widget without an id; R does not get its value.";
        // An empty report means that none is expected: a type the form does not know still gives a
        // widget, without an error.
        QTest::newRow("unknown type")
            << form({widget("u", "sparkline", {{"label", "U"}})}) << 1 << "";
    }
    void badForms()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, widgets);
        QFETCH(QString, report);
        f.open(file);
        m_r->finishAll();
        SequenceGui *view = f.form();
        QVERIFY(view);
        QCOMPARE(view->widgets().size(), widgets);
        QCOMPARE(view->state(), SequenceGui::Ready);
        if (report.isEmpty())
            QVERIFY(f.errorTexts().isEmpty());
        else
            QVERIFY2(f.errorTexts().size() == 1 && f.errorTexts().first().startsWith(report),
                     qPrintable(f.errorTexts().join('\n')));
        // Even a form that could not be read can be submitted, so a bad file does not hold up the
        // program.
        view->submitButton()->click();
        m_r->finishAll();
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
        // Only the widget with an id is written.
        if (widgets == 2)
            QCOMPARE(written("[Populating R]"), QStringList{"b <- \"\";"});
    }

    void manyWidgets()
    {
        QJsonArray widgets;
        // Even numbers are checkboxes and odd ones texts, 5000 of each. The ids all differ, since
        // each names an R variable.
        for (int i = 0; i < 10000; ++i)
            widgets.append(widget(QStringLiteral("w%1").arg(i), i % 2 ? "text" : "checkbox"));
        SequenceGui *view = show(widgets);
        QCOMPARE(view->widgets().size(), 10000);
        QCOMPARE(view->state(), SequenceGui::Ready);
        view->submitButton()->click();
        QCOMPARE(view->state(), SequenceGui::PopulatingR);
        m_r->finishAll();
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
        // As in the window, events are handled before the program closes.
        QCoreApplication::processEvents();
    }

    // A visit in which no code ran is recorded as the values by id, as it
    // always was; a field R added makes it a list of actions.
    void visitWithoutCode()
    {
        SequenceGui *view = show({widget("a", "text", {{"onChange", "changed()"}}),
                                  widget("go", "button"), widget("c", "checkbox")});
        // Set quietly, as R sets it.
        QCOMPARE(view->setAnswer("a", "typed"), QString());
        // The button has no value and is left out; the checkbox gives a JSON false and not a text.
        QCOMPARE(view->visitAnswers(), QJsonValue(QJsonObject{{"a", "typed"}, {"c", false}}));
        QCOMPARE(view->visitAnswers(), QJsonValue(view->answers()));
        // r is not in the form file, so the visit must now be a list of actions. The values are
        // listed from top to bottom, with r first because it went to row 0.
        view->runCommand("gui.addText", {"0", "r", "R's", "v"});
        QCOMPARE(view->visitAnswers(),
                 QJsonValue(QJsonArray{set("r", "v"), set("a", "typed"), set("c", false)}));
        // setAnswer() changed a field that has onChange code and sent nothing. Had the code run,
        // the visit would not have been plain values.
        QVERIFY(written("[Interface update]").isEmpty());
    }

    // What the user does that runs R code, recorded and replayed on a new
    // run: the same visit and the same code to R, in the same order.
    void recordAndReplay()
    {
        const QJsonArray widgets{widget("a", "text", {{"onChange", "changedA()"}}),
                                 widget("go", "button", {{"onPress", "addB()"}}),
                                 widget("c", "checkbox")};
        addBOnRequest();
        SequenceGui *view = show(widgets);
        // Two keys but a single update, with "hi" already complete in its code. It is sent some
        // time after the typing, so the test waits for it.
        QTest::keyClicks(field("a"), "hi");
        QTRY_COMPARE(written("[Interface update]").size(), 1);
        m_r->finishAll();
        QTest::mouseClick(static_cast<GuiWidgetButton *>(view->widget("go"))->button(),
                          Qt::LeftButton);
        m_r->finishAll();
        // The statement sent by the button ends in addB(), so b appears once R has finished it, at
        // row 1 just below a.
        QCOMPARE(f.ids(), (QStringList{"a", "b", "go", "c"}));
        QTest::keyClicks(field("b"), "x");
        // Three updates by now: changedA(), addB() and changedB(). The "x" is typed after the text
        // "initial" that R gave b.
        QTRY_COMPARE(written("[Interface update]").size(), 3);
        m_r->finishAll();
        // No code: only its value at Submit is recorded.
        static_cast<GuiWidgetCheckbox *>(view->widget("c"))->box()->click();
        view->submitButton()->click();
        m_r->finishAll();
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
        const QJsonValue recorded = view->visitAnswers();
        // The first three are the actions that ran code, in the order they were done. The last
        // three are the values at Submit, from top to bottom; the button has none, and c appears
        // here alone because it has no code.
        QCOMPARE(recorded,
                 QJsonValue(QJsonArray{set("a", "hi"), press("go"), set("b", "initialx"),
                                       set("a", "hi"), set("b", "initialx"), set("c", true)}));
        const QStringList code = formCode();
        // b did not exist yet when changedA() ran, so it is not assigned. R gets the checkbox as
        // the text "FALSE", while the recorded visit has a JSON boolean.
        QCOMPARE(code.first(), QStringLiteral("a <- \"hi\";c <- \"FALSE\";changedA()"));

        f.tearDown();
        // Assigning destroys the first R, so the runner that uses it was taken down on the line
        // before.
        m_r = std::make_unique<FakeRSession>();
        f.setUp(m_r.get());
        addBOnRequest();
        show(widgets);
        QCOMPARE(replayed(recorded), QString());
        // The replay sets values and presses buttons but leaves Submit to the caller.
        f.form()->submitButton()->click();
        m_r->finishAll();
        QCOMPARE(f.current(), QStringLiteral("SequenceEnd"));
        // A replayed visit is itself recorded. Had the replay sent more or fewer updates than the
        // user did, this list or the code below would differ.
        QCOMPARE(f.form()->visitAnswers(), recorded);
        QCOMPARE(formCode(), code);
    }

    // An action that ran R code waits for R: that code may add the widget
    // the next action names.
    void replayWaitsForR()
    {
        addBOnRequest();
        SequenceGui *view = show({widget("a", "text", {{"onChange", "addB()"}})});
        QSignalSpy ended(view, &SequenceGui::replayed);
        view->replay(QJsonArray{set("a", "x"), set("b", "bee")});
        // Setting a sent its code before replay() returned, with no wait as after typing.
        QCOMPARE(written("[Interface update]"), QStringList{"a <- \"x\";addB()"});
        // Whatever was queued has run: still nothing goes on while R works.
        QCoreApplication::processEvents();
        // Going on now would fail, because b is still unknown and the action would be refused.
        QVERIFY(ended.isEmpty() && !view->widget("b"));
        m_r->finishNext();
        // The widget R added takes its value, and its own code runs.
        QTRY_VERIFY(view->widget("b") && field("b")->text() == QLatin1String("bee"));
        QCOMPARE(written("[Interface update]").size(), 2);
        QCoreApplication::processEvents();
        // The last action is waited for as well: its changedB() is still running, so the end must
        // not be told yet.
        QVERIFY(ended.isEmpty());
        m_r->finishNext();
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().toString(), QString());
    }

    // Values by id are set top to bottom in the column R shapes meanwhile;
    // a value that changes nothing runs no code.
    void replayValues()
    {
        addBOnRequest();
        SequenceGui *view = show({widget("a", "text", {{"onChange", "addB()"}}),
                                  widget("c", "text", {{"value", "same"}, {"onChange", "c()"}})});
        // A JSON object keeps no order of its own, so the column decides. Setting a runs addB(),
        // which puts b below a in time for b to be next, and c already holds "same".
        QCOMPARE(replayed(QJsonObject{{"c", "same"}, {"b", "bee"}, {"a", "x"}}), QString());
        // Each update assigns the fields that exist when it is sent, so b is in the second one
        // only. c() never appears.
        QCOMPARE(written("[Interface update]"),
                 (QStringList{"a <- \"x\";c <- \"same\";addB()",
                              "a <- \"x\";b <- \"bee\";c <- \"same\";changedB()"}));
        QCOMPARE(f.ids(), (QStringList{"a", "b", "c"}));
        // b is left out of the values by id, as R added it and the form file does not have it. The
        // recorded visit below does include it.
        QCOMPARE(view->answers(), (QJsonObject{{"a", "x"}, {"c", "same"}}));
        QCOMPARE(field("b")->text(), QStringLiteral("bee"));
        // Two actions that ran code, then the final values of all three fields. That is why a and
        // b are there twice.
        QCOMPARE(view->visitAnswers(),
                 QJsonValue(QJsonArray{set("a", "x"), set("b", "bee"), set("a", "x"),
                                       set("b", "bee"), set("c", "same")}));
    }

    // The first action that cannot be done ends the replay and says why;
    // those before it were done.
    void replayRefused_data()
    {
        QTest::addColumn<QJsonValue>("visit");
        QTest::addColumn<QString>("error");
        // The text of field a after the replay, which shows how far it got: "x" if the action
        // before the refused one was done, empty if nothing was set.
        QTest::addColumn<QString>("a");
        QTest::newRow("no visit")
            << QJsonValue(3)
            << "3 is no visit: a visit is an object of values or an array of actions"
            << "";
        // Actions are counted from 1 in the message, so the second one, without its value, is
        // action 2.
        QTest::newRow("value missing")
            << QJsonValue(QJsonArray{set("a", "x"), QJsonObject{{"set", "a"}}})
            << "action 2 is neither {\"set\": id, \"value\": value} nor {\"press\": id}"
            << "x";
        QTest::newRow("unknown widget")
            << QJsonValue(QJsonArray{set("a", "x"), press("zz"), set("a", "y")})
            << "widget zz: the form has no such widget"
            << "x";
        QTest::newRow("unknown widget among values")
            << QJsonValue(QJsonObject{{"a", "x"}, {"zz", "y"}})
            << "widget zz: the form has no such widget"
            << "x";
        // The numeric field takes whole numbers only. The action after the refused one is not
        // tried, so a stays empty.
        QTest::newRow("value refused") << QJsonValue(QJsonArray{set("n", 2.5), set("a", "x")})
                                       << "widget n: 2.5 is not a whole number"
                                       << "";
        QTest::newRow("not a button")
            << QJsonValue(QJsonArray{press("a")}) << "widget a: it is not a button"
            << "";
        QTest::newRow("disabled") << QJsonValue(QJsonArray{press("off")})
                                  << "widget off: the button is disabled"
                                  << "";
        QTest::newRow("hidden") << QJsonValue(QJsonArray{press("hid")})
                                << "widget hid: the button is hidden"
                                << "";
        // The form does have a widget without an id, made in replayRefused(). An empty id must
        // still not find it.
        QTest::newRow("no id") << QJsonValue(QJsonArray{set("", "x")})
                               << "widget : the form has no such widget"
                               << "";
    }
    void replayRefused()
    {
        QFETCH(QJsonValue, visit);
        QFETCH(QString, error);
        QFETCH(QString, a);
        show({widget("", "text"), widget("a", "text"), widget("n", "numeric"),
              widget("off", "button"), widget("hid", "button")});
        // Done before the replay, since a button is refused for the state it is in when its turn
        // comes.
        f.form()->runCommand("gui.disable", {"off"});
        f.form()->runCommand("gui.hide", {"hid"});
        QCOMPARE(replayed(visit), error);
        QCOMPARE(field("a")->text(), a);
        // No widget here has code of its own, so even the actions that were done send nothing to
        // R.
        QVERIFY(written("[Interface update]").isEmpty());
    }

    // R goes away while the form waits: the capture waits for the next R;
    // a check or an assignment that never ended leaves the form to the user.
    void rLost()
    {
        // One field with both R code for its value and a condition, so the same form can lose R
        // during the capture and again during the check.
        f.open(form({widget("a", "text", {{"isR", true}, {"value", "1"}, {"condition", "TRUE"}})}));
        m_r->finishNext(); // preparation
        SequenceGui *view = f.form();
        QCOMPARE(view->state(), SequenceGui::FetchingValues);
        m_r->setStatus(IRSession::Error);
        // The capture is not given up: the form goes back to waiting, behind the wait page, and
        // reports no error.
        QCOMPARE(view->state(), SequenceGui::WaitingForR);
        QCOMPARE(f.viewer->currentPage()->objectName(), QStringLiteral("sequenceWait"));
        m_r->setStatus(IRSession::Started);
        // The new R knows nothing of the program, so its preparation comes first and the capture
        // is asked again after it.
        m_r->finishNext(); // the runner prepares the new R
        QCOMPARE(view->state(), SequenceGui::FetchingValues);
        m_r->finishAll();
        QCOMPARE(view->state(), SequenceGui::Ready);

        view->submitButton()->click();
        QCOMPARE(view->state(), SequenceGui::CheckingInputs);
        m_r->setStatus(IRSession::Stopped);
        // Unlike the capture, the check is dropped. The form is usable again at once and it is for
        // the user to press Submit once more.
        QCOMPARE(view->state(), SequenceGui::Ready);
        QVERIFY(view->submitButton()->isEnabled() && field("a")->isEnabled());
        QCOMPARE(f.viewer->currentPage(), view);
        QCOMPARE(f.errorTexts(), QStringList{"R stopped before the form was submitted; submit it "
                                             "again when R is back."});
        // Submitted while R is away: nothing to wait for.
        view->submitButton()->click();
        // With no R there is no statement whose end could be awaited, so the refusal is complete
        // when click() returns. The second text in the list shows that the user is told each time.
        QCOMPARE(view->state(), SequenceGui::Ready);
        QCOMPARE(f.errorTexts().size(), 2);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included here, after the class.
ORVO_TEST_MAIN(TestForm)
#include "tst_form.moc"

/*
 * Drives forms through the real widgets and a live R process. A test opens a form, waits until it
 * is Ready, acts on it by simulated input or direct widget calls, and compares the widgets, and
 * usually R's variables, with what is expected. One R session is started before the first test and
 * shared by them all, while the fixture is set up and torn down around each one. R answers
 * asynchronously, so a step that depends on R is followed by a polling wait before anything is
 * read.
 */
#include "FormFixture.h"
#include "GuiWidgetButton.h"
#include "GuiWidgetCheckbox.h"
#include "GuiWidgetCombo.h"
#include "GuiWidgetDate.h"
#include "GuiWidgetNumberPair.h"
#include "GuiWidgetRadio.h"
#include "GuiWidgetSelect.h"
#include "GuiWidgetSlider.h"
#include "GuiWidgetText.h"
#include "GuiWidgetTextarea.h"
#include "RManager.h"
#include "RValue.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using FormFiles::form;
using FormFiles::widget;

// Forms filled, submitted and read back, with the real R.
class TestFormFlow : public QObject
{
    Q_OBJECT

    FormFixture f;
    // Started in initTestCase and lent to the fixture as a plain pointer; it has to outlive every
    // setUp and tearDown pair.
    std::unique_ptr<RManager> m_r;

    // Finds a widget by id and casts it to the wanted class. The cast gives null for an unknown id
    // as well as for a widget of another kind, and qFatal then ends the whole program: QVERIFY
    // cannot be used here, because it returns without a value.
    template <typename Widget> Widget *w(const QString &id) const
    {
        auto *found = qobject_cast<Widget *>(f.form()->widget(id));
        if (!found)
            qFatal("no widget %s of that kind", qPrintable(id));
        return found;
    }
    // Also serves the numeric, float, file and folder widgets below, so their classes must pass
    // the cast to GuiWidgetText.
    QLineEdit *field(const QString &id) const { return w<GuiWidgetText>(id)->field(); }
    // Returns the outcome instead of verifying it, so that the caller's QVERIFY fails at its own
    // line and leaves the test.
    bool waitForEndPage()
    {
        return QTest::qWaitFor([this] { return f.current() == QLatin1String("SequenceEnd"); },
                               30000);
    }
    bool waitForForm()
    {
        // The form is looked up anew on each poll and tested for null first, since it may not
        // exist yet just after opening.
        return QTest::qWaitFor(
            [this] { return f.form() && f.form()->state() == SequenceGui::Ready; }, 30000);
    }
    QString inR(const QString &expression) { return valueInR(*m_r, expression); }
    // A text as R's code points: what arrived, byte for byte.
    static QString codePoints(const QString &text)
    {
        QStringList points;
        for (uint point : text.toUcs4())
            points << QString::number(point);
        return points.join(QLatin1Char(','));
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs this once, before the first test; the wait keeps the first form from being
        // opened on an R that is still starting.
        m_r = std::make_unique<RManager>();
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }
    void init() { f.setUp(m_r.get()); }
    // Runs after each test, failed ones included. Waiting for R to be ready keeps work left over
    // from one test out of the next.
    void cleanup()
    {
        f.tearDown();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }
    void cleanupTestCase() { m_r.reset(); }

    // Every kind filled by R and by the user, submitted, and read in R.
    void roundTrip()
    {
        // Both entries are R code, not lists: R has to evaluate c('a', 'b', 'c') before a widget
        // has any choices. The lambda takes its map by value and adds these two keys to that copy.
        const QVariantMap choices{{"choicesValues", "c('a', 'b', 'c')"},
                                  {"choicesTexts", "c('A', 'B', 'C')"}};
        const auto withChoices = [&](QVariantMap data) {
            for (auto it = choices.cbegin(); it != choices.cend(); ++it)
                data.insert(it.key(), it.value());
            return data;
        };
        // Where isR is true, the value is an expression: 6 * 7 must show as 42. The slider's "2"
        // has no such flag.
        f.open(form(
            {widget("", "title", {{"label", "Everything"}}),
             widget("", "label", {{"label", "Note"}, {"value", "Read me"}}),
             widget("t", "text", {{"isR", true}, {"value", "toupper('abc')"}}),
             widget("ta", "textarea"), widget("n", "numeric", {{"isR", true}, {"value", "6 * 7"}}),
             widget("x", "float"), widget("nn", "doublenumeric"), widget("xx", "doublefloat"),
             widget("s", "slider", {{"min", 0}, {"max", 10}, {"value", "2"}}), widget("fi", "file"),
             widget("fo", "folder"), widget("co", "combobox", withChoices({})),
             widget("ra", "radio", withChoices({})), widget("se", "select", withChoices({})),
             widget("cb", "checkbox"), widget("d", "date"), widget("g", "grid"),
             widget("bu", "button", {{"label", "Press"}})}));
        QVERIFY(waitForForm());
        QCOMPARE(field("t")->text(), QStringLiteral("ABC"));
        QCOMPARE(field("n")->text(), QStringLiteral("42"));
        // Three entries show that R evaluated the vector; unevaluated code would not give this
        // count.
        QCOMPARE(w<GuiWidgetCombo>("co")->list()->count(), 3);

        // Typed, then the letters no key of the test's keyboard has.
        const QString typed = QStringLiteral("He said \"hi\" \\ C:\\dir\\ 'x' \u00FC \u65E5\u672C");
        // R filled this field with ABC, which would otherwise remain in front of the typed text.
        field("t")->clear();
        // The first 25 characters end at the x in quotes and are all ASCII, so they can be sent as
        // key presses. The rest, from the closing quote on, is inserted at the cursor, which
        // typing has left at the end.
        QTest::keyClicks(field("t"), typed.left(25));
        field("t")->insert(typed.mid(25));
        QTextEdit *area = w<GuiWidgetTextarea>("ta")->editor();
        QTest::keyClicks(area, "line 1");
        // The Return key makes a real line break, while the next line types a backslash and an n.
        // R must receive the first as code point 10 and the second as two characters, 92 and 110.
        QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClicks(area, "\\n is not a break; ");
        area->insertPlainText(QStringLiteral("\u00E9"));
        // Numbers as people write them: the grouping space must vanish, giving integer 1234, and
        // the decimal comma below must become a point, giving 3.5.
        field("n")->setText("1 234");
        field("x")->setText("3,5");
        w<GuiWidgetNumberPair>("nn")->first()->setText("1");
        w<GuiWidgetNumberPair>("nn")->second()->setText("-2");
        w<GuiWidgetNumberPair>("xx")->first()->setText("0.25");
        // An unfinished number, replaced at once by 7.5; only the latter may show up in R's value
        // for xx.
        w<GuiWidgetNumberPair>("xx")->second()->setText("1e");
        w<GuiWidgetNumberPair>("xx")->second()->setText("7.5");
        w<GuiWidgetSlider>("s")->slider()->setValue(7);
        field("fi")->setText("/tmp/a \"b\".txt");
        field("fo")->setText("C:\\Users\\\u00C5sa");
        // The choices are picked by position, but R must get the values, not the displayed texts:
        // index 1 gives b, not B. Likewise radio 2 gives c, and select items 0 and 2 give a,c.
        w<GuiWidgetCombo>("co")->list()->setCurrentIndex(1);
        w<GuiWidgetRadio>("ra")->choices().at(2)->click();
        w<GuiWidgetSelect>("se")->list()->item(0)->setSelected(true);
        w<GuiWidgetSelect>("se")->list()->item(2)->setSelected(true);
        w<GuiWidgetCheckbox>("cb")->box()->click();
        w<GuiWidgetDate>("d")->editor()->setDate(QDate(2024, 2, 29));

        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        QVERIFY2(f.errors->isEmpty(), qPrintable(f.errorTexts().join('\n')));

        // Has R spell the text out as code points. The reply is then only digits and commas, so
        // quotes, backslashes or non-ASCII letters cannot be altered on the way back and blur the
        // comparison.
        const auto points = [&](const QString &name) {
            return inR(QStringLiteral("paste(utf8ToInt(%1), collapse = ',')").arg(name));
        };
        QCOMPARE(points("t"), codePoints(typed));
        QCOMPARE(points("ta"), codePoints("line 1\n\\n is not a break; \u00E9"));
        QCOMPARE(points("fi"), codePoints("/tmp/a \"b\".txt"));
        QCOMPARE(points("fo"), codePoints("C:\\Users\\\u00C5sa"));
        // Each expected text is the R class, a space and the elements joined by commas. A number
        // pair is therefore one vector of two, and the checkbox arrives as the text TRUE, not as a
        // logical.
        const struct
        {
            const char *name;
            const char *value;
        } values[] = {{"n", "integer 1234"},      {"x", "numeric 3.5"},    {"nn", "integer 1,-2"},
                      {"xx", "numeric 0.25,7.5"}, {"s", "integer 7"},      {"co", "character b"},
                      {"ra", "character c"},      {"se", "character a,c"}, {"cb", "character TRUE"},
                      {"d", "Date 2024-02-29"}};
        // For n the inner paste gives "1234" and the outer one puts "integer" before it.
        // as.character turns the date into 2024-02-29 instead of its day number.
        for (const auto &value : values)
            QCOMPARE(inR(QStringLiteral("paste(class(%1), paste(as.character(%1), collapse = ','))")
                             .arg(value.name)),
                     QString::fromLatin1(value.value));
        // Neither the untouched grid nor the button may leave a variable in R.
        QCOMPARE(inR("exists('g') || exists('bu')"), QStringLiteral("FALSE"));
    }

    // A condition that fails until corrected; the form shown again keeps the
    // user's values and does not ask R for its initial values again.
    void conditionAndRevisit()
    {
        // The condition step loops exactly once. On the first pass looped does not exist, so again
        // is TRUE and the program returns to f; on the second it exists, the result is FALSE and
        // nextStepOnFalse leads to e.
        const QByteArray sequence = StepFiles::steps(
            "s", {StepFiles::step("s", "start", "f"),
                  StepFiles::step("f", "gui", "c", R"({"file": "f.pgui"})"),
                  StepFiles::step("c", "condition", "f",
                                  R"({"r": "{again <- !exists('looped'); looped <- TRUE; again}",
                                      "nextStepOnFalse": "e"})"),
                  StepFiles::step("e", "end")});
        // Evaluating the stamp has a side effect, the visits counter, so a second evaluation would
        // show as "visit 2".
        const QByteArray file =
            form({widget("name", "text", {{"condition", "nchar(name) > 3"}}),
                  widget("stamp", "text",
                         {{"isR", true},
                          {"value", "{visits <- if (exists('visits')) visits + 1 else 1; "
                                    "paste('visit', visits)}"}})});
        f.runner->open(f.package({{"main.pseq", sequence}, {"f.pgui", file}}));
        QVERIFY(waitForForm());
        SequenceGui *view = f.form();
        QCOMPARE(field("stamp")->text(), QStringLiteral("visit 1"));

        // Two characters fail nchar(name) > 3, so the form must stay, show its error and let the
        // user submit again.
        QTest::keyClicks(field("name"), "ab");
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view->errorLabel()->isVisible(), 30000);
        QCOMPARE(view->widget("name")->message()->text(), QStringLiteral("Incorrect value."));
        QVERIFY(view->submitButton()->isEnabled());

        // Typed after the "ab" still in the field, making "abcd", whose four characters meet the
        // condition.
        QTest::keyClicks(field("name"), "cd");
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        // The condition step sends the program back to the form.
        QTRY_VERIFY_WITH_TIMEOUT(view->isCompleted() && view->state() == SequenceGui::Ready &&
                                     f.viewer->currentPage() == view,
                                 30000);
        QCOMPARE(field("name")->text(), QStringLiteral("abcd"));
        QCOMPARE(field("stamp")->text(), QStringLiteral("visit 1"));
        QVERIFY(field("name")->isEnabled() && !view->errorLabel()->isVisible());
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        // Asks R itself, since the field could keep its old text even if the expression had run
        // again.
        QCOMPARE(inR("visits"), QStringLiteral("1"));
        QCOMPARE(inR("name"), QStringLiteral("abcd"));
    }

    // Submit while an "onChange" still runs: the check waits for it and
    // sees what it did.
    void submitDuringOnChange()
    {
        // The sleep holds R busy, and seen is assigned only after it. If the check of b ran before
        // this code had finished, exists('seen') would be FALSE and the end page would never come.
        f.open(
            form({widget("a", "text", {{"onChange", "Sys.sleep(0.5); seen <- a"}}),
                  widget("b", "text", {{"condition", "exists('seen') && identical(seen, a)"}})}));
        QVERIFY(waitForForm());
        QTest::keyClicks(field("a"), "typed");
        // Makes sure the click falls while the code is running; without the wait, submit could
        // come before R had started on it.
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isBusy(), 30000);
        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        QCOMPARE(inR("seen"), QStringLiteral("typed"));
    }

    // R sets another widget's value: that widget's own "onChange" stays put.
    void onChangeSetsAnotherWidget()
    {
        f.open(form({widget("a", "text", {{"onChange", "gui.setValue('this', 'b', 'from a')"}}),
                     widget("b", "text", {{"onChange", "b_ran <- TRUE"}})}));
        QVERIFY(waitForForm());
        // Attached before typing, so that no emission by b can be missed.
        QSignalSpy bCode(f.form()->widget("b"), &IGuiWidget::dynamicR);
        QTest::keyClicks(field("a"), "x");
        QTRY_COMPARE_WITH_TIMEOUT(field("b")->text(), QStringLiteral("from a"), 30000);
        // An empty spy only shows that nothing has been sent so far; the idle timer shows that
        // nothing is waiting to be sent later either.
        QVERIFY(!f.form()->widget("b")->findChild<QTimer *>()->isActive());
        QVERIFY(bCode.isEmpty());
        QCOMPARE(inR("exists('b_ran')"), QStringLiteral("FALSE"));
    }

    // A button's code adds a widget at the top and warns on another.
    void buttonAddsAWidget()
    {
        f.open(form(
            {widget("a", "text"),
             widget("go", "button",
                    {{"label", "Add"},
                     {"onPress", "gui.addText('this', 0, 'added', 'Added', 'x \"y\"', FALSE, 100, "
                                 "'', ''); "
                                 "gui.showWarning('this', 'a', 'Look out')"}})}));
        QVERIFY(waitForForm());
        QTest::mouseClick(f.form()->widget("go")->findChild<QPushButton *>(), Qt::LeftButton);
        // The 0 passed to gui.addText puts the new field first. The extra parentheses keep the
        // macro from splitting the braced list at its commas.
        QTRY_COMPARE_WITH_TIMEOUT(f.ids(), (QStringList{"added", "a", "go"}), 30000);
        // Waited for separately, because the warning is a second call, made after the field is
        // added.
        QTRY_VERIFY_WITH_TIMEOUT(f.form()->widget("a")->message()->isVisible(), 30000);
        QCOMPARE(f.form()->widget("a")->message()->text(), QStringLiteral("Look out"));
        QCOMPARE(field("added")->text(), QStringLiteral("x \"y\""));
        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        // A field added while the form is open must be submitted like those from the file, with
        // its quotes intact.
        QCOMPARE(inR("added"), QStringLiteral("x \"y\""));
    }

    // A visit of the user's, recorded and replayed on a new run: a value
    // whose "onChange" sets another, a button whose "onPress" adds a field
    // with code of its own, that field typed in. R sees the same calls with
    // the same values, and the replay records the same visit.
    void recordAndReplay()
    {
        // Kept in a variable because the same form is opened twice. The code of name tests
        // exists('calls') since it is the first to run and must start the list; later code simply
        // appends.
        const QByteArray file = form(
            {widget("name", "text",
                    {{"onChange", "calls <- c(if (exists('calls')) calls, paste('name', name)); "
                                  "gui.setValue('this', 'echo', toupper(name))"}}),
             widget("echo", "text"),
             widget("more", "button",
                    {{"onPress",
                      R"R(gui.addText('this', 0, 'reviewer', 'Reviewer', 'Grace', FALSE, 100, '',
                          'calls <- c(calls, paste("reviewer", reviewer))');
                          gui.disable('this', 'more'); calls <- c(calls, 'more'))R"}})});
        f.open(file);
        QVERIFY(waitForForm());
        QTest::keyClicks(field("name"), "ada");
        // Waiting for the echo before pressing the button fixes the order of the calls: name
        // first, then more.
        QTRY_COMPARE_WITH_TIMEOUT(field("echo")->text(), QStringLiteral("ADA"), 30000);
        QPushButton *more = w<GuiWidgetButton>("more")->button();
        QTest::mouseClick(more, Qt::LeftButton);
        // The button is disabled after the field is added, so both are awaited before the test
        // goes on.
        QTRY_VERIFY_WITH_TIMEOUT(f.form()->widget("reviewer") && !more->isEnabled(), 30000);
        // The disabled button gave its focus on, and the field's text is selected.
        field("reviewer")->end(false);
        QTest::keyClicks(field("reviewer"), " Hopper");
        // Polls R until the new field's own code has run; submitting earlier would leave the
        // list's last entry to chance.
        QTRY_COMPARE_WITH_TIMEOUT(inR("paste(calls, collapse = '|')"),
                                  QStringLiteral("name ada|more|reviewer Grace Hopper"), 30000);
        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        const QJsonValue recorded = f.form()->visitAnswers();
        const auto set = [](const QString &id, const QString &value) {
            return QJsonObject{{"set", id}, {"value", value}};
        };
        // The first three entries are the user's actions in the order they happened. The last
        // three are the final values in form order, with the added field on top. So reviewer
        // appears twice, while echo, which R filled, appears only among the final values.
        QCOMPARE(recorded, QJsonValue(QJsonArray{set("name", "ada"), QJsonObject{{"press", "more"}},
                                                 set("reviewer", "Grace Hopper"),
                                                 set("reviewer", "Grace Hopper"),
                                                 set("name", "ada"), set("echo", "ADA")}));

        // Done by hand, because init and cleanup run only around a whole test; cleanup later takes
        // down this second run.
        f.tearDown();
        f.setUp(m_r.get());
        f.open(file);
        QVERIFY(waitForForm());
        // Attached before the replay starts, so that the signal cannot be missed.
        QSignalSpy replayed(f.form(), &SequenceGui::replayed);
        f.form()->replay(recorded);
        QTRY_COMPARE_WITH_TIMEOUT(replayed.size(), 1, 30000);
        QCOMPARE(replayed.first().first().toString(), QString());
        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
        QCOMPARE(f.form()->visitAnswers(), recorded);
        // The same three entries, not six: the code appends to calls if it exists, so this also
        // requires the first run's variable to be gone.
        QCOMPARE(inR("paste(calls, collapse = '|')"),
                 QStringLiteral("name ada|more|reviewer Grace Hopper"));
        QCOMPARE(inR("paste(reviewer, name, echo)"), QStringLiteral("Grace Hopper ada ADA"));
    }

    // An initial value R cannot compute: R says why in the console, the
    // form is shown with what R reported, and it can be submitted.
    void captureFails()
    {
        // Attached before the form is opened, since R writes its message while the initial values
        // are computed.
        QSignalSpy console(m_r.get(), &IRSession::consoleNewLine);
        f.open(form({widget("a", "text", {{"isR", true}, {"value", "stop('no value')"}}),
                     widget("b", "text", {{"isR", true}, {"value", "'fine'"}})}));
        QVERIFY(waitForForm());
        QVERIFY(field("a")->text().isEmpty());
        bool reported = false;
        // The message may stand anywhere among the console lines, so all are searched. The text
        // alone is not enough: the signal's second argument must be true on the same line.
        for (const QList<QVariant> &line : console)
            reported =
                reported || (line.at(1).toBool() && line.at(0).toString().contains("no value"));
        QVERIFY(reported);
        QTest::mouseClick(f.form()->submitButton(), Qt::LeftButton);
        QVERIFY(waitForEndPage());
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp; its meta-object
// code, through which Qt Test finds the slots, needs to see the class.
ORVO_TEST_MAIN(TestFormFlow)
#include "tst_formflow.moc"

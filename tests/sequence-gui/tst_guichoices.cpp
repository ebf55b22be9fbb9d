/*
 * Drives single form widgets (choices, checkbox, date, file and folder, image, button, grid)
 * against a scripted R session and checks what they show and what they write for R. A test fills
 * the shared definition, passes its address to setup(), then sends "gui." commands or mouse clicks
 * and compares the control's state with assignmentCode(). Values computed by R take three steps in
 * a fixed order: valueCaptureCode() names a variable, the scripted session is given that
 * variable's text, and applyCapturedValues() puts it into the widget. The form that parents the
 * widgets is built anew for each test run, while the session and the definition live as long as
 * the test object.
 */
#include "FakeRSession.h"
#include "FormDefinition.h"
#include "GuiWidgetButton.h"
#include "GuiWidgetCheckbox.h"
#include "GuiWidgetCombo.h"
#include "GuiWidgetDate.h"
#include "GuiWidgetFileFolder.h"
#include "GuiWidgetGrid.h"
#include "GuiWidgetImage.h"
#include "GuiWidgetRadio.h"
#include "GuiWidgetSelect.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

Q_DECLARE_METATYPE(QVariantList)

namespace {
// Turns "value=text" strings into the list of maps that a definition's "choices" entry holds.
QVariantList choices(const QStringList &pairs)
{
    // The split is at the first '=': "a=b=c" would give the value "a" and the text "b=c", so a
    // text may contain '=' but a value may not.
    QVariantList list;
    for (const QString &pair : pairs)
        list << QVariantMap{{"value", pair.section('=', 0, 0)}, {"text", pair.section('=', 1)}};
    return list;
}
} // namespace

// The choice widgets and the other kinds on a scripted R.
class TestGuiChoices : public QObject
{
    Q_OBJECT

    FakeRSession m_r;
    // Widgets are set up with the address of this one object, and select() edits it after setup,
    // so it has to outlive them. Refilling it for a second widget also changes what an earlier
    // widget was set up with: finish with the earlier one first.
    WidgetDefinition m_definition;
    // Owns the widgets that make() creates with new. Widgets that a test puts on the stack are its
    // children too, but they go at the end of the test body and detach themselves before cleanup()
    // deletes the form.
    std::unique_ptr<QWidget> m_form;

    // Refills m_definition, so at most the latest widget matches it. A type other than ComboBox or
    // Radio gives a GuiWidgetSelect, and callers cast the result accordingly. The caller must not
    // delete the widget.
    IGuiWidget *make(int type, const QVariantMap &data)
    {
        m_definition = {"x", 0, type, data};
        IGuiWidget *widget = nullptr;
        switch (type) {
        case FormDefinition::ComboBox:
            widget = new GuiWidgetCombo(&m_r, m_form.get());
            break;
        case FormDefinition::Radio:
            widget = new GuiWidgetRadio(&m_r, m_form.get());
            break;
        default:
            widget = new GuiWidgetSelect(&m_r, m_form.get());
            break;
        }
        // The form is already visible by now, and Qt does not show a child added to a visible
        // parent by itself: without show() the mouse clicks would go to a hidden widget.
        widget->setup(&m_definition);
        widget->show();
        return widget;
    }
    // Each choice as "value=text", in order.
    static QStringList state(IGuiWidget *widget)
    {
        // Read from the controls themselves, not from the definition, so it reflects what commands
        // did to the list. A widget of another kind yields an empty list.
        QStringList shown;
        if (auto *combo = qobject_cast<GuiWidgetCombo *>(widget)) {
            for (int i = 0; i < combo->list()->count(); ++i)
                shown << combo->list()->itemData(i).toString() + '=' + combo->list()->itemText(i);
        } else if (auto *radio = qobject_cast<GuiWidgetRadio *>(widget)) {
            for (QRadioButton *button : radio->choices())
                shown << button->property("value").toString() + '=' + button->text();
        } else if (auto *select = qobject_cast<GuiWidgetSelect *>(widget)) {
            for (int i = 0; i < select->list()->count(); ++i)
                shown << select->list()->item(i)->data(GuiWidgetSelect::valueRole).toString() +
                             '=' + select->list()->item(i)->text();
        }
        return shown;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the widgets of another.
    void init()
    {
        m_form = std::make_unique<QWidget>();
        m_form->show();
    }
    void cleanup() { m_form.reset(); }

    // Every choice command on every choice kind: values need not be unique.
    void choiceCommands_data()
    {
        // "accepted" is what runCommand() returns and "after" the complete list of choices
        // afterwards. Rows that end with `start` expect an untouched list.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("after");
        // "b=Beta" is there twice to tell commands that change all matches from the one that stops
        // at the first.
        const QStringList start{"a=Alpha", "b=Beta", "b=Beta", "c=Gamma"};
        QTest::newRow("add") << "gui.addChoice" << QVariantList{"d", "Delta"} << true
                             << start + QStringList{"d=Delta"};
        QTest::newRow("add lists")
            << "gui.addChoices" << QVariantList{QStringList{"d", "e"}, QStringList{"D", "E"}}
            << true << start + QStringList{"d=D", "e=E"};
        QTest::newRow("add two texts")
            << "gui.addChoices" << QVariantList{"d", "D"} << true << start + QStringList{"d=D"};
        // Two values but one text: the call is refused as a whole, so not even "d=D" is added.
        QTest::newRow("lists of other lengths")
            << "gui.addChoices" << QVariantList{QStringList{"d", "e"}, QStringList{"D"}} << false
            << start;
        // Here the first argument is matched against the texts ("Beta") and the value is replaced;
        // gui.setChoiceText works the other way round and looks for the value ("b").
        QTest::newRow("value of every match")
            << "gui.setChoiceValue" << QVariantList{"Beta", "z"} << true
            << QStringList{"a=Alpha", "z=Beta", "z=Beta", "c=Gamma"};
        QTest::newRow("text of every match")
            << "gui.setChoiceText" << QVariantList{"b", "Bee"} << true
            << QStringList{"a=Alpha", "b=Bee", "b=Bee", "c=Gamma"};
        QTest::newRow("remove the first match") << "gui.removeChoice" << QVariantList{"b"} << true
                                                << QStringList{"a=Alpha", "b=Beta", "c=Gamma"};
        // A value that no choice has is still a valid command: it returns true and changes
        // nothing. False is for calls with the wrong arguments or an unknown command.
        QTest::newRow("remove nothing") << "gui.removeChoice" << QVariantList{"q"} << true << start;
        QTest::newRow("clear") << "gui.clearChoices" << QVariantList{} << true << QStringList{};
        QTest::newRow("wrong arguments")
            << "gui.setChoiceText" << QVariantList{"b"} << false << start;
        QTest::newRow("unknown") << "gui.show" << QVariantList{} << false << start;
    }
    void choiceCommands()
    {
        QFETCH(QString, command);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, accepted);
        QFETCH(QStringList, after);
        // One row must hold for all three kinds. The widgets of earlier passes stay in the form
        // until cleanup(), but are not used again once make() has refilled the definition.
        for (int type : {int(FormDefinition::ComboBox), int(FormDefinition::Radio),
                         int(FormDefinition::Select)}) {
            IGuiWidget *widget =
                make(type, {{"choices", choices({"a=Alpha", "b=Beta", "b=Beta", "c=Gamma"})}});
            QCOMPARE(widget->runCommand(command, arguments), accepted);
            QCOMPARE(state(widget), after);
        }
    }

    void combo()
    {
        auto *combo = static_cast<GuiWidgetCombo *>(
            make(FormDefinition::ComboBox,
                 {{"choices", choices({"a=Alpha", "b=Beta", "c=Gamma"})}, {"value", "b"}}));
        QCOMPARE(combo->list()->currentText(), QStringLiteral("Beta"));
        QCOMPARE(combo->assignmentCode(), QStringLiteral("x <- \"b\";"));
        // No choice has the value "q": the command is accepted, yet the selection stays on "Beta".
        QVERIFY(combo->runCommand("gui.setValue", {"q"}));
        QCOMPARE(combo->list()->currentText(), QStringLiteral("Beta"));
        // A combo box holds one value, so a list is refused.
        QVERIFY(!combo->runCommand("gui.setValue", {QStringList{"a", "b"}}));

        // Adding into an empty list is a change; choosing afterwards is not.
        auto *empty = static_cast<GuiWidgetCombo *>(
            make(FormDefinition::ComboBox, {{"onChange", "picked()"}}));
        // Created after make(), so signals sent during setup are not counted.
        QSignalSpy runs(empty, &IGuiWidget::dynamicR);
        QVERIFY(empty->runCommand("gui.addChoice", {"v", "Value"}));
        QVERIFY(empty->runCommand("gui.addChoice", {"w", "Other"}));
        // Qt makes the first item added to an empty combo box current, which is the one change:
        // "v" became current, and adding "w" left it so.
        QCOMPARE(runs.count(), 1);
        QVERIFY(empty->runCommand("gui.setValue", {"w"}));
        // Choosing by command moves the selection to "w" without another signal.
        QCOMPARE(runs.count(), 1);
        QCOMPARE(empty->list()->currentText(), QStringLiteral("Other"));
        // With no choices there is no current value, but the statement is still written, with an
        // empty string.
        QCOMPARE(make(FormDefinition::ComboBox, {})->assignmentCode(),
                 QStringLiteral("x <- \"\";"));
    }

    void radio()
    {
        auto *radio = static_cast<GuiWidgetRadio *>(
            make(FormDefinition::Radio, {{"choices", choices({"a=A", "b=B", "c=C"})},
                                         {"required", true},
                                         {"onChange", "picked()"}}));
        // Nothing is chosen yet and the field is required. A failed validate() also leaves visible
        // marks: the message and the red style checked next.
        QVERIFY(!radio->validate());
        QCOMPARE(radio->message()->text(), QStringLiteral("Please choose an option."));
        QCOMPARE(radio->buttons()->styleSheet(),
                 QStringLiteral("QRadioButton { color: #E10003; }"));
        QSignalSpy runs(radio, &IGuiWidget::dynamicR);
        QTest::mouseClick(radio->choices()[0], Qt::LeftButton);
        QTest::mouseClick(radio->choices()[2], Qt::LeftButton);
        // The second click unchecks the first button as well, but counts as one change: two clicks
        // give two signals, not three.
        QCOMPARE(runs.count(), 2);
        QVERIFY(!radio->choices()[0]->isChecked() && radio->choices()[2]->isChecked());
        // As with the combo box, an unknown value is accepted and leaves the third button checked.
        QVERIFY(radio->runCommand("gui.setValue", {"q"}));
        QVERIFY(radio->choices()[2]->isChecked());
        QVERIFY(radio->runCommand("gui.setValue", {"b"}));
        QCOMPARE(radio->assignmentCode(), QStringLiteral("x <- \"b\";"));
        // Still two: gui.setValue checks a button without running "onChange".
        QCOMPARE(runs.count(), 2);
        QVERIFY(radio->validate());
        // A validate() that succeeds takes the red style away again.
        QCOMPARE(radio->buttons()->styleSheet(), QString());
    }

    void select()
    {
        auto *select = static_cast<GuiWidgetSelect *>(make(
            FormDefinition::Select, {{"choices", choices({"a=A", "b=B", "c=C", "say \"hi\"=Q"})},
                                     {"value", "a,c"},
                                     {"required", true},
                                     {"isR", false}}));
        // The preset "a,c" is split at the comma into two selected values.
        QCOMPARE(select->assignmentCode(), QStringLiteral("x <- c(\"a\",\"c\");"));
        // The command names the quoted value first, but "b" is the second choice and the quoted
        // one the fourth, so "b" is written first. The quotes inside the value are escaped for R.
        QVERIFY(select->runCommand("gui.setValue", {QStringList{"say \"hi\"", "b"}}));
        // In the order shown.
        QCOMPARE(select->assignmentCode(), QStringLiteral("x <- c(\"b\",\"say \\\"hi\\\"\");"));
        // A plain string works like a list of one, and it replaces the selection instead of adding
        // to it.
        QVERIFY(select->runCommand("gui.setValue", {"c"}));
        QCOMPARE(select->assignmentCode(), QStringLiteral("x <- c(\"c\");"));
        // An empty list clears the selection. R reads the resulting c() as NULL, and the required
        // field no longer validates.
        QVERIFY(select->runCommand("gui.setValue", {QStringList{}}));
        QCOMPARE(select->assignmentCode(), QStringLiteral("x <- c();"));
        QVERIFY(!select->validate());
        QCOMPARE(select->message()->text(), QStringLiteral("Please choose some options."));

        // The widget sees this change because it was set up with this very object. The code
        // returned by valueCaptureCode() is not needed here; the call tells the widget to look for
        // its value in "s". The blank in "a, c" must not become part of the second value.
        m_definition.data.insert("isR", true);
        select->valueCaptureCode("s");
        m_r.setValue("s", "a, c");
        select->applyCapturedValues();
        QCOMPARE(select->assignmentCode(), QStringLiteral("x <- c(\"a\",\"c\");"));
    }

    // R gives the choices: its call comes with the capture code.
    void choicesFromR()
    {
        // No "isR" is given: expressions for the choices are enough to make isR() true.
        IGuiWidget *widget =
            make(FormDefinition::ComboBox,
                 {{"choicesValues", "levels(f)"}, {"choicesTexts", "toupper(levels(f))"}});
        QVERIFY(widget->isR());
        // The name "c" does not show up in the code, since choices come back through a
        // gui.addChoices call for the widget "x" and not through a variable. The line break before
        // each closing brace keeps a comment at the end of an expression from swallowing the
        // brace.
        QCOMPARE(widget->valueCaptureCode("c"),
                 QStringLiteral("gui.addChoices(\"this\", \"x\", {\nlevels(f)\n}, "
                                "{\ntoupper(levels(f))\n});"));
    }

    void checkbox()
    {
        // For a checkbox "value" is the label beside the box, not its state, which starts
        // unchecked.
        m_definition = {
            "ok", 0, FormDefinition::CheckBox, {{"value", "I agree"}, {"required", true}}};
        GuiWidgetCheckbox box(&m_r, m_form.get());
        box.setup(&m_definition);
        box.show();
        QCOMPARE(box.box()->text(), QStringLiteral("I agree"));
        QVERIFY(!box.validate());
        QCOMPARE(box.message()->text(), QStringLiteral("Please check this field"));
        // The state goes to R as the string "TRUE" or "FALSE", not as a logical.
        QCOMPARE(box.assignmentCode(), QStringLiteral("ok <- \"FALSE\";"));
        // "0" unchecks the box before each attempt; otherwise the second and third text would find
        // it checked already and prove nothing.
        for (const char *yes : {"TRUE", "x", "1"}) {
            QVERIFY(box.runCommand("gui.setValue", {"0"}));
            QVERIFY(box.runCommand("gui.setValue", {QString::fromLatin1(yes)}));
            QVERIFY(box.box()->isChecked());
        }
        // The loop left the box checked, so this shows that "False" counts as no whatever its
        // case.
        QVERIFY(box.runCommand("gui.setValue", {"False"}));
        QVERIFY(!box.box()->isChecked());
        QTest::mouseClick(box.box(), Qt::LeftButton);
        QCOMPARE(box.assignmentCode(), QStringLiteral("ok <- \"TRUE\";"));
        QVERIFY(!box.runCommand("gui.addChoice", {"a", "b"}));
    }

    // What the date widget writes for R and for the answers, as text: in
    // every locale day/month/year with the C locale's digits (this also runs
    // under Arabic, whose digits R reads as NA).
    void dates_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("written");
        QTest::newRow("leap day") << "29/02/2016" << QDate(2016, 2, 29) << "29/02/2016";
        // Text that is no date in day/month/year form leaves the editor at 1 January 2000, the
        // date a QDateEdit starts with. That holds for 31 February and for a real day written year
        // first.
        QTest::newRow("no such day") << "31/02/2016" << QDate(2000, 1, 1) << "01/01/2000";
        QTest::newRow("other form") << "2016-02-29" << QDate(2000, 1, 1) << "01/01/2000";
    }
    void dates()
    {
        QFETCH(QString, value);
        QFETCH(QDate, shown);
        QFETCH(QString, written);
        m_definition = {"d", 0, FormDefinition::Date, {{"value", value}}};
        GuiWidgetDate date(&m_r, m_form.get());
        date.setup(&m_definition);
        QCOMPARE(date.editor()->date(), shown);
        // The format passed to as.Date() has to match the order in which the text is written, or R
        // would read another day or NA.
        QCOMPARE(date.assignmentCode(), "d <- as.Date(\"" + written + "\", \"%d/%m/%Y\");");
        QCOMPARE(date.answer(), QJsonValue(written));
        QVERIFY(date.runCommand("gui.setValue", {"31/12/2015"}));
        QCOMPARE(date.editor()->date(), QDate(2015, 12, 31));
    }

    // R reports its dates as day/month/year with the C locale's digits.
    void dateFromR()
    {
        m_definition = {"d", 0, FormDefinition::Date, {{"value", "Sys.Date()"}, {"isR", true}}};
        GuiWidgetDate date(&m_r, m_form.get());
        date.setup(&m_definition);
        // R is asked for text, not for a Date: format() writes the day in the same day/month/year
        // form that the widget parses.
        QCOMPARE(date.valueCaptureCode("w"),
                 IRSession::variableCommand("w", "format({\nSys.Date()\n}, \"%d/%m/%Y\")"));
        m_r.setValue("w", "29/02/2016");
        date.applyCapturedValues();
        QCOMPARE(date.editor()->date(), QDate(2016, 2, 29));
    }

    // The platform's chooser, answered like a user would.
    void fileAndFolder()
    {
        QTemporaryDir dir;
        // An empty file is enough, since just its path is compared.
        QFile file(dir.filePath("data.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_definition = {"f", 0, FormDefinition::File, {{"onChange", "chosen()"}}};
        GuiWidgetFileFolder chooser(&m_r, m_form.get());
        chooser.setup(&m_definition);
        chooser.show();
        QSignalSpy runs(&chooser, &IGuiWidget::dynamicR);
        {
            // The handler must be in place before the click that opens the dialog.
            TestSupport::ModalBoxes dialogs([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose file"));
                dialog->selectFile(file.fileName());
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            });
            QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
        }
        QCOMPARE(chooser.field()->text(), file.fileName());
        // wait() counts only signals that arrive after it starts, so "onChange" has to run later,
        // from the event loop, and not within the click.
        QVERIFY(runs.wait(5000));
        {
            // Cancelling must keep the file chosen before.
            TestSupport::ModalBoxes dialogs(
                [](QWidget *modal) { QMetaObject::invokeMethod(modal, "reject"); });
            QTest::mouseClick(chooser.chooseButton(), Qt::LeftButton);
        }
        QCOMPARE(chooser.field()->text(), file.fileName());
        QCOMPARE(chooser.assignmentCode(), "f <- \"" + file.fileName() + "\";");
        chooser.disableInput();
        QVERIFY(!chooser.chooseButton()->isEnabled() && !chooser.field()->isEnabled());

        // This refills the definition that `chooser` was set up with, so `chooser` is not used
        // from here on.
        m_definition = {"g", 0, FormDefinition::Folder, {}};
        GuiWidgetFileFolder folder(&m_r, m_form.get());
        folder.setup(&m_definition);
        folder.show();
        {
            TestSupport::ModalBoxes dialogs([&](QWidget *modal) {
                auto *dialog = qobject_cast<QFileDialog *>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose folder"));
                dialog->setDirectory(dir.path());
                dialog->selectFile(dir.path());
                QMetaObject::invokeMethod(dialog, "accept");
            });
            QTest::mouseClick(folder.chooseButton(), Qt::LeftButton);
        }
        // Compared as directories, so that a difference such as a trailing slash does not matter.
        QCOMPARE(QDir(folder.field()->text()), QDir(dir.path()));
    }

    // A picture by a relative name is looked up in R's working directory;
    // one that cannot be read shows nothing.
    void image()
    {
        QTemporaryDir dir;
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(dir.filePath("plot.png")));
        QFile broken(dir.filePath("broken.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        // The first argument becomes the working directory in which "plot.png" is found.
        m_r.initProgram(dir.path(), "/program");
        m_definition = {"i", 0, FormDefinition::Image, {{"value", "plot.png"}}};
        GuiWidgetImage image(&m_r, m_form.get());
        image.setup(&m_definition);
        // The size of the saved picture, so it was found and is shown unscaled.
        QCOMPARE(image.textLabel()->pixmap(Qt::ReturnByValue).size(), QSize(30, 20));
        // The command is accepted even though the file holds no picture; the earlier picture must
        // go and not stay on display.
        QVERIFY(image.runCommand("gui.setValue", {"broken.png"}));
        QVERIFY(image.textLabel()->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(image.assignmentCode(), QString());
    }

    void buttonAndGrid()
    {
        m_definition = {"b", 0, FormDefinition::Button, {{"value", "Compute"}}};
        GuiWidgetButton button(&m_r, m_form.get());
        button.setup(&m_definition);
        button.show();
        QCOMPARE(button.button()->text(), QStringLiteral("Compute"));
        QSignalSpy presses(&button, &IGuiWidget::dynamicR);
        QTest::mouseClick(button.button(), Qt::LeftButton);
        QTest::mouseClick(button.button(), Qt::LeftButton);
        // Even without "onPress": the form's values go to R.
        QCOMPARE(presses.count(), 2);
        // The signal's first argument is the R code to run, empty without "onPress".
        QCOMPARE(presses.first().first().toString(), QString());
        QCOMPARE(button.assignmentCode(), QString());

        m_definition = {"g", 0, FormDefinition::Grid, {{"condition", "ok"}}};
        GuiWidgetGrid grid(&m_r, m_form.get());
        grid.setup(&m_definition);
        grid.show();
        // A grid has no value of its own: it refuses gui.setValue and writes no assignment. What
        // it contributes is the condition checked below.
        QVERIFY(!grid.runCommand("gui.setValue", {"1"}));
        QVERIFY(grid.validate());
        QCOMPARE(grid.assignmentCode(), QString());
        QCOMPARE(grid.conditionCaptureCode("g"), IRSession::variableCommand("g", "ok"));
        // No result for "g" was given to the scripted session, and a condition without a result
        // counts as not met.
        QVERIFY(!grid.checkCondition());
        QCOMPARE(grid.message()->text(), QStringLiteral("Incorrect values."));
    }
};

ORVO_TEST_MAIN(TestGuiChoices)
#include "tst_guichoices.moc"

/*
 * Runs the statements that form widgets write in a real R process and compares what R then holds
 * with what was put into the widget. The usual path is a definition, a widget set up with it, a
 * value set directly or by gui.setValue, assignmentCode(), and afterRunning(), which has R report
 * an expression as text. The last test also goes the other way, from an expression computed by R
 * back into a widget. One RManager is started for the whole class and shared by its tests, so a
 * test must wait until R is ready again before it reads a result.
 */
#include "FormDefinition.h"
#include "GuiCode.h"
#include "GuiWidgetFactory.h"
#include "GuiWidgetText.h"
#include "GuiWidgetTextarea.h"
#include "IGuiWidget.h"
#include "RManager.h"
#include "RProtocol.h"
#include "RValue.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

// What form widgets write into R, checked against the real R: the value a
// statement gives R is the value the user typed.
class TestGuiCode : public QObject
{
    Q_OBJECT

    std::unique_ptr<RManager> m_r;

    // Runs `statement`, then has R report `expression`.
    QString afterRunning(const QString &statement, const QString &expression)
    {
        // The result is text, so numbers are compared in the form R reports them, such as "42".
        return valueInR(*m_r, expression, statement);
    }

private slots:
    // Runs once, before the first test. The path must be set before start(). R gets up to 30
    // seconds to become ready; if it does not, this function fails and Qt Test runs none of the
    // tests.
    void initTestCase()
    {
        m_r = std::make_unique<RManager>();
        m_r->setRPath(R_EXECUTABLE);
        m_r->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_r->isReady(), 30000);
    }
    void cleanupTestCase() { m_r.reset(); }

    void textsComeBackAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "plain";
        QTest::newRow("empty") << "";
        QTest::newRow("backslashes") << "C:\\temp\\new \\\\ end\\";
        QTest::newRow("quotes") << "say \"hi\" \\\"";
        QTest::newRow("line break and tab") << "one\ntwo\tthree";
        QTest::newRow("carriage returns") << "a\r\nb\rc";
        // None of this may take effect in R: q('no') run as code would end the session the other
        // tests share.
        QTest::newRow("R syntax") << "$x {{comma}} ${y} `z` ');q('no";
        QTest::newRow("non-ASCII") << "Gr\u00F6\u00DFe \u20AC \u00E9";
        // Outside the 16-bit range, so a QString stores it as two units that must stay together.
        QTest::newRow("emoji") << "\U0001F600 ok";
        // 10 002 characters, ending in a quote and a backslash. This stays below the 32 767 that a
        // QLineEdit accepts by default, so the field itself cuts nothing off.
        QTest::newRow("10 000 characters") << QString(10000, QLatin1Char('a')) + "\"\\";
    }
    // What the text and text area widgets write, run by R.
    void textsComeBackAsTyped()
    {
        QFETCH(QString, text);
        // The id becomes the variable that R is asked for below. The type can stay 0 because the
        // widgets are constructed directly and not through the factory.
        const WidgetDefinition definition{QStringLiteral("typed"), 0, 0, {}};
        GuiWidgetText field(m_r.get(), nullptr);
        field.setup(&definition);
        field.field()->setText(text);
        QCOMPARE(afterRunning(field.assignmentCode(), "typed"), text);
        GuiWidgetTextarea area(m_r.get(), nullptr);
        area.setup(&definition);
        area.editor()->setPlainText(text);
        // (The editor keeps lines, not carriage returns: R gets what it shows.)
        if (!text.contains('\r'))
            QCOMPARE(area.editor()->toPlainText(), text);
        // Both widgets write to the same variable, so this must run after the field's result was
        // read. The expected text is the editor's own, which equals `text` except in the row with
        // carriage returns.
        QCOMPARE(afterRunning(area.assignmentCode(), "typed"), area.editor()->toPlainText());
    }

    // Ids that are R names stay as they are; any other is backquoted, and
    // none runs code.
    void names_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "x"
                               << "x";
        QTest::newRow("dots and digits") << "my.value_2"
                                         << "my.value_2";
        QTest::newRow("leading dot") << ".hidden"
                                     << ".hidden";
        // R's letters depend on the platform: backquoted, the same variable.
        QTest::newRow("non-ASCII letters") << "gr\u00F6\u00DFe"
                                           << "`gr\u00F6\u00DFe`";
        QTest::newRow("superscript") << "x\u00B2"
                                     << "`x\u00B2`";
        QTest::newRow("space") << "my value"
                               << "`my value`";
        // An R name may start with a dot, but not with a dot and a digit: ".hidden" stays bare and
        // ".2x" is quoted.
        QTest::newRow("dot digit") << ".2x"
                                   << "`.2x`";
        QTest::newRow("underscore first") << "_x"
                                          << "`_x`";
        QTest::newRow("reserved") << "if"
                                  << "`if`";
        QTest::newRow("code") << "x;file.create('pwned')"
                              << "`x;file.create('pwned')`";
        // Inside backquotes a backquote and a backslash each need a backslash before them: a`b\c
        // becomes `a\`b\\c`.
        QTest::newRow("backquote and backslash") << "a`b\\c"
                                                 << "`a\\`b\\\\c`";
    }
    void names()
    {
        QFETCH(QString, id);
        QFETCH(QString, written);
        QCOMPARE(GuiCode::name(id), written);
        QTemporaryDir work;
        // R first moves to the temporary directory, so that a file created by an id run as code
        // would land where the last check looks.
        const QString statement =
            QStringLiteral("setwd(%1); ").arg(RProtocol::rStringLiteral(work.path())) +
            GuiCode::assignment(id, "41L + 1L");
        // get() finds the variable by its plain id, so this shows that the written name means the
        // same variable. The answer 42 shows that the right-hand side was evaluated and not stored
        // as text.
        QCOMPARE(
            afterRunning(statement, QStringLiteral("get(%1)").arg(RProtocol::rStringLiteral(id))),
            QStringLiteral("42"));
        QVERIFY(!QFileInfo::exists(work.filePath("pwned")));
    }

    void typing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("decimal");
        QTest::newRow("thousands") << "1'234 567" << true << true;
        // These patterns apply to text still being typed, so a lone minus has to pass although it
        // is no number yet.
        QTest::newRow("minus") << "-" << true << true;
        QTest::newRow("comma") << "3,5" << false << true;
        QTest::newRow("point") << "-3.5" << false << true;
        // A bar or bracket must not pass as a decimal separator; just a comma or a point does, and
        // at most one of them.
        QTest::newRow("bar") << "3|5" << false << false;
        QTest::newRow("bracket") << "3[5" << false << false;
        QTest::newRow("two separators") << "3,5.1" << false << false;
        QTest::newRow("two minus") << "--1" << false << false;
        QTest::newRow("letters") << "1e5" << false << false;
    }
    void typing()
    {
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QFETCH(bool, decimal);
        // hasMatch() is also true for a match on part of the text, so the patterns must be
        // anchored: otherwise "3|5" would match by its 3 alone.
        QCOMPARE(GuiCode::pattern(GuiCode::Integer).match(text).hasMatch(), integer);
        QCOMPARE(GuiCode::pattern(GuiCode::Decimal).match(text).hasMatch(), decimal);
    }

    // A number widget writes a number literal or NA, whatever its text.
    void numbers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("inR");
        const int numeric = FormDefinition::Numeric;
        const int decimal = FormDefinition::Float;
        // The apostrophe and the blank between thousands are dropped and the L makes it an integer
        // in R: 1'234 567 becomes 1234567L.
        QTest::newRow("thousands") << numeric << QVariant("1'234 567") << "1234567L"
                                   << "1234567";
        QTest::newRow("negative") << numeric << QVariant("-12") << "-12L"
                                  << "-12";
        QTest::newRow("comma") << decimal << QVariant("3,5") << "3.5"
                               << "3.5";
        // Written as typed; the leading zero comes from R's own output.
        QTest::newRow("leading point") << decimal << QVariant(".25") << ".25"
                                       << "0.25";
        // Text that passes while typing but is no number becomes NA, in the type of the widget:
        // NA_integer_ here, NA_real_ for decimals.
        QTest::newRow("minus only") << numeric << QVariant("-") << "NA_integer_"
                                    << "NA";
        QTest::newRow("empty decimal") << decimal << QVariant("") << "NA_real_"
                                       << "NA";
        QTest::newRow("bar") << decimal << QVariant("3|5") << "NA_real_"
                             << "NA";
        QTest::newRow("code") << numeric << QVariant("1);file.create('pwned'") << "NA_integer_"
                              << "NA";
        // Not rounded or cut to 3: a fraction in an integer field is no valid number.
        QTest::newRow("decimal in an integer") << numeric << QVariant("3.5") << "NA_integer_"
                                               << "NA";
        // R's largest integer is 2147483647, so 3000000000L would not be an integer there.
        QTest::newRow("beyond R's integers") << numeric << QVariant("3000000000") << "NA_integer_"
                                             << "NA";
        // Each half is converted by itself, so one bad half leaves the other intact. R reports the
        // two elements with nothing between them: 1000 and NA read "1000NA", and 0.5 and 2 in the
        // next row "0.52".
        QTest::newRow("pair") << int(FormDefinition::DoubleNumeric)
                              << QVariant(QStringList{"1 000", "-"}) << "c(1000L, NA_integer_)"
                              << "1000NA";
        QTest::newRow("decimal pair")
            << int(FormDefinition::DoubleFloat) << QVariant(QStringList{"0,5", "2"}) << "c(0.5, 2)"
            << "0.52";
        QTest::newRow("slider") << int(FormDefinition::Slider) << QVariant("42") << "42L"
                                << "42";
    }
    void numbers()
    {
        QFETCH(int, type);
        QFETCH(QVariant, set);
        QFETCH(QString, value);
        QFETCH(QString, inR);
        const WidgetDefinition definition{QStringLiteral("n"), 0, type, {}};
        // The factory picks the class from the type. There is no parent, so the unique_ptr is the
        // owner, and being declared after the definition, the widget is destroyed before it.
        const std::unique_ptr<IGuiWidget> widget(
            GuiWidgetFactory::create(type, m_r.get(), nullptr));
        widget->setup(&definition);
        // The command is accepted in all rows, even for text that is no number; the NA appears
        // when the assignment is written.
        QVERIFY(widget->runCommand("gui.setValue", {set}));
        QCOMPARE(widget->assignmentCode(), "n <- " + value + ";");
        QCOMPARE(afterRunning(widget->assignmentCode(), "n"), inR);
    }

    // The choice kinds and the date, run by R: the values of the Part, with
    // quotes and backslashes intact (also run under Arabic: the date is no NA).
    void choicesAndDates_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QVariant>("set");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("inR");
        // The first value is a "q" \b with a real backslash. Left unescaped, R would read \b as a
        // backspace.
        const QVariantList awkward{QVariantMap{{"value", "a \"q\" \\b"}, {"text", "A"}},
                                   QVariantMap{{"value", "x"}, {"text", "X"}}};
        // The class is checked too, because the logical TRUE would print the same as the string.
        QTest::newRow("checkbox") << int(FormDefinition::CheckBox) << QVariantMap()
                                  << QVariant("TRUE") << "paste(class(n), n)"
                                  << "character TRUE";
        QTest::newRow("combobox") << int(FormDefinition::ComboBox)
                                  << QVariantMap{{"choices", awkward}} << QVariant("a \"q\" \\b")
                                  << "n"
                                  << "a \"q\" \\b";
        QTest::newRow("radio") << int(FormDefinition::Radio) << QVariantMap{{"choices", awkward}}
                               << QVariant("x") << "n"
                               << "x";
        // Set as "x" first, but returned in the order of the choices. paste() joins the values
        // with a bar so that their order and borders can be seen.
        QTest::newRow("select") << int(FormDefinition::Select) << QVariantMap{{"choices", awkward}}
                                << QVariant(QStringList{"x", "a \"q\" \\b"})
                                << "paste(n, collapse = '|')"
                                << "a \"q\" \\b|x";
        // With nothing selected R gets NULL, whose length is 0, and not a vector holding an empty
        // string.
        QTest::newRow("select nothing")
            << int(FormDefinition::Select) << QVariantMap{{"choices", awkward}}
            << QVariant(QStringList{}) << "length(n)"
            << "0";
        // Set as day/month/year and reported year first by R's format(), so a mix-up of day and
        // month would show.
        QTest::newRow("date") << int(FormDefinition::Date) << QVariantMap()
                              << QVariant("31/12/2015") << "paste(class(n), format(n))"
                              << "Date 2015-12-31";
    }
    void choicesAndDates()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, data);
        QFETCH(QVariant, set);
        QFETCH(QString, check);
        QFETCH(QString, inR);
        const WidgetDefinition definition{QStringLiteral("n"), 0, type, data};
        const std::unique_ptr<IGuiWidget> widget(
            GuiWidgetFactory::create(type, m_r.get(), nullptr));
        widget->setup(&definition);
        QVERIFY(widget->runCommand("gui.setValue", {set}));
        QCOMPARE(afterRunning(widget->assignmentCode(), check), inR);
    }

    // Expressions R computes for a widget keep their comments and
    // statements to themselves; a date comes back as the same Date (also run
    // under Arabic).
    void expressionsFromTheFormFile()
    {
        // Two statements and a trailing comment: the value is that of the last statement, and the
        // comment must not hide the code that the widget puts around the expression.
        const WidgetDefinition date{
            QStringLiteral("d"),
            0,
            FormDefinition::Date,
            {{"value", "x <- as.Date('2016-02-29'); x # leap day"}, {"isR", true}}};
        const std::unique_ptr<IGuiWidget> picker(
            GuiWidgetFactory::create(date.type, m_r.get(), nullptr));
        picker->setup(&date);
        m_r->execute(picker->valueCaptureCode("w"), "[test]");
        // execute() does not wait for R, so the event loop has to run until R is ready again;
        // before that "w" cannot be relied on.
        QVERIFY(QTest::qWaitFor([this] { return m_r->isReady(); }, 30000));
        QCOMPARE(m_r->variable("w"), QStringLiteral("29/02/2016"));
        // And back: the day R reported is the Date R gets.
        picker->applyCapturedValues();
        QCOMPARE(afterRunning(picker->assignmentCode(), "paste(class(d), format(d))"),
                 QStringLiteral("Date 2016-02-29"));

        // Both expressions end in a comment, and the second must still be read as an argument of
        // its own.
        const WidgetDefinition combo{QStringLiteral("c"),
                                     0,
                                     FormDefinition::ComboBox,
                                     {{"choicesValues", "c('a', 'b') # values"},
                                      {"choicesTexts", "toupper(c('a', 'b')) # texts"}}};
        const std::unique_ptr<IGuiWidget> list(
            GuiWidgetFactory::create(combo.type, m_r.get(), nullptr));
        list->setup(&combo);
        // Connected before execute(), so that the command cannot be missed.
        QSignalSpy commands(m_r.get(), &IRSession::newRCommand);
        m_r->execute(list->valueCaptureCode("c"), "[test]");
        QVERIFY(QTest::qWaitFor([this] { return m_r->isReady(); }, 30000));
        // Values and texts arrive together in one command, which keeps them paired.
        QCOMPARE(commands.count(), 1);
        // The signal's second argument is the command's argument list: "this", the widget's id,
        // then both R vectors as string lists. "A" and "B" show that R evaluated toupper().
        QCOMPARE(commands.first().at(1).toList(),
                 (QVariantList{"this", "c", QStringList{"a", "b"}, QStringList{"A", "B"}}));
    }
};

ORVO_TEST_MAIN(TestGuiCode)
#include "tst_guicode.moc"

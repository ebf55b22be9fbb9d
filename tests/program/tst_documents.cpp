/*
 * Feeds literal JSON to the parsers of the program documents and compares what they return, with
 * most weight on input that is broken or of the wrong type. The tests look for defaults in the
 * parsed object rather than for an error, so a bad value must show up as an empty string, an
 * invalid date, a zero or a fallback code. A slot ending in _data fills a table, and Qt Test runs
 * the slot of the same name once per row, fetching the columns by name. No state is shared between
 * the slots, so their order does not matter.
 */
#include "FormDefinition.h"
#include "JsonRead.h"
#include "Manifest.h"
#include "ReportDefinition.h"
#include "SequenceDefinition.h"
#include "TestSupport.h"

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    // The rows fail at different stages: no bytes at all, JSON cut off after a colon, valid JSON
    // whose root is an array or a string, and bytes that are not text.
    void notAnObjectReadsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("invalid") << QByteArray("{\"name\": ");
        QTest::newRow("array root") << QByteArray("[{\"name\": \"x\"}]");
        QTest::newRow("string root") << QByteArray("\"x\"");
        // The length is given because the first byte is NUL. Without it QByteArray would measure
        // the literal as a C string and come out empty, which would only repeat the first row.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4);
    }
    void notAnObjectReadsAsEmpty()
    {
        QFETCH(QByteArray, bytes);
        const Manifest manifest = Manifest::parse(bytes);
        QCOMPARE(manifest.name(), QString());
        QCOMPARE(manifest.kelVersion(), 0);
        QCOMPARE(manifest.listType(), Manifest::Sidebar);
        QVERIFY(SequenceDefinition::parse(bytes).steps.isEmpty());
        QVERIFY(FormDefinition::parse(bytes).widgets.isEmpty());
        const ReportDefinition report = ReportDefinition::parse(bytes);
        QVERIFY(report.elements.isEmpty() && report.properties.isEmpty());
        // An absent toc counts as true, so an unreadable report has it switched on although its
        // other parts are empty.
        QVERIFY(report.toc());
    }

    // The history mixes one complete entry with a bare number and an object whose version is a
    // number, so that good and bad elements are read from the same array.
    void manifestReadsEveryKey()
    {
        const Manifest manifest = Manifest::parse(R"({
            "name": "Survey", "company": "Kelgard", "kelVersion": 20000, "start": "a/main.pseq",
            "created": "2016-03-01T10:20:30", "lastChange": "2017-01-02T03:04:05.678",
            "settings": {"listType": "sidebar-history", "topLogo": "img/logo.png"},
            "history": [{"author": "Ann", "date": "2017-01-02T00:00:00", "version": "1.2",
                         "changelog": "Fixes"}, 7, {"version": 3}]})");
        QCOMPARE(manifest.name(), QStringLiteral("Survey"));
        QCOMPARE(manifest.company(), QStringLiteral("Kelgard"));
        QCOMPARE(manifest.kelVersion(), 20000);
        QCOMPARE(manifest.start(), QStringLiteral("a/main.pseq"));
        // The date strings carry no time zone and are expected as local time, which is what
        // QDateTime builds from a date and a time. The fraction is optional: .678 gives 678
        // milliseconds below.
        QCOMPARE(manifest.created(), QDateTime(QDate(2016, 3, 1), QTime(10, 20, 30)));
        QCOMPARE(manifest.lastChange(), QDateTime(QDate(2017, 1, 2), QTime(3, 4, 5, 678)));
        QCOMPARE(manifest.listType(), Manifest::SidebarHistory);
        QCOMPARE(manifest.topLogo(), QStringLiteral("img/logo.png"));
        const QList<HistoryEntry> history = manifest.history();
        // Bad elements keep their place instead of being dropped: three go in and three come out,
        // so history[1] is the 7 and history[2] the object with the numeric version.
        QCOMPARE(history.size(), 3);
        QCOMPARE(history[0].author, QStringLiteral("Ann"));
        QCOMPARE(history[0].version, QStringLiteral("1.2"));
        QCOMPARE(history[0].changelog, QStringLiteral("Fixes"));
        QCOMPARE(history[0].date, QDateTime(QDate(2017, 1, 2), QTime(0, 0)));
        // Elements that are not objects, and values of the wrong type, take defaults.
        QCOMPARE(history[1].author, QString());
        QVERIFY(!history[1].date.isValid());
        QCOMPARE(history[2].version, QString());
    }

    // Dates can fail in two ways, and both are here: "yesterday" is a string that is no date, and
    // 12 is no string at all. The settings are a string and the history is an object, so neither
    // has the container type that its keys or elements would be read from.
    void manifestWrongTypesTakeDefaults()
    {
        const Manifest manifest = Manifest::parse(R"({
            "name": 5, "company": ["x"], "created": "yesterday", "lastChange": 12,
            "start": {}, "settings": "sidebar", "history": {"author": "x"}})");
        QCOMPARE(manifest.name(), QString());
        QCOMPARE(manifest.company(), QString());
        QVERIFY(!manifest.created().isValid());
        QVERIFY(!manifest.lastChange().isValid());
        QCOMPARE(manifest.start(), QString());
        QCOMPARE(manifest.listType(), Manifest::Sidebar);
        QCOMPARE(manifest.topLogo(), QString());
        QVERIFY(manifest.history().isEmpty());
    }

    // The mode column is the enum as a number: 0 is Manifest::Sidebar, also used when the key is
    // absent, and 1 is Manifest::SidebarHistory.
    void listType_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("mode");
        QTest::newRow("no settings") << QByteArray("{}") << 0;
        QTest::newRow("no listType") << QByteArray(R"({"settings": {}})") << 0;
        QTest::newRow("sidebar") << QByteArray(R"({"settings": {"listType": "sidebar"}})") << 0;
        QTest::newRow("sidebar-history")
            << QByteArray(R"({"settings": {"listType": "sidebar-history"}})") << 1;
        QTest::newRow("history") << QByteArray(R"({"settings": {"listType": "history"}})") << 2;
        // The comparison is case-sensitive, and a string that matches neither sidebar word gives
        // 2, not the default. A value that is no string, as in the next row, does fall back to 0.
        QTest::newRow("case") << QByteArray(R"({"settings": {"listType": "Sidebar"}})") << 2;
        QTest::newRow("number") << QByteArray(R"({"settings": {"listType": 1}})") << 0;
    }
    void listType()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, mode);
        QCOMPARE(int(Manifest::parse(json).listType()), mode);
    }

    // The number and the verdict on it are checked apart. 20000 is accepted, while 20001 and -1
    // are not. Whatever is not a whole number reads as 0, and 0 is accepted, so a quoted "30000"
    // passes.
    void kelVersion_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Qt Test requires the streamed value to have exactly the column's type, hence the
        // qint64(...) around the plain numbers in the rows.
        QTest::addColumn<qint64>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("20000") << QByteArray(R"({"kelVersion": 20000})") << qint64(20000) << true;
        QTest::newRow("20001") << QByteArray(R"({"kelVersion": 20001})") << qint64(20001) << false;
        QTest::newRow("-1") << QByteArray(R"({"kelVersion": -1})") << qint64(-1) << false;
        QTest::newRow("absent") << QByteArray("{}") << qint64(0) << true;
        QTest::newRow("string") << QByteArray(R"({"kelVersion": "30000"})") << qint64(0) << true;
        QTest::newRow("fraction") << QByteArray(R"({"kelVersion": 19999.5})") << qint64(0) << true;
        // This guards against narrowing to 32 bits: 4294967301 is 2^32 + 5, so a 32-bit version
        // would be 5 and would be accepted.
        QTest::newRow("2^32 + 5") << QByteArray(R"({"kelVersion": 4294967301})")
                                  << qint64(4294967301) << false;
        // The value is whole but far outside the range of qint64, so it is treated like a fraction
        // and reads as 0 rather than as some overflowed number.
        QTest::newRow("huge") << QByteArray(R"({"kelVersion": 1e300})") << qint64(0) << true;
    }
    void kelVersion()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, version);
        QFETCH(bool, supported);
        const Manifest manifest = Manifest::parse(json);
        QCOMPARE(manifest.kelVersion(), version);
        QCOMPARE(manifest.isSupportedVersion(), supported);
    }

    // The array holds two good steps, a bare string, a second step with the id "b" and a step with
    // wrong types throughout. Each stays at its own index, which the checks below depend on.
    void sequenceSteps()
    {
        const SequenceDefinition sequence = SequenceDefinition::parse(R"({
            "start": "a",
            "steps": [
                {"id": "a", "name": "Begin", "type": "start", "nextStep": "b", "x": 1.5, "y": -2},
                {"id": "b", "type": "Gui", "data": {"file": "f.pgui", "n": 2, "list": [1, "x"]}},
                "not an object",
                {"id": "b", "name": "second b", "type": "condition",
                 "data": {"r": "x > 1", "nextStepOnFalse": "a", "extra": null}},
                {"id": 7, "type": 7, "nextStep": ["c"], "x": "1", "data": [1]}
            ]})");
        QCOMPARE(sequence.start(), QStringLiteral("a"));
        QCOMPARE(sequence.steps.size(), 5);
        const StepDefinition &a = sequence.steps[0];
        QCOMPARE(a.name, QStringLiteral("Begin"));
        QCOMPARE(a.type, qint32(StepStart));
        QCOMPARE(a.nextStep, QStringLiteral("b"));
        QCOMPARE(a.x, 1.5f);
        QCOMPARE(a.y, -2.0f);
        // Step types are case-sensitive.
        QCOMPARE(sequence.steps[1].type, qint32(StepUnknown));
        QCOMPARE(sequence.steps[1].dataText("file"), QStringLiteral("f.pgui"));
        QCOMPARE(sequence.steps[1].data.value("n"), QVariant(2.0));
        QCOMPARE(sequence.steps[1].data.value("list"), QVariant(QVariantList{1.0, "x"}));
        // The bare string becomes a step with an empty id. Its type has to be StepUnknown and not
        // zero, because code 0 belongs to "start" and a broken element would then pass for a start
        // step.
        QCOMPARE(sequence.steps[2].id, QString());
        QCOMPARE(sequence.steps[2].type, qint32(StepUnknown));
        // Duplicate ids: the first one wins.
        QCOMPARE(sequence.step("b"), &sequence.steps[1]);
        QVERIFY(!sequence.step("missing"));
        // An empty id is looked up like other ids. Elements 2 and 4 both have one, and the first
        // of them is returned, so a lookup with an empty string does not always come back null.
        QCOMPARE(sequence.step(QString()), &sequence.steps[2]);
        // Nothing is converted between types: the id 7 does not become "7", the x of "1" does not
        // become 1, and an array given as data leaves the map empty.
        const StepDefinition &last = sequence.steps[4];
        QCOMPARE(last.id, QString());
        QCOMPARE(last.nextStep, QString());
        QCOMPARE(last.x, 0.0f);
        QVERIFY(last.data.isEmpty());
        // A JSON null keeps its key and holds an invalid variant, so contains() can still tell it
        // from a key that is absent.
        QVERIFY(sequence.steps[3].data.contains("extra"));
        QVERIFY(!sequence.steps[3].data.value("extra").isValid());
    }

    // The words stand in the order of the enum, so the index of a word is its expected code:
    // "condition" at index 4 must give 4. A new enum value has to be added at the matching place
    // in this list.
    void stepTypes()
    {
        const QStringList words = {"start",     "gui",      "rscript", "report",
                                   "condition", "sequence", "end"};
        for (int code = 0; code < words.size(); ++code)
            QCOMPARE(int(SequenceDefinition::stepType(words[code])), code);
        QCOMPARE(SequenceDefinition::stepType("END"), StepUnknown);
        QCOMPARE(SequenceDefinition::stepType(QString()), StepUnknown);
    }

    // Positions are cut to a signed 16-bit number. 65541 is 65536 + 5, so 5 remains, and 32768
    // sets the top bit and turns into -32768. A fraction or a string is no whole number and gives
    // 0 before any cutting.
    void widgetPositionsKeepLow16Bits_data()
    {
        QTest::addColumn<QByteArray>("position");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("3") << 3;
        QTest::newRow("2^16 + 5") << QByteArray("65541") << 5;
        QTest::newRow("32768") << QByteArray("32768") << -32768;
        QTest::newRow("negative") << QByteArray("-4") << -4;
        QTest::newRow("fraction") << QByteArray("2.5") << 0;
        QTest::newRow("string") << QByteArray("\"4\"") << 0;
    }
    void widgetPositionsKeepLow16Bits()
    {
        QFETCH(QByteArray, position);
        QFETCH(int, expected);
        // The row's text is pasted into the JSON as it stands, so a row can supply a value of
        // another type; the string row therefore brings its own quotes.
        const FormDefinition form =
            FormDefinition::parse("{\"widgets\": [{\"position\": " + position + "}]}");
        QCOMPARE(form.widgets.size(), 1);
        QCOMPARE(int(form.widgets[0].position), expected);
        // Report elements follow the same rule as form widgets, so both are held to one table.
        const ReportDefinition report =
            ReportDefinition::parse("{\"elements\": [{\"position\": " + position + "}]}");
        QCOMPARE(int(report.elements[0].position), expected);
    }

    void formWidgets()
    {
        const FormDefinition form = FormDefinition::parse(R"({"widgets": [
            {"id": "age", "type": "numeric", "data": {"min": 0, "label": "Age"}},
            {"id": "g", "type": "grid"}, {"type": "Numeric"}, {"type": 5}, []]})");
        QCOMPARE(form.widgets.size(), 5);
        QCOMPARE(form.widgets[0].id, QStringLiteral("age"));
        QCOMPARE(form.widgets[0].type, qint32(FormDefinition::Numeric));
        QCOMPARE(form.widgets[0].data.value("label").toString(), QStringLiteral("Age"));
        QCOMPARE(form.widgets[1].type, qint32(FormDefinition::Grid));
        // A word in the wrong case, a number and an element that is an array all end up as Title.
        // Unlike steps, widgets have no separate code for an unknown type.
        for (int i = 2; i < 5; ++i)
            QCOMPARE(form.widgets[i].type, qint32(FormDefinition::Title));
        QVERIFY(form.root.contains("widgets"));

        // As with the step types, the position in the list is the expected code, from "title" at 0
        // to "grid" at 18.
        const QStringList words = {"title",    "label",  "image",         "text",        "textarea",
                                   "numeric",  "float",  "doublenumeric", "doublefloat", "slider",
                                   "file",     "folder", "combobox",      "radio",       "select",
                                   "checkbox", "button", "date",          "grid"};
        for (int code = 0; code < words.size(); ++code)
            QCOMPARE(int(FormDefinition::widgetType(words[code])), code);
    }

    // The two template options use different codes for the same word: "custom" is 1 as template
    // but 2 as templateTitle. A word that is not recognised gives 0 in both.
    void reportOptions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("templateKind");
        QTest::addColumn<int>("titleTemplate");
        QTest::addColumn<bool>("toc");
        QTest::addColumn<bool>("filenameExpr");
        QTest::newRow("defaults") << QByteArray("{}") << 0 << 0 << true << false;
        QTest::newRow("custom") << QByteArray(R"({"template": "custom", "templateTitle": "custom",
            "toc": true, "filenameExpr": true})")
                                << 1 << 2 << true << true;
        QTest::newRow("twopages") << QByteArray(R"({"templateTitle": "twopages", "toc": false})")
                                  << 0 << 1 << false << false;
        // An absent toc is true, but one that is present with a value other than a boolean is
        // false, so "yes" here and null in the last row both switch it off. The string "true"
        // likewise does not count for filenameExpr.
        QTest::newRow("company") << QByteArray(R"({"templateTitle": "company", "toc": "yes",
            "filenameExpr": "true"})")
                                 << 0 << 3 << false << false;
        QTest::newRow("case") << QByteArray(R"({"template": "Custom", "templateTitle": "Company",
            "toc": null})") << 0
                              << 0 << false << false;
    }
    void reportOptions()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, templateKind);
        QFETCH(int, titleTemplate);
        QFETCH(bool, toc);
        QFETCH(bool, filenameExpr);
        const ReportDefinition report = ReportDefinition::parse(json);
        QCOMPARE(int(report.templateKind()), templateKind);
        QCOMPARE(int(report.titleTemplate()), titleTemplate);
        QCOMPARE(report.toc(), toc);
        QCOMPARE(report.filenameIsExpression(), filenameExpr);
    }

    void reportContent()
    {
        const ReportDefinition report = ReportDefinition::parse(R"({
            "filename": "out", "properties": {"author": "Ann", "n": 1.5, "nested": {"a": [true]}},
            "title": "not an object",
            "elements": [{"type": "table", "data": {"r": "df"}}, {"type": "vspace"},
                         {"type": "chart"}]})");
        QCOMPARE(report.filename(), QStringLiteral("out"));
        QCOMPARE(report.properties.value("author").toString(), QStringLiteral("Ann"));
        QCOMPARE(report.properties.value("n"), QVariant(1.5));
        // Objects and arrays inside the properties are converted at every depth shown, giving a
        // map that holds a list.
        QCOMPARE(report.properties.value("nested").toMap().value("a"),
                 QVariant(QVariantList{true}));
        QVERIFY(report.title.isEmpty());
        QCOMPARE(report.elements.size(), 3);
        QCOMPARE(report.elements[0].type, qint32(ReportDefinition::Table));
        QCOMPARE(report.elements[1].type, qint32(ReportDefinition::VSpace));
        // "chart" is not among the element words and falls back to Title, code 0.
        QCOMPARE(report.elements[2].type, qint32(ReportDefinition::Title));
        const QStringList words = {"title",    "text",    "image", "table",
                                   "equation", "newpage", "vspace"};
        for (int code = 0; code < words.size(); ++code)
            QCOMPARE(int(ReportDefinition::elementType(words[code])), code);
    }

    // The fallback is -7 so that it cannot be confused with a 0 that was really read or with one
    // left by a failed conversion.
    void integerRule_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole") << QByteArray("42") << qint64(42);
        // What counts is the value and not its spelling: 42.0 and 1e3 are whole numbers and are
        // accepted, while 4.2 is not rounded but refused.
        QTest::newRow("whole as float") << QByteArray("42.0") << qint64(42);
        QTest::newRow("exponent") << QByteArray("1e3") << qint64(1000);
        QTest::newRow("fraction") << QByteArray("4.2") << qint64(-7);
        QTest::newRow("bool") << QByteArray("true") << qint64(-7);
        QTest::newRow("null") << QByteArray("null") << qint64(-7);
        // 1e19 is whole, yet above the largest qint64 of about 9.22e18, so the fallback is
        // returned instead of an overflowed number.
        QTest::newRow("beyond 64 bits") << QByteArray("1e19") << qint64(-7);
    }
    void integerRule()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        const QJsonObject object = JsonRead::document("{\"k\": " + value + "}");
        QCOMPARE(JsonRead::integer(object, "k", -7), expected);
    }
};

ORVO_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"

/*
 * Checks a program package without running it and returns a list of problems, each with a
 * severity, a file and, where known, a line. The step files are checked one by one according to
 * their suffix, and the sequences parsed on the way are kept. A walk over these then finds steps
 * that are not reached or that lead round in a circle, and the other files are compared with the
 * names that steps and scripts mention. R code is not judged here: it is collected for the caller,
 * if the caller passes a list for it. The manifest must be read first and the walk must come after
 * all step files, because each fills members that later checks read. At the end, the list can be
 * turned into plain text or JSON.
 */
#include "ProgramCheck.h"

#include "FormDefinition.h"
#include "JsonLines.h"
#include "JsonRead.h"
#include "Manifest.h"
#include "ProgramContents.h"
#include "ProgramPackage.h"
#include "ReportDefinition.h"
#include "SequenceDefinition.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {
const QString manifestName = QStringLiteral("manifest.json");
// Beyond so many files that nothing mentions, one line names the first few.
constexpr int unmentionedListed = 5;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Where a step stands in the walk: whether some way on from it shows a step
// (or the end page), and whether some way leads to the end of its sequence,
// where the sequence that called it goes on.
struct Flow
{
    bool view = false;
    bool end = false;

    bool operator!=(const Flow &other) const { return view != other.view || end != other.end; }
};

class Checker
{
public:
    Checker(const ProgramContents &contents, QVector<CheckRCode> *rCode)
        : m_contents(contents)
        , m_rCode(rCode)
    {
        // Read once: the walk and the file mentions both look into them.
        for (const QString &script : contents.rScripts())
            m_scriptTexts.append(contents.payloadText(script));
    }

    QVector<CheckProblem> run()
    {
        // The manifest comes first because it sets m_start, but the walk has to wait until the
        // loop below has filled m_sequences. Without a usable start the walk is left out: it would
        // begin nowhere and report sequences as not run although the real fault lies in the
        // manifest.
        const bool startKnown = checkManifest();
        for (const auto &[name, bytes] : m_contents.stepFiles) {
            if (name.endsWith(QLatin1String(".pseq")))
                checkSequence(name, bytes);
            else if (name.endsWith(QLatin1String(".pgui")))
                checkForm(name, bytes);
            else if (name.endsWith(QLatin1String(".prep")))
                checkReport(name, bytes);
        }
        if (startKnown)
            checkFlow();
        checkPayload();
        // A script that a step runs surely runs; another one perhaps
        // (sourced by R code), perhaps not at all.
        for (const QString &script : m_contents.rScripts())
            addRCode(m_runScripts.contains(script) ? CheckProblem::Error : CheckProblem::Warning,
                     script, 0, QString(), m_contents.payloadFile(script), true);
        return m_problems;
    }

private:
    void add(CheckProblem::Severity severity, const QString &file, const QString &message,
             int line = 0)
    {
        m_problems.append({severity, file, line, message});
    }
    void error(const QString &file, const QString &message, int line = 0)
    {
        add(CheckProblem::Error, file, message, line);
    }
    void warning(const QString &file, const QString &message, int line = 0)
    {
        add(CheckProblem::Warning, file, message, line);
    }

    void addRCode(CheckProblem::Severity severity, const QString &file, int line,
                  const QString &what, const QString &text, bool script = false)
    {
        // A blank R field in a step file holds nothing to check and is dropped here, so callers
        // need not test for it. A whole script is passed on even when it is empty. With a null
        // m_rCode nothing is collected.
        if (m_rCode && (script || !text.trimmed().isEmpty()))
            m_rCode->append({severity, file, line, what, text, script});
    }

    // False when the JSON cannot be read; the problem is reported at its line.
    bool readable(const QString &file, const QByteArray &bytes)
    {
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
        if (parse.error != QJsonParseError::NoError) {
            const int line = bytes.left(parse.offset).count('\n') + 1;
            error(file, QStringLiteral("not valid JSON: %1").arg(parse.errorString()), line);
            return false;
        }
        // A file holding only an array, such as [1], is valid JSON but has no named fields to
        // read.
        if (!document.isObject()) {
            error(file, QStringLiteral("not a JSON object"), 1);
            return false;
        }
        return true;
    }

    // " (the package has ...)" when an entry differs from `name` in letter
    // case only: found on Windows, missing everywhere else.
    QString caseHint(const QString &name) const
    {
        // Gives an empty text when no entry fits, so that callers can append the result to their
        // message in either case. For "Form.pgui" and an entry "form.pgui" the hint names the
        // entry.
        for (const QString &entry : m_contents.entryNames) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return QStringLiteral(" (the package has %1; names differ in letter case)")
                    .arg(quoted(entry));
        }
        return QString();
    }

    // Returns true only when the walk has a place to begin: the manifest can be read, it names a
    // .pseq file of the package, and that sequence has a start step that exists.
    bool checkManifest()
    {
        const auto found = m_contents.stepFiles.find(manifestName);
        if (found == m_contents.stepFiles.end()) {
            error(QString(), QStringLiteral("no manifest.json at the top of the package: ORVO "
                                            "does not take it for a program"));
            return false;
        }
        if (!readable(manifestName, found->second))
            return false;
        const Manifest manifest = Manifest::parse(found->second);
        // An unsupported version is reported but does not end the check, so the other problems of
        // the package are listed in the same run. The same holds for a missing logo.
        if (!manifest.isSupportedVersion())
            error(manifestName,
                  QStringLiteral("format version %1 (\"kelVersion\") is not one this ORVO runs; "
                                 "the newest is %2")
                      .arg(manifest.kelVersion())
                      .arg(Manifest::newestKelVersion));
        const QString logo = manifest.topLogo();
        if (!logo.isEmpty() && !m_contents.hasEntry(logo))
            warning(manifestName, QStringLiteral("the top logo %1 is not in the package%2")
                                      .arg(quoted(logo), caseHint(logo)));
        m_start = manifest.start();
        if (m_start.isEmpty()) {
            error(manifestName, QStringLiteral("no starting sequence (\"start\")"));
            return false;
        }
        const auto start = m_contents.stepFiles.find(m_start);
        if (start == m_contents.stepFiles.end() || !m_start.endsWith(QLatin1String(".pseq"))) {
            error(manifestName, QStringLiteral("the starting sequence %1 is not in the package%2")
                                    .arg(quoted(m_start), caseHint(m_start)));
            return false;
        }
        // Parsed here on its own, because m_sequences is still empty while the manifest is
        // checked.
        const SequenceDefinition sequence = SequenceDefinition::parse(start->second);
        if (sequence.start().isEmpty()) {
            error(m_start, QStringLiteral("no start step (\"start\")"));
            return false;
        }
        if (!sequence.step(sequence.start())) {
            error(m_start,
                  QStringLiteral("the start step %1 does not exist").arg(quoted(sequence.start())));
            return false;
        }
        return true;
    }

    // The step file a step names in "file", which must be in the package.
    void checkStepFile(const QString &sequence, const StepDefinition &step, const char *kind,
                       const char *suffix)
    {
        const QString file = step.dataText(QStringLiteral("file"));
        const QString where = QStringLiteral("step %1: ").arg(quoted(step.id));
        // The suffix has to fit the kind of step as well, so a form step cannot name a report
        // file.
        if (file.isEmpty())
            error(sequence, where + QStringLiteral("no %1 file (\"file\")").arg(kind));
        else if (!file.endsWith(QLatin1String(suffix)) || !m_contents.stepFiles.count(file))
            error(sequence, where + QStringLiteral("the %1 file %2 is not in the package%3")
                                        .arg(kind, quoted(file), caseHint(file)));
    }

    void checkSequence(const QString &name, const QByteArray &bytes)
    {
        if (!readable(name, bytes))
            return;
        // Kept for checkFlow under its file name. Entries of a std::map stay where they are when
        // others are added, so this reference and the step pointers from findStep remain valid. A
        // file that is not readable JSON has returned above and is therefore missing from the walk
        // too.
        const SequenceDefinition &sequence =
            m_sequences.emplace(name, SequenceDefinition::parse(bytes)).first->second;
        const JsonLines lines(bytes);
        QSet<QString> ids;
        for (const StepDefinition &step : sequence.steps) {
            const QString where = QStringLiteral("step %1: ").arg(quoted(step.id));
            // The position is taken from the step's address, which works because `step` refers to
            // the element inside the vector and is no copy. The second step gets "steps/1/". An id
            // would not do for this, since ids can be missing or occur twice.
            const QString path =
                QStringLiteral("steps/%1/").arg(int(&step - sequence.steps.constData()));
            // Reported at each repetition: three steps with one id give two errors.
            if (ids.contains(step.id))
                error(name, QStringLiteral("two steps have the id %1; only the first is ever used")
                                .arg(quoted(step.id)));
            ids.insert(step.id);
            if (step.type == StepUnknown) {
                const QString type = stepTypeText(sequence, step);
                error(name, where + (type.isEmpty()
                                         ? QStringLiteral("no type (\"type\")")
                                         : QStringLiteral("unknown type %1").arg(quoted(type))));
            }
            // An empty "nextStep" is allowed; settle() takes it as the end of the sequence. Only a
            // name that leads to no step is an error.
            if (!step.nextStep.isEmpty() && !sequence.step(step.nextStep))
                error(name,
                      where + QStringLiteral("\"nextStep\" names no step of this sequence: %1")
                                  .arg(quoted(step.nextStep)));
            switch (step.type) {
            case StepGui:
                checkStepFile(name, step, "form", ".pgui");
                break;
            case StepReport:
                checkStepFile(name, step, "report", ".prep");
                break;
            case StepSequence:
                checkStepFile(name, step, "sequence", ".pseq");
                break;
            case StepScript: {
                // A step file does not count as an R script even if it is in the package. Only a
                // script that passes both tests goes into m_runScripts, which later decides
                // whether problems in its R code are errors or warnings.
                const QString script = step.dataText(QStringLiteral("file"));
                if (script.isEmpty())
                    error(name, where + QStringLiteral("no R script (\"file\")"));
                else if (!m_contents.hasEntry(script) || ProgramPackage::isStepFile(script))
                    error(name, where + QStringLiteral("the R script %1 is not in the package%2")
                                            .arg(quoted(script), caseHint(script)));
                else
                    m_runScripts.insert(script);
                break;
            }
            case StepCondition: {
                // An empty "nextStepOnFalse" is allowed just like an empty "nextStep": the
                // sequence then ends on that branch.
                const QString onFalse = step.dataText(QStringLiteral("nextStepOnFalse"));
                if (!onFalse.isEmpty() && !sequence.step(onFalse))
                    error(name,
                          where + QStringLiteral(
                                      "\"nextStepOnFalse\" names no step of this sequence: %1")
                                      .arg(quoted(onFalse)));
                addRCode(CheckProblem::Error, name, lines.line(path + QStringLiteral("data/r")),
                         where + QStringLiteral("\"r\""), step.dataText(QStringLiteral("r")));
                break;
            }
            default:
                break;
            }
        }
    }

    // The type text a step was read from ("" when it has none).
    static QString stepTypeText(const SequenceDefinition &sequence, const StepDefinition &step)
    {
        // The parsed step holds only StepUnknown, not the word that was written, so the word is
        // fetched from the raw JSON at the same position. This needs sequence.steps to match the
        // "steps" array entry by entry; if parsing ever skipped an entry, the wrong type would be
        // shown. The step must also be an element of sequence.steps, not a copy.
        const int index = int(&step - sequence.steps.constData());
        return JsonRead::text(
            sequence.root.value(QStringLiteral("steps")).toArray().at(index).toObject(),
            QStringLiteral("type"));
    }

    // Element types of forms and reports: an unknown word shows as a title.
    void checkTypes(const QString &file, const QJsonObject &root, const char *array,
                    const char *thing, const std::function<bool(const QString &)> &known,
                    const std::function<QString(const QJsonObject &, int)> &label)
    {
        const QJsonArray items = root.value(QLatin1String(array)).toArray();
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            const QString where = QStringLiteral("%1 %2: ").arg(thing, label(item, i));
            // A type that is not a string, such as a number, counts as missing and gives a
            // warning, while an unknown word is an error.
            if (!item.value(QStringLiteral("type")).isString())
                warning(file, where + QStringLiteral("no type; it shows as a title"));
            else if (!known(item.value(QStringLiteral("type")).toString()))
                error(file,
                      where + QStringLiteral("unknown type %1")
                                  .arg(quoted(item.value(QStringLiteral("type")).toString())));
        }
    }

    void checkForm(const QString &name, const QByteArray &bytes)
    {
        if (!readable(name, bytes))
            return;
        const FormDefinition form = FormDefinition::parse(bytes);
        checkTypes(
            name, form.root, "widgets", "widget",
            [](const QString &type) {
                // widgetType answers Title for a word it does not know, so Title alone proves
                // nothing. For "slidr" it gives Title, but the word is not "title", and the type
                // is reported as unknown.
                return FormDefinition::widgetType(type) != FormDefinition::Title ||
                       type == QLatin1String("title");
            },
            [](const QJsonObject &item, int index) {
                return widgetLabel(JsonRead::text(item, QStringLiteral("id")), index);
            });
        const JsonLines lines(bytes);
        // Goes by index, because checkWidget finds its line numbers through the widget's position
        // in the "widgets" array.
        for (int i = 0; i < form.widgets.size(); ++i)
            checkWidget(name, lines, i, form.widgets.at(i));
        QSet<QString> ids;
        // Ids already reported, so that three widgets with the same id give one error and not two.
        // Widgets without an id are skipped, as they do not clash with each other.
        QSet<QString> reported;
        for (const WidgetDefinition &widget : form.widgets) {
            if (widget.id.isEmpty())
                continue;
            if (ids.contains(widget.id) && !reported.contains(widget.id)) {
                error(name, QStringLiteral("two widgets have the id %1; R gets one value for both")
                                .arg(quoted(widget.id)));
                reported.insert(widget.id);
            }
            ids.insert(widget.id);
        }
    }

    // A widget without an id is named by its position counted from 1, so index 0 becomes 1. Ids
    // stand in quotes, which keeps an id "1" apart from the first widget.
    static QString widgetLabel(const QString &id, int index)
    {
        return id.isEmpty() ? QString::number(index + 1) : quoted(id);
    }

    // A bound of a number widget, compared as the widget compares it: a
    // text that is no number counts as 0.
    static double bound(const QVariant &value, bool integer)
    {
        // A whole-number widget takes a stored 3.0 as 3 but 2.5 as 0. Values of other types go
        // through their text: for such a widget "7" gives 7, while "2.5" and "abc" cannot be read
        // as whole numbers and give 0.
        if (value.userType() == QMetaType::Double)
            return integer && std::trunc(value.toDouble()) != value.toDouble() ? 0
                                                                               : value.toDouble();
        bool ok = false;
        const double number =
            integer ? double(value.toString().toLongLong(&ok)) : value.toString().toDouble(&ok);
        return ok ? number : 0;
    }

    void checkWidget(const QString &file, const JsonLines &lines, int index,
                     const WidgetDefinition &widget)
    {
        using Type = FormDefinition::WidgetType;
        // First the R code is handed on with a severity that depends on when it runs, then the
        // bounds are compared, and last the initial value is checked. The initial value has to
        // come last, because its check returns early when there is nothing fixed to compare.
        const auto type = Type(widget.type);
        const QString path = QStringLiteral("widgets/%1").arg(index);
        const QString where = QStringLiteral("widget %1: ").arg(widgetLabel(widget.id, index));
        const QVariantMap &data = widget.data;
        // A missing key reads as an empty text here and as false in `flag`, so the checks below
        // need no test for presence.
        const auto text = [&](const char *key) {
            return data.value(QLatin1String(key)).toString();
        };
        const auto flag = [&](const char *key) { return data.value(QLatin1String(key)).toBool(); };
        const auto line = [&](const char *key) {
            return lines.line(path + QStringLiteral("/data/") + QLatin1String(key));
        };
        const auto code = [&](CheckProblem::Severity severity, const char *key) {
            addRCode(severity, file, line(key), where + quoted(QLatin1String(key)), text(key));
        };

        // A grid is in neither of the first two groups: it may go without an id and its "onChange"
        // is not collected, but unlike a title, label, image or button it has a "condition" that
        // is.
        const bool shows = type == Type::Title || type == Type::Label || type == Type::Image;
        const bool holdsValue = !shows && type != Type::Button && type != Type::Grid;
        const bool choices = type == Type::ComboBox || type == Type::Radio || type == Type::Select;
        if (widget.id.isEmpty() && holdsValue)
            error(file, where + QStringLiteral("no id (\"id\"): R does not get its value"),
                  lines.line(path));

        // R code that runs whenever the form shows or is submitted, and
        // code that runs only when the user changes or presses something.
        if (flag("isR"))
            code(CheckProblem::Error, "value");
        // The second value exists only for the two double kinds; on other widgets a set "isR2" is
        // ignored.
        if ((type == Type::DoubleNumeric || type == Type::DoubleFloat) && flag("isR2"))
            code(CheckProblem::Error, "value2");
        // Choices come from R only when both fields are filled. With just one of them, neither is
        // collected as R code and the fixed choices alone count.
        const bool rChoices =
            choices && !text("choicesValues").isEmpty() && !text("choicesTexts").isEmpty();
        if (rChoices) {
            code(CheckProblem::Error, "choicesValues");
            code(CheckProblem::Error, "choicesTexts");
        }
        if (!shows && type != Type::Button)
            code(CheckProblem::Error, "condition");
        if (holdsValue)
            code(CheckProblem::Warning, "onChange");
        if (type == Type::Button)
            code(CheckProblem::Warning, "onPress");

        // These kinds take whole numbers, which changes how bound() reads a fraction such as 2.5.
        const bool integer =
            type == Type::Numeric || type == Type::DoubleNumeric || type == Type::Slider;
        // An empty bound means no limit on that side, so both must be given before they can
        // contradict each other. With a minimum of "10" and a maximum of "5", a numeric widget
        // gets an error and a slider a warning; equal bounds pass.
        if ((integer || type == Type::Float || type == Type::DoubleFloat) &&
            !text("min").isEmpty() && !text("max").isEmpty()) {
            const double minimum = bound(data.value(QStringLiteral("min")), integer);
            const double maximum = bound(data.value(QStringLiteral("max")), integer);
            const QString message =
                where + QStringLiteral("the minimum %1 lies above the maximum %2")
                            .arg(text("min"), text("max"));
            if (minimum > maximum && type == Type::Slider)
                warning(file, message + QStringLiteral(": the slider keeps one value"),
                        line("min"));
            else if (minimum > maximum)
                error(file, message + QStringLiteral(": no number is accepted"), line("min"));
        }

        // A value that R computes is not known here, and an empty one means that nothing is
        // preset. In both cases neither the choices nor the date can be compared.
        if (flag("isR") || text("value").isEmpty())
            return;
        if (choices) {
            QSet<QString> values;
            for (const QVariant &choice : data.value(QStringLiteral("choices")).toList())
                values.insert(choice.toMap().value(QStringLiteral("value")).toString());
            // A select's value names its choices separated by commas.
            const QStringList chosen =
                type == Type::Select ? text("value").split(QLatin1Char(','), Qt::SkipEmptyParts)
                                     : QStringList{text("value")};
            for (const QString &value : chosen) {
                if (values.contains(value))
                    continue;
                // The loop stops after the first value that does not fit. With the choices a and
                // b, the value "a,x,y" gives one warning, which names x.
                warning(file,
                        where + QStringLiteral("the value %1 is none of the choices%2")
                                    .arg(quoted(value),
                                         rChoices ? QStringLiteral(" (it is chosen before R adds "
                                                                   "the choices from R)")
                                                  : QString()),
                        line("value"));
                break;
            }
        }
        if (type == Type::Date &&
            !QDate::fromString(text("value"), QStringLiteral("dd/MM/yyyy")).isValid()) {
            // A second reading only serves a better message. "2024-03-05" fails as dd/MM/yyyy but
            // is a valid ISO date, so the warning can show the right spelling, "05/03/2024". Any
            // other text is just called no date of that form.
            const QDate iso = QDate::fromString(text("value"), Qt::ISODate);
            warning(file,
                    where +
                        (iso.isValid()
                             ? QStringLiteral("the date %1 is written year first; form files "
                                              "write dates dd/MM/yyyy (%2)")
                                   .arg(quoted(text("value")),
                                        quoted(iso.toString(QStringLiteral("dd/MM/yyyy"))))
                             : QStringLiteral("%1 is no date written dd/MM/yyyy")
                                   .arg(quoted(text("value")))) +
                        QStringLiteral(", so the form shows 01/01/2000"),
                    line("value"));
        }
    }

    void checkReport(const QString &name, const QByteArray &bytes)
    {
        if (!readable(name, bytes))
            return;
        const ReportDefinition report = ReportDefinition::parse(bytes);
        checkTypes(
            name, report.root, "elements", "element",
            [](const QString &type) {
                // As with widgets, Title is also the answer for an unknown word, so the word
                // itself has to be "title".
                return ReportDefinition::elementType(type) != ReportDefinition::Title ||
                       type == QLatin1String("title");
            },
            [](const QJsonObject &, int index) { return QString::number(index + 1); });

        const JsonLines lines(bytes);
        const auto flag = [](const QVariantMap &map, const QString &key) {
            return map.value(key).toBool();
        };
        // An R field: `key` of `map`, which stands at `path` in the file.
        const auto code = [&](const QString &where, const QVariantMap &map, const QString &path,
                              const QString &key) {
            // The path is built from the place of the map and the key: "elements/0/data" and
            // "title" give "elements/0/data/title". The caller must pass the path that belongs to
            // the map, or the R code is listed at a wrong line.
            addRCode(CheckProblem::Error, name, lines.line(path + QLatin1Char('/') + key),
                     where + quoted(key), map.value(key).toString());
        };
        // R code in the properties is collected for the standard template only; with another
        // template these fields are passed over, whatever their flags say.
        if (report.templateKind() == ReportDefinition::StandardTemplate) {
            const QVariantMap &p = report.properties;
            const QString where = QStringLiteral("properties: ");
            const QString path = QStringLiteral("properties");
            if (flag(p, QStringLiteral("titleR")))
                code(where, p, path, QStringLiteral("title"));
            if (flag(p, QStringLiteral("authorR")))
                code(where, p, path, QStringLiteral("author"));
            // Here a word and not a true/false flag marks the R code, and it is compared exactly:
            // lower-case "r" for the date, but upper-case "R" for the "textType" of a text element
            // further down.
            if (p.value(QStringLiteral("dateType")).toString() == QLatin1String("r"))
                code(where, p, path, QStringLiteral("date"));
        }
        if (report.titleTemplate() == ReportDefinition::TwoPagesTitle) {
            const QStringList fields{"text1", "text2", "text3",  "text4", "text5",
                                     "text6", "text7", "image1", "image2"};
            // The flag of each field is its name with an R added: "text1" holds R code when
            // "text1R" is true.
            for (const QString &field : fields) {
                if (flag(report.title, field + QLatin1Char('R')))
                    code(QStringLiteral("title page: "), report.title, QStringLiteral("title"),
                         field);
            }
        }
        // The field of an element kind that may hold R code, and the flag
        // that says it does (none: it always does).
        static const struct
        {
            qint32 type;
            const char *key;
            const char *flag;
        } rFields[] = {{ReportDefinition::Image, "imagePath", "imagePathR"},
                       {ReportDefinition::Table, "tableVariable", nullptr},
                       {ReportDefinition::Equation, "equation", "equationR"},
                       {ReportDefinition::Title, "title", "titleR"}};
        for (int i = 0; i < report.elements.size(); ++i) {
            const ReportElement &element = report.elements.at(i);
            const QVariantMap &d = element.data;
            const QString path = QStringLiteral("elements/%1").arg(i);
            const QString data = path + QStringLiteral("/data");
            const QString where = QStringLiteral("element %1: ").arg(i + 1);
            if (element.type == ReportDefinition::Title)
                checkTitleStyle(name, report, i, lines.line(path));
            // Text elements are not in rFields because their mark is a word, while the table
            // expects a true/false flag.
            if (element.type == ReportDefinition::Text &&
                d.value(QStringLiteral("textType")).toString() == QLatin1String("R"))
                code(where, d, data, QStringLiteral("text"));
            for (const auto &field : rFields) {
                // A null flag must be tested before it is turned into a string. Empty fields need
                // no test, since addRCode drops them.
                if (field.type == element.type &&
                    (!field.flag || flag(d, QLatin1String(field.flag))))
                    code(where, d, data, QLatin1String(field.key));
            }
        }
        const QString formats = report.formats().problem;
        if (!formats.isEmpty())
            error(name, formats, lines.line(QStringLiteral("formats")));
        if (report.filenameIsExpression())
            addRCode(CheckProblem::Error, name, lines.line(QStringLiteral("filename")),
                     QStringLiteral("\"filename\""), report.filename());
    }

    // A title element's "titleStyle" names the LaTeX command it becomes;
    // without one, the title comes out as text in braces. An element of no
    // type is reported as such.
    void checkTitleStyle(const QString &file, const ReportDefinition &report, int index, int line)
    {
        const QVariantMap &data = report.elements.at(index).data;
        // The parsed type is Title for unknown words too, so the word in the raw JSON decides.
        // Otherwise an element that checkTypes has already reported would get a second, misleading
        // message. The index must mean the same element in report.elements and in the raw array.
        const QJsonObject item =
            report.root.value(QStringLiteral("elements")).toArray().at(index).toObject();
        if (JsonRead::text(item, QStringLiteral("type")) == QLatin1String("title") &&
            data.value(QStringLiteral("titleStyle")).toString().isEmpty())
            warning(file,
                    QStringLiteral("element %1: no \"titleStyle\" (\"section\", \"subsection\", "
                                   "...): the PDF shows the title as text in braces, {%2}")
                        .arg(QString::number(index + 1),
                             data.value(QStringLiteral("title")).toString()),
                    line);
    }

    // The steps R code picks by name, with orvo.step("file", "step").
    QVector<QPair<QString, QString>> namedSteps() const
    {
        // Both arguments have to be quoted literals for a call to match. In a script,
        // orvo.step('ask.pseq', 'first') gives the pair ask.pseq and first; a call that passes a
        // variable gives nothing.
        static const QRegularExpression call(
            QStringLiteral(R"re(orvo\.step\(\s*["']([^"']*)["']\s*,\s*["']([^"']*)["']\s*\))re"));
        QVector<QPair<QString, QString>> steps;
        const auto collect = [&](const QString &text) {
            auto it = call.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                steps.append({match.captured(1), match.captured(2)});
            }
        };
        for (const QString &text : m_scriptTexts)
            collect(text);
        for (const auto &[name, bytes] : m_contents.stepFiles)
            collect(QString::fromUtf8(bytes));
        return steps;
    }

    const StepDefinition *findStep(const QString &file, const QString &id) const
    {
        // An unknown file, an empty id and an unknown id all give null, so the walk can treat
        // every way that leads nowhere alike. The pointer refers into m_sequences.
        const auto found = m_sequences.find(file);
        return found == m_sequences.end() || id.isEmpty() ? nullptr : found->second.step(id);
    }

    // One text for a step across all files. The newline between the parts keeps the file "a" with
    // the id "bc" apart from the file "ab" with the id "c".
    static QString key(const QString &file, const QString &id)
    {
        return file + QLatin1Char('\n') + id;
    }

    // Walks the steps as the runner does and reports the steps it can never
    // come to, and those from which it can never come to a step to show.
    void checkFlow()
    {
        // `entered` holds sequence files, `reached` the keys of single steps, and `pending` the
        // steps still to be looked at. Steps are taken from the end of `pending`; the order does
        // not matter, as only the set of reached steps is used afterwards.
        QSet<QString> entered;
        QSet<QString> reached;
        QVector<QPair<QString, QString>> pending;
        const auto enter = [&](const QString &file) {
            const auto found = m_sequences.find(file);
            if (found == m_sequences.end() || entered.contains(file))
                return;
            entered.insert(file);
            const QString start = found->second.start();
            // The start step is marked as reached, and the walk goes on with its "nextStep"
            // without looking at its type. entry() in settle() begins in the same way, and the two
            // have to agree.
            if (const StepDefinition *step = findStep(file, start)) {
                reached.insert(key(file, start));
                pending.append({file, step->nextStep});
            }
        };
        enter(m_start);
        for (const auto &named : namedSteps()) {
            entered.insert(named.first);
            pending.append(named);
        }
        while (!pending.isEmpty()) {
            const auto [file, id] = pending.takeLast();
            const StepDefinition *step = findStep(file, id);
            // Each step is followed only once, which ends the walk when steps lead back to earlier
            // ones. Names that lead to no step are dropped quietly, as checkSequence reports them.
            if (!step || reached.contains(key(file, id)))
                continue;
            reached.insert(key(file, id));
            // The outcome of a condition is not known without running R, so both branches are
            // followed: this one here and "nextStep" below. After a sequence step, "nextStep" is
            // followed too, without asking whether the called sequence ever ends.
            if (step->type == StepCondition)
                pending.append({file, step->dataText(QStringLiteral("nextStepOnFalse"))});
            else if (step->type == StepSequence)
                enter(step->dataText(QStringLiteral("file")));
            // The program is over at an end step, so a "nextStep" written there leads nowhere.
            if (step->type != StepEnd)
                pending.append({file, step->nextStep});
        }

        const QHash<QString, Flow> flows = settle();
        for (const auto &[file, sequence] : m_sequences) {
            // One warning stands for the whole file; otherwise each of its steps would be listed
            // as not reached.
            if (!entered.contains(file)) {
                warning(file, QStringLiteral("no step runs this sequence"));
                continue;
            }
            QStringList unreached;
            QStringList stuck;
            QSet<QString> seen;
            for (const StepDefinition &step : sequence.steps) {
                // Steps with the same id share one key, so a repeated id would only be listed
                // twice.
                if (seen.contains(step.id))
                    continue;
                seen.insert(step.id);
                const QString k = key(file, step.id);
                // A step is stuck when it can be reached but leads neither to a shown step nor to
                // the end of its sequence. Two conditions that point to each other on both
                // branches stay at false for both flags, and both are named in the error.
                if (!reached.contains(k))
                    unreached.append(quoted(step.id));
                else if (!flows.value(k).view && !flows.value(k).end)
                    stuck.append(quoted(step.id));
            }
            if (!unreached.isEmpty())
                warning(file, QStringLiteral("never reached from the start: step %1")
                                  .arg(unreached.join(QStringLiteral(", "))));
            if (!stuck.isEmpty())
                error(file, QStringLiteral("the program goes round for ever without showing a "
                                           "step from step %1")
                                .arg(stuck.join(QStringLiteral(", "))));
        }
    }

    // Flow of every step, raised from "nowhere" until nothing changes.
    QHash<QString, Flow> settle() const
    {
        // A step without an entry reads as false for both flags. Steps in a ring therefore cannot
        // vouch for each other: a flag is raised only when some way out of the ring gives a reason
        // for it.
        QHash<QString, Flow> flows;
        // A missing step or sequence is reported on its own; the runner
        // passes over it as if the sequence ended there.
        const auto after = [&](const QString &file, const QString &id) {
            return findStep(file, id) ? flows.value(key(file, id)) : Flow{false, true};
        };
        const auto entry = [&](const QString &file) {
            // A called sequence that is missing or has no start step counts as ending at once, so
            // the caller's next step decides.
            const StepDefinition *start =
                m_sequences.count(file) ? findStep(file, m_sequences.at(file).start()) : nullptr;
            return start ? after(file, start->nextStep) : Flow{false, true};
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto &[file, sequence] : m_sequences) {
                for (const StepDefinition &step : sequence.steps) {
                    Flow flow;
                    switch (step.type) {
                    case StepGui:
                    case StepScript:
                    case StepReport:
                    case StepEnd:
                        // The run stops at such a step, so whatever follows it has no influence on
                        // its flow. A script step counts as shown too.
                        flow = {true, false};
                        break;
                    case StepCondition: {
                        const Flow onTrue = after(file, step.nextStep);
                        const Flow onFalse =
                            after(file, step.dataText(QStringLiteral("nextStepOnFalse")));
                        // One good branch is enough. If the true branch shows a form and the false
                        // branch is empty, the two flows are {true, false} and {false, true},
                        // which makes {true, true}.
                        flow = {onTrue.view || onFalse.view, onTrue.end || onFalse.end};
                        break;
                    }
                    case StepSequence: {
                        const Flow called = entry(step.dataText(QStringLiteral("file")));
                        const Flow next = after(file, step.nextStep);
                        // The next step matters only if the called sequence can end. If that one
                        // ends without showing anything, {false, true}, and the next step shows a
                        // form, {true, false}, the result is {true, false}. If it cannot end, the
                        // next step adds nothing.
                        flow = {called.view || (called.end && next.view), called.end && next.end};
                        break;
                    }
                    default:
                        // Other types, unknown ones included, show nothing themselves and pass on
                        // the flow of their next step.
                        flow = after(file, step.nextStep);
                        break;
                    }
                    Flow &stored = flows[key(file, step.id)];
                    if (flow != stored && (flow.view || flow.end)) {
                        stored = {stored.view || flow.view, stored.end || flow.end};
                        changed = true;
                    }
                }
            }
        }
        return flows;
    }

    void checkPayload()
    {
        // Windows folds letter case: one file would overwrite the other.
        QHash<QString, QString> folded;
        for (const QString &name : m_contents.entryNames) {
            const QString lower = name.toLower();
            // The first spelling stays in the table, so with "A.png", "a.png" and "a.PNG" both
            // later names are compared with "A.png".
            if (folded.contains(lower))
                warning(name, QStringLiteral("differs from %1 only in letter case; on Windows "
                                             "one overwrites the other")
                                  .arg(quoted(folded.value(lower))));
            else
                folded.insert(lower, name);
        }

        // What the steps and scripts mention: every word of their text, cut
        // at path separators, quotes and brackets, and whole every string
        // they hold (a step file's JSON strings, R's quoted strings, also in
        // R code that step files hold) with its last path part, so that a
        // name with spaces or quotes is found too. Each name is then looked
        // up once.
        static const QRegularExpression separators(
            QStringLiteral(R"re([\s"'/\\(),;=<>\[\]{}]+)re"));
        static const QRegularExpression rString(
            QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)')re"));
        QSet<QString> mentioned;
        const auto addName = [&](const QString &name) {
            mentioned.insert(name);
            // The part after the last slash, or the whole name when it has none. This lets a file
            // be found when the text gives another folder or none.
            mentioned.insert(name.section(QLatin1Char('/'), -1));
        };
        // For source("data/my file.csv") the words are source, data, my and file.csv. The quoted
        // string adds "data/my file.csv" and "my file.csv", and only through these is the name
        // with a space found.
        const auto addText = [&](const QString &text) {
            for (const QString &word : text.split(separators, Qt::SkipEmptyParts))
                mentioned.insert(word);
            auto it = rString.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                // Only one of the two groups takes part in a match: the first for double quotes,
                // the second for single ones. The last captured index picks the right one.
                addName(unescaped(match.captured(match.lastCapturedIndex())));
            }
        };
        // The strings are taken from the parsed JSON, where its escapes are already resolved. Each
        // is entered whole, as it may be a file name, and also split, as it may be R code. A file
        // that is not valid JSON gives an empty object and so mentions nothing.
        for (const auto &[name, bytes] : m_contents.stepFiles)
            forEachString(QJsonDocument::fromJson(bytes).object(), [&](const QString &text) {
                addName(text);
                addText(text);
            });
        for (const QString &text : m_scriptTexts)
            addText(text);

        QStringList unmentioned;
        // Step files are left out because the walk deals with them, and names ending in a slash
        // because they are folders. The last path part is enough: "img/logo.png" passes when only
        // "logo.png" is mentioned.
        for (const QString &name : m_contents.entryNames) {
            if (ProgramPackage::isStepFile(name) || name.endsWith(QLatin1Char('/')) ||
                mentioned.contains(name) || mentioned.contains(name.section(QLatin1Char('/'), -1)))
                continue;
            unmentioned.append(name);
        }
        // Up to five files get a warning each. With eight, a single warning names the first five
        // and adds "3 more"; it belongs to no single file, so text() shows it under "package".
        if (unmentioned.size() <= unmentionedListed) {
            for (const QString &name : unmentioned)
                warning(name, QStringLiteral("no step or script mentions this file"));
            return;
        }
        QStringList first;
        for (const QString &name : unmentioned.mid(0, unmentionedListed))
            first.append(quoted(name));
        warning(QString(),
                QStringLiteral("no step or script mentions %1 files: %2 and %3 more")
                    .arg(QString::number(unmentioned.size()), first.join(QStringLiteral(", ")),
                         QString::number(unmentioned.size() - unmentionedListed)));
    }

    // An R string's text: a backslash takes the next character as it is.
    static QString unescaped(const QString &literal)
    {
        QString text;
        for (int i = 0; i < literal.size(); ++i) {
            // Skips the backslash and keeps what follows, so a\"b becomes a"b and two backslashes
            // become one. A backslash at the very end has nothing to take and stays.
            if (literal.at(i) == QLatin1Char('\\') && i + 1 < literal.size())
                ++i;
            text += literal.at(i);
        }
        return text;
    }

    // Every string value below `value`, objects and arrays walked through.
    static void forEachString(const QJsonValue &value,
                              const std::function<void(const QString &)> &visit)
    {
        if (value.isString()) {
            visit(value.toString());
        } else if (value.isArray()) {
            for (const QJsonValue &item : value.toArray())
                forEachString(item, visit);
        } else if (value.isObject()) {
            // Only the values are visited, not the keys, so a file name used as a key does not
            // count as mentioned. Numbers, booleans and null are passed over.
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                forEachString(it.value(), visit);
        }
    }

    // Not a copy: the contents must outlive the checker.
    const ProgramContents &m_contents;
    // Owned by the caller, and null when no R code is wanted.
    QVector<CheckRCode> *m_rCode;
    // The R scripts that script steps run.
    QSet<QString> m_runScripts;
    // Filled once in the constructor, in the order of rScripts(), and read by namedSteps and
    // checkPayload.
    QStringList m_scriptTexts;
    QVector<CheckProblem> m_problems;
    // Set by checkManifest. It can hold a name even when that check fails, so run() goes by the
    // returned value and not by this text.
    QString m_start;
    // The readable .pseq files by name. checkSequence fills it, and it must not change during the
    // walk, which holds pointers to its steps.
    std::map<QString, SequenceDefinition> m_sequences;
};
} // namespace

QVector<CheckProblem> ProgramCheck::check(const ProgramContents &contents,
                                          QVector<CheckRCode> *rCode)
{
    // The checker lives only for this call. Entries are appended to rCode, and what the list
    // already holds is kept.
    return Checker(contents, rCode).run();
}

int ProgramCheck::count(const QVector<CheckProblem> &problems, CheckProblem::Severity severity)
{
    return int(std::count_if(problems.begin(), problems.end(),
                             [severity](const CheckProblem &p) { return p.severity == severity; }));
}

namespace {
QString severityName(CheckProblem::Severity severity)
{
    // There is no default case, so a compiler can warn when a new severity is not handled. Note
    // leaves the switch and gets the text below.
    switch (severity) {
    case CheckProblem::Error:
        return QStringLiteral("error");
    case CheckProblem::Warning:
        return QStringLiteral("warning");
    case CheckProblem::Note:
        break;
    }
    return QStringLiteral("note");
}

QString counted(int count, const char *thing)
{
    // Adds an s except for exactly one: "0 errors", "1 error", "2 errors".
    return QStringLiteral("%1 %2%3").arg(count).arg(thing, count == 1 ? "" : "s");
}
} // namespace

QString ProgramCheck::text(const QVector<CheckProblem> &problems)
{
    QString out;
    for (const CheckProblem &problem : problems) {
        // A problem with a line reads "main.pseq:12: error: ...", one without a line leaves the
        // number out, and one without a file starts with "package".
        QString place = problem.file.isEmpty() ? QStringLiteral("package") : problem.file;
        if (problem.line > 0)
            place += QLatin1Char(':') + QString::number(problem.line);
        out += QStringLiteral("%1: %2: %3\n")
                   .arg(place, severityName(problem.severity), problem.message);
    }
    // The summary counts errors and warnings only. Notes appear in the list above but in neither
    // number; json() does the same.
    out += counted(count(problems, CheckProblem::Error), "error") + QStringLiteral(", ") +
           counted(count(problems, CheckProblem::Warning), "warning") + QLatin1Char('\n');
    return out;
}

QByteArray ProgramCheck::json(const QVector<CheckProblem> &problems)
{
    QJsonArray list;
    for (const CheckProblem &problem : problems) {
        // Unlike in text(), the file stays an empty string for a problem of the whole package.
        // "line" is absent when no line is known, so a reader of the JSON must not expect it in
        // each entry.
        QJsonObject item{{"severity", severityName(problem.severity)},
                         {"file", problem.file},
                         {"message", problem.message}};
        if (problem.line > 0)
            item.insert(QStringLiteral("line"), problem.line);
        list.append(item);
    }
    return QJsonDocument(QJsonObject{{"errors", count(problems, CheckProblem::Error)},
                                     {"warnings", count(problems, CheckProblem::Warning)},
                                     {"problems", list}})
        .toJson();
}

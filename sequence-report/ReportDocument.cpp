/*
 * Builds a report's LaTeX text and later puts R's values into it. generate() joins the preamble,
 * the title part and the elements; what they write goes through field() where R may compute it,
 * which leaves a placeholder and notes the expression in m_variables. The table then drives the
 * static half: fetchScript() makes the R statements, failures() sorts out what went wrong and
 * substitute() fills the placeholders. Text and table must come from the same generate() call, as
 * element names hold the element's index.
 */
#include "ReportDocument.h"

#include "RProtocol.h"

#include <QFileInfo>

namespace {
QString text(const QVariantMap &map, const char *key, const QString &fallback = QString())
{
    // The fallback stands in for an absent key; a key stored with empty text gives the empty text.
    const auto found = map.constFind(QLatin1String(key));
    return found == map.constEnd() ? fallback : found->toString();
}

bool flag(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toBool();
}

double number(const QVariantMap &map, const char *key, double fallback)
{
    // As in text(), the fallback is for an absent key. A stored value that is no number gives 0
    // instead.
    const auto found = map.constFind(QLatin1String(key));
    return found == map.constEnd() ? fallback : found->toDouble();
}

QString line(const QString &content, int tabs = 0)
{
    return QString(tabs, QLatin1Char('\t')) + content + QLatin1Char('\n');
}

const QString rule16 = QString(16, QLatin1Char('%'));
// Shared by element(), which appends the index, and fieldLabel(), which cuts it off again to get
// the index back.
const QString elementPrefix = QStringLiteral("report_int_");
} // namespace

QString ReportDocument::babelLanguage(const QString &language)
{
    if (language == QLatin1String("fr"))
        return QStringLiteral("french");
    if (language == QLatin1String("uk"))
        return QStringLiteral("british");
    return QStringLiteral("english");
}

QString ReportDocument::placeholder(const QString &name)
{
    // substitute() spells the same two marks itself, so a change here must be made there too.
    return QStringLiteral("<[[") + name + QStringLiteral("]]>");
}

// The definition is held by reference and must outlive this object.
ReportDocument::ReportDocument(const ReportDefinition &definition)
    : m_definition(definition)
{}

QString ReportDocument::field(const QString &name, const QString &value, bool isR)
{
    if (!isR)
        return value;
    // The name is the table's key, so two fields of one document must not share it: the later
    // expression would replace the earlier one, and both places would get its value.
    m_variables.insert(name, value);
    return placeholder(name);
}

QString ReportDocument::generate(const QVector<ReportElement> &elements, const Folders &folders)
{
    // Without this, a second call would keep variables of elements that are no longer there and R
    // would be asked for them.
    m_variables.clear();
    QString document = preamble() + titlePart();
    if (m_definition.toc())
        document += line(QStringLiteral("\\tableofcontents")) + line(QStringLiteral("\\newpage")) +
                    line(QString());
    for (int i = 0; i < elements.size(); ++i)
        document += element(i, elements.at(i), folders);
    document += line(QStringLiteral("\\end{document}"));
    // The file name has no placeholder in the text. It joins the table so that the same fetch
    // script brings its value.
    if (m_definition.filenameIsExpression())
        m_variables.insert(fileNameVariable(), m_definition.filename());
    return document;
}

QString ReportDocument::preamble()
{
    const QVariantMap &p = m_definition.properties;
    // The custom text stands in for the whole preamble, so the stored title, author and date are
    // not used and their R expressions do not enter the table. The title part still follows.
    if (m_definition.templateKind() == ReportDefinition::CustomTemplate)
        return text(p, "customProperties") + QLatin1Char('\n') +
               line(QStringLiteral("\\begin{document}"));

    QString date;
    // "r" makes the stored text an R expression, "current" leaves the day to LaTeX when the PDF is
    // made, and any other type, also a missing one, writes the stored text as it is.
    const QString dateType = text(p, "dateType");
    if (dateType == QLatin1String("r"))
        date = field(QStringLiteral("date"), text(p, "date"), true);
    else if (dateType == QLatin1String("current"))
        date = QStringLiteral("\\today");
    else
        date = text(p, "date");

    QString out;
    out += line(QStringLiteral("\\documentclass[%1pt, a4paper]{article}")
                    .arg(text(p, "fontSize", QStringLiteral("12"))));
    out += line(QStringLiteral("\\usepackage[%1]{babel}").arg(babelLanguage(text(p, "language"))));
    for (const char *package :
         {"\\usepackage[T1]{fontenc}", "\\usepackage{amsmath,amsthm}",
          "\\usepackage{amsfonts, amssymb}", "\\usepackage{float}", "\\usepackage{url}",
          "\\usepackage{dsfont}", "\\usepackage{graphicx}", "\\usepackage{color}",
          "\\usepackage{slashbox}"})
        out += line(QLatin1String(package));
    out += line(QStringLiteral("\\title{") +
                field(QStringLiteral("title"), text(p, "title"), flag(p, "titleR")) +
                QLatin1Char('}'));
    out += line(QStringLiteral("\\author{") +
                field(QStringLiteral("author"), text(p, "author"), flag(p, "authorR")) +
                QLatin1Char('}'));
    out += line(QStringLiteral("\\date{") + date + QLatin1Char('}'));
    out +=
        line(QStringLiteral("\\usepackage[left=%1cm, right=%2cm, top=%3cm, bottom=%4cm]{geometry}")
                 .arg(text(p, "leftMargin", QStringLiteral("3")),
                      text(p, "rightMargin", QStringLiteral("3")),
                      text(p, "topMargin", QStringLiteral("2")),
                      text(p, "bottomMargin", QStringLiteral("4"))));
    // hyperref redefines commands of other packages and so is loaded after them.
    out += line(QStringLiteral("\\usepackage{hyperref}"));
    out += line(QStringLiteral(
        "\\hypersetup{urlcolor=black,linkcolor=black,citecolor=black,colorlinks=true}"));
    // Placed after the packages and settings, so these commands can use and override them.
    const QString custom = text(p, "customCommands");
    if (!custom.isEmpty())
        out += line(custom);
    out += line(QStringLiteral("\\begin{document}"));
    out += line(QString(40, QLatin1Char('%')));
    out += line(QString());
    return out;
}

QString ReportDocument::titlePart()
{
    // Two kinds have no title part and one is complete in its case; the two-page title leaves the
    // switch and is built below.
    switch (m_definition.titleTemplate()) {
    case ReportDefinition::CustomTitle:
    case ReportDefinition::CompanyTitle:
        return QString();
    case ReportDefinition::StandardTitle:
        // The counter is set after the page break, so the first page behind the title page is page
        // 1.
        return line(QStringLiteral("\\maketitle")) +
               line(QStringLiteral("\\thispagestyle{empty}")) + line(QStringLiteral("\\newpage")) +
               line(QStringLiteral("\\setcounter{page}{1}")) + line(rule16) + line(QString());
    case ReportDefinition::TwoPagesTitle:
        break;
    }
    const QVariantMap &t = m_definition.title;
    // stored() reads the property, value() what goes into the document. The tests below use
    // stored(), because value() enters an R field in the table as a side effect and its
    // placeholder is never empty. For n = 2 the keys are "text2" and "text2R".
    const auto stored = [&](int n) { return text(t, QStringLiteral("text%1").arg(n).toLatin1()); };
    const auto value = [&](int n) {
        const QString name = QStringLiteral("text%1").arg(n);
        return field(name, stored(n), flag(t, (name + QLatin1Char('R')).toLatin1()));
    };
    // Both images go through field() before the tests below, so one that R computes counts as
    // present there: its placeholder is not empty.
    const QString image1 = field(QStringLiteral("image1"), text(t, "image1"), flag(t, "image1R"));
    const QString image2 = field(QStringLiteral("image2"), text(t, "image2"), flag(t, "image2R"));
    // The scales are written as stored, without a conversion to a number.
    const QString scale1 = text(t, "image1Scale", QStringLiteral("1.0"));
    const QString scale2 = text(t, "image2Scale", QStringLiteral("1.0"));
    const auto graphic = [](const QString &scale, const QString &path, int tabs) {
        return line(QStringLiteral("\\centering \\includegraphics[scale=%1]{%2}").arg(scale, path),
                    tabs);
    };

    QString out = line(QStringLiteral("\\begin{titlepage}"));
    if (!stored(1).isEmpty())
        out += line(QStringLiteral("\\begin{center}"), 1) +
               line(QStringLiteral("\\Huge{\\textbf{") + value(1) + QStringLiteral("}}"), 2) +
               line(QStringLiteral("\\end{center}"), 1);
    out += line(QStringLiteral("\\begin{center}"), 1);
    // Two images stand side by side: the boxes take 0.40 and 0.48 of the line width, and \hfill
    // spreads the remaining 0.12 between them.
    if (!image1.isEmpty() && !image2.isEmpty()) {
        out += line(QStringLiteral("\\begin{figure}[hbt]"), 1) +
               line(QStringLiteral("\\begin{minipage}{0.40\\linewidth}"), 2) +
               graphic(scale1, image1, 3) + line(QStringLiteral("\\end{minipage}\\hfill"), 2) +
               line(QStringLiteral("\\begin{minipage}{0.48\\linewidth}"), 2) +
               graphic(scale2, image2, 3) + line(QStringLiteral("\\end{minipage}"), 2) +
               line(QStringLiteral("\\end{figure}"), 1);
    } else if (!image1.isEmpty() || !image2.isEmpty()) {
        // One image needs no boxes; whichever is there is written with its own scale.
        out += line(QStringLiteral("\\begin{figure}[hbt]"), 1) +
               (image1.isEmpty() ? graphic(scale2, image2, 2) : graphic(scale1, image1, 2)) +
               line(QStringLiteral("\\end{figure}"), 1);
    }
    out += line(QStringLiteral("\\vspace{3cm}"), 1);
    if (flag(t, "line1"))
        out += line(QStringLiteral("\\hrule"), 1);
    out += line(QStringLiteral("\\vspace{1.25cm}"), 1);
    // An empty text leaves out its whole line, while the spaces and rules around it stay.
    for (int n : {2, 3, 4}) {
        if (!stored(n).isEmpty())
            out +=
                line(QStringLiteral("\\Huge{\\textbf{") + value(n) + QStringLiteral("}} \\\\"), 1);
    }
    out += line(QStringLiteral("\\vspace{1.25cm}"), 1);
    if (flag(t, "line2"))
        out += line(QStringLiteral("\\hrule"), 1);
    out += line(QStringLiteral("\\vspace{2.25cm}"), 1);
    if (!stored(5).isEmpty())
        out += line(QStringLiteral("\\LARGE{\\textsc{\\textbf{") + value(5) +
                        QStringLiteral("}}} \\\\"),
                    1);
    out += line(QStringLiteral("\\vspace{0.75cm}"), 1);
    if (!stored(6).isEmpty())
        out += line(QStringLiteral("\\LARGE{") + value(6) + QStringLiteral("} \\\\"), 1);
    if (!stored(7).isEmpty())
        out += line(QStringLiteral("\\Large{") + value(7) + QStringLiteral("} \\\\"), 1);
    out += line(QStringLiteral("\\end{center}"), 1);
    out += line(QStringLiteral("\\end{titlepage}"));
    out += line(QStringLiteral("\\newpage"));
    out += line(rule16) + line(QString());
    return out;
}

QString ReportDocument::element(int index, const ReportElement &element, const Folders &folders)
{
    // The first element is "report_int_0". An element has at most one R field, so one name for
    // each is enough.
    const QString name = elementPrefix + QString::number(index);
    const QVariantMap &d = element.data;
    // The label must follow the caption: LaTeX ties a label to the number stepped last, which
    // before the caption would be that of the section or another element. Both texts are written
    // as stored, never computed by R.
    const auto captionAndLabel = [&] {
        QString out;
        if (!text(d, "caption").isEmpty())
            out += line(QStringLiteral("\\caption{") + text(d, "caption") + QLatin1Char('}'), 1);
        if (!text(d, "id").isEmpty())
            out += line(QStringLiteral("\\label{") + text(d, "id") + QLatin1Char('}'), 1);
        return out;
    };
    switch (element.type) {
    case ReportDefinition::Text:
        if (text(d, "textType") == QLatin1String("R"))
            return line(field(name, text(d, "text"), true));
        return line(text(d, "text"));
    case ReportDefinition::Image: {
        QString path = text(d, "imagePath");
        // A path that R computes is not known yet, so it cannot be looked up and goes in as R
        // gives it.
        if (flag(d, "imagePathR")) {
            path = field(name, path, true);
        } else if (!QFileInfo::exists(path)) {
            // A path not found as given is tried in the output folder. The working directory comes
            // last and is not checked, so a file that is nowhere still gets a path there and the
            // failure shows when LaTeX runs.
            const QString inOutput = folders.outputFolder + QLatin1Char('/') + path;
            path = QFileInfo::exists(inOutput) ? inOutput
                                               : folders.workingDirectory + QLatin1Char('/') + path;
        }
        // \detokenize makes LaTeX take characters such as "_" in the path literally. [H], from the
        // float package, keeps the figure at this place in the text.
        return line(QString()) + line(QStringLiteral("\\begin{figure}[H]")) +
               line(QStringLiteral("\\centering"), 1) +
               line(QStringLiteral("\\includegraphics[scale=%1]{\\detokenize{%2}}")
                        .arg(numberText(number(d, "imageScale", 1)), path),
                    1) +
               captionAndLabel() + line(QStringLiteral("\\end{figure}")) + line(QString());
    }
    case ReportDefinition::Table: {
        const QString align = text(d, "tableAlign");
        // The table's LaTeX comes from R, so a table always enters the variable table. The
        // variable stands bare in the call, for R to evaluate, while the first cell is quoted as a
        // string. With variable t1, style "all" and alignment "center" the call begins
        // report.generatetable(t1, TRUE, "c", and an unknown alignment gives "l".
        const QString call =
            QStringLiteral("report.generatetable(%1, %2, \"%3\", %4)")
                .arg(text(d, "tableVariable"),
                     text(d, "tableStyle") == QLatin1String("all") ? QStringLiteral("TRUE")
                                                                   : QStringLiteral("FALSE"),
                     align == QLatin1String("center")  ? QStringLiteral("c")
                     : align == QLatin1String("right") ? QStringLiteral("r")
                                                       : QStringLiteral("l"),
                     RProtocol::rStringLiteral(text(d, "tableFirstCell")));
        return line(QStringLiteral("\\begin{table}[H]")) + line(QStringLiteral("\\centering"), 1) +
               line(field(name, call, true)) + captionAndLabel() +
               line(QStringLiteral("\\end{table}"));
    }
    case ReportDefinition::Equation: {
        const QString equation = field(name, text(d, "equation"), flag(d, "equationR"));
        // Without a number there is nothing to refer to, so the id is left out here.
        if (text(d, "equationNumbered") != QLatin1String("numbered"))
            return line(QStringLiteral("\\[")) + line(equation) + line(QStringLiteral("\\]"));
        QString out = line(QStringLiteral("\\begin{equation}")) + line(equation);
        if (!text(d, "id").isEmpty())
            out += line(QStringLiteral("\\label{") + text(d, "id") + QLatin1Char('}'), 1);
        return out + line(QStringLiteral("\\end{equation}"));
    }
    case ReportDefinition::NewPage:
        return line(QStringLiteral("\\newpage")) + line(QString());
    case ReportDefinition::VSpace:
        // Without a stored space this is \vspace{0.5cm}.
        return line(QStringLiteral("\\vspace{%1cm}").arg(numberText(number(d, "space", 0.5))));
    default: {
        // The style is itself the name of the LaTeX command. "section" with numbering "toc" gives
        // \section*{...}, which has no number, and a contents line for it; "none" gives the
        // starred command alone, and any other numbering the plain, numbered one.
        const QString style = text(d, "titleStyle");
        const QString numbering = text(d, "titleNumbering");
        const QString title = field(name, text(d, "title"), flag(d, "titleR"));
        const bool starred =
            numbering == QLatin1String("toc") || numbering == QLatin1String("none");
        QString out = line(QLatin1Char('\\') + style + (starred ? QStringLiteral("*") : QString()) +
                           QLatin1Char('{') + title + QLatin1Char('}'));
        // A starred heading does not reach the table of contents by itself. A title from R has its
        // placeholder twice then, and substitute() fills both from the one variable.
        if (numbering == QLatin1String("toc"))
            out += line(QStringLiteral("\\addcontentsline{toc}{") + style + QStringLiteral("}{") +
                        title + QLatin1Char('}'));
        return out;
    }
    }
}

QString ReportDocument::fileNameVariable()
{
    return QStringLiteral("orvo_reportname");
}

QString ReportDocument::fetchScript(const QMap<QString, QString> &variables)
{
    // The expression is evaluated at top level, so it sees and assigns the
    // workspace. Caught, an error neither shows a value that is not this
    // field's nor drops the rest of the line, the fields after it.
    QString script;
    // The expression travels as a string and is parsed inside tryCatch, so a syntax error in it is
    // caught like a failing evaluation; written out bare, it would make the whole line unreadable
    // to R. invisible() keeps R from printing the result. All values go into one arg() call, so a
    // "%2" within an expression is not taken for a marker.
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        script +=
            QStringLiteral("invisible(tryCatch(orvo.reportValue(%1, eval(parse(text = %2))), "
                           "error = function(e) orvo.reportValue(%3, conditionMessage(e))));")
                .arg(RProtocol::rStringLiteral(it.key()), RProtocol::rStringLiteral(it.value()),
                     RProtocol::rStringLiteral(errorName(it.key())));
    return script;
}

// A space is in no name the document gives.
QString ReportDocument::errorName(const QString &name)
{
    return name + QStringLiteral(" error");
}

QMap<QString, QString> ReportDocument::failures(const QMap<QString, QString> &variables,
                                                const Reported &reported)
{
    QMap<QString, QString> failed;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        // The error is asked for first: when a value was reported under the name as well, the
        // field still counts as failed. An empty message is a failure too, since the test is
        // whether one was reported, not its text.
        if (const std::optional<QString> error = reported(errorName(it.key())))
            failed.insert(it.key(), *error);
        // A value that broke its report (one holding the protocol's
        // separator) or a statement cut short.
        else if (!reported(it.key()))
            failed.insert(it.key(), QObject::tr("R reported no value"));
    }
    return failed;
}

QString ReportDocument::fieldLabel(const QString &name)
{
    if (name == fileNameVariable())
        return QObject::tr("file name");
    // The index counts from 0 and the label from 1: "report_int_0" is shown as "element 1".
    if (name.startsWith(elementPrefix))
        return QObject::tr("element %1").arg(name.mid(elementPrefix.size()).toInt() + 1);
    return name;
}

// One pass: a value that holds a placeholder itself goes in as it is.
QString ReportDocument::substitute(QString text, const QMap<QString, QString> &variables,
                                   const Values &values)
{
    static const QString open = QStringLiteral("<[[");
    static const QString close = QStringLiteral("]]>");
    QString out;
    out.reserve(text.size());
    // Everything before `from` is already in `out` or replaced. Each turn of the loop moves `from`
    // forward, and the search goes on from there in the original text, never in the inserted
    // values.
    int from = 0;
    for (int start = text.indexOf(open); start >= 0; start = text.indexOf(open, from)) {
        const int end = text.indexOf(close, start + open.size());
        // An opening mark without a closing one ends the search; the rest is copied below.
        if (end < 0)
            break;
        const QString name = text.mid(start + open.size(), end - start - open.size());
        // A name not in the table is ordinary text. Just the opening mark is copied and the search
        // resumes right behind it, so that a placeholder further in is still found: in "<[[a
        // <[[title]]>" the first name read is "a <[[title", which is unknown, and the next turn
        // finds "title".
        if (!variables.contains(name)) {
            out += QStringView(text).mid(from, start + open.size() - from);
            from = start + open.size();
            continue;
        }
        out += QStringView(text).mid(from, start - from);
        out += values(name);
        from = end + close.size();
    }
    out += QStringView(text).mid(from);
    // This runs over the finished text, so R's values are transliterated like the rest.
    return transliterate(out);
}

QString ReportDocument::transliterate(QString text)
{
    // The replacements are plain ASCII, so no later entry can change what an earlier one wrote.
    // Letters not listed, capitals among them, stay as they are. The two accented i are built on
    // \i, the i without a dot, so that the accent takes the dot's place.
    static const struct
    {
        char16_t letter;
        const char *replacement;
    } accents[] = {{u'\u00E9', "\\'{e}"},   {u'\u00E8', "\\`{e}"},    {u'\u00EA', "\\^{e}"},
                   {u'\u00EB', "\\\"{e}"},  {u'\u00E0', "\\`{a}"},    {u'\u00F4', "\\^{o}"},
                   {u'\u00E2', "\\^{a}"},   {u'\u00FB', "\\^{u}"},    {u'\u00F9', "\\`{u}"},
                   {u'\u00EE', "\\^{\\i}"}, {u'\u00EF', "\\\"{\\i}"}, {u'\u00E7', "\\c{c}"}};
    for (const auto &accent : accents)
        text.replace(QChar(accent.letter), QLatin1String(accent.replacement));
    return text;
}

QString ReportDocument::numberText(double value)
{
    // The decimal sign is a point whatever the locale, as LaTeX needs it. 0.5 gives "0.5", 1 gives
    // "1" and 1234567 gives "1.23457e+06".
    return QString::number(value, 'g', 6);
}

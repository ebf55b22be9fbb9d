/*
 * Feeds small JSON definitions to the report generator and compares the LaTeX that comes back as
 * exact text, together with the table that maps placeholder names to R expressions. Most slots are
 * data driven: a _data slot fills rows and its namesake fetches one row at a time. The LaTeX tests
 * go through the static helpers document() and body(), which build a fresh generator on every
 * call, so rows share no state. The remaining slots call static functions directly: the script
 * that fetches values from R, placeholder substitution, number text, the report.add commands, the
 * list of formats and the preparation of text for pandoc.
 */
#include "PandocConversion.h"
#include "ReportCommand.h"
#include "ReportDocument.h"
#include "TestSupport.h"

#include <QTemporaryDir>

using Variables = QMap<QString, QString>;

// The LaTeX text of reports, character for character, and the commands that
// add elements.
class TestReportDocument : public QObject
{
    Q_OBJECT

    // The document of a definition given as JSON text.
    static QString document(const QByteArray &json,
                            const ReportDocument::Folders &folders = ReportDocument::Folders(),
                            QMap<QString, QString> *variables = nullptr)
    {
        // The definition must outlive the generator's work here, since its elements are also
        // handed to generate() as a separate argument.
        const ReportDefinition definition = ReportDefinition::parse(json);
        ReportDocument generator(definition);
        const QString text = generator.generate(definition.elements, folders);
        // Read after generate(), so the table belongs to the text just produced. A null pointer
        // means the caller has no interest in the variables.
        if (variables)
            *variables = generator.variables();
        return text;
    }
    // Only the body: a custom preamble "P", no title part, no contents.
    static QString body(const QByteArray &elements, QMap<QString, QString> *variables = nullptr)
    {
        // The JSON is glued together, so elements must be a complete array, brackets included.
        // Switching the contents off and using a one-letter preamble leaves a frame short enough
        // to cut away exactly.
        const QString text = document(R"({"template": "custom", "templateTitle": "custom",
                                          "toc": false, "properties": {"customProperties": "P"},
                                          "elements": )" +
                                          elements + "}",
                                      {}, variables);
        // These two strings are the whole frame that the settings above yield. If the generator
        // writes anything else around the elements, the check below fails instead of the body
        // being cut at a wrong place.
        const QString head = QStringLiteral("P\n\\begin{document}\n");
        const QString tail = QStringLiteral("\\end{document}\n");
        // A helper that returns a string cannot use QVERIFY, which returns without a value. The
        // marker makes the caller's comparison fail and shows the full text in the failure
        // message.
        if (!text.startsWith(head) || !text.endsWith(tail))
            return QStringLiteral("<frame broken>") + text;
        // What remains is the total length less both ends, so an empty element list gives an empty
        // string.
        return text.mid(head.size(), text.size() - head.size() - tail.size());
    }

private slots:
    void emptyDefinition()
    {
        // Fixes every default at once: 12 pt, English, margins of 3, 3, 2 and 4 cm, the standard
        // title page and a table of contents. Title, author and date are still written, with empty
        // braces, when the definition lacks them.
        const QString expected = QStringLiteral(
            "\\documentclass[12pt, a4paper]{article}\n"
            "\\usepackage[english]{babel}\n"
            "\\usepackage[T1]{fontenc}\n"
            "\\usepackage{amsmath,amsthm}\n"
            "\\usepackage{amsfonts, amssymb}\n"
            "\\usepackage{float}\n"
            "\\usepackage{url}\n"
            "\\usepackage{dsfont}\n"
            "\\usepackage{graphicx}\n"
            "\\usepackage{color}\n"
            "\\usepackage{slashbox}\n"
            "\\title{}\n"
            "\\author{}\n"
            "\\date{}\n"
            "\\usepackage[left=3cm, right=3cm, top=2cm, bottom=4cm]{geometry}\n"
            "\\usepackage{hyperref}\n"
            "\\hypersetup{urlcolor=black,linkcolor=black,citecolor=black,colorlinks=true}\n"
            "\\begin{document}\n"
            "%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\n"
            "\n"
            "\\maketitle\n"
            "\\thispagestyle{empty}\n"
            "\\newpage\n"
            "\\setcounter{page}{1}\n"
            "%%%%%%%%%%%%%%%%\n"
            "\n"
            "\\tableofcontents\n"
            "\\newpage\n"
            "\n"
            "\\end{document}\n");
        QMap<QString, QString> variables;
        QCOMPARE(document("{}", {}, &variables), expected);
        // Without any R expression nothing may be registered, otherwise a report of plain text
        // would ask R for values.
        QVERIFY(variables.isEmpty());
    }

    // Lines of the standard preamble, each expected as a whole line.
    void preamble_data()
    {
        // The properties are a JSON object that preamble() wraps into a definition. The variables
        // column holds names only; the expressions behind them are not compared here.
        QTest::addColumn<QByteArray>("properties");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("variables");
        QTest::newRow("uk, 10 pt") << QByteArray(R"({"language": "uk", "fontSize": 10})")
                                   << QStringList{"\\documentclass[10pt, a4paper]{article}",
                                                  "\\usepackage[british]{babel}"}
                                   << QStringList{};
        QTest::newRow("fr") << QByteArray(R"({"language": "fr"})")
                            << QStringList{"\\usepackage[french]{babel}"} << QStringList{};
        // A language without a mapping falls back to English and is not passed on to babel.
        QTest::newRow("de") << QByteArray(R"({"language": "de"})")
                            << QStringList{"\\usepackage[english]{babel}"} << QStringList{};
        // The current date wins over a date text that is also present: "x" appears nowhere in the
        // expected line.
        QTest::newRow("current date") << QByteArray(R"({"dateType": "current", "date": "x"})")
                                      << QStringList{"\\date{\\today}"} << QStringList{};
        // Preamble placeholders carry the name of their property, here "date", whereas
        // placeholders of elements are numbered by position.
        QTest::newRow("date from R") << QByteArray(R"({"dateType": "r", "date": "today"})")
                                     << QStringList{"\\date{<[[date]]>}"} << QStringList{"date"};
        // The comparison is case sensitive and the date wants a lower-case "r". Text elements are
        // the other way round: there "R" marks an expression and "r" is plain text.
        QTest::newRow("upper-case R is literal")
            << QByteArray(R"({"dateType": "R", "date": "1 May"})") << QStringList{"\\date{1 May}"}
            << QStringList{};
        QTest::newRow("title and author from R")
            << QByteArray(R"({"title": "tt", "titleR": true, "author": "Ann", "authorR": false})")
            << QStringList{"\\title{<[[title]]>}", "\\author{Ann}"} << QStringList{"title"};
        // Margins are accepted as numbers and as strings, and a zero is kept and not replaced by
        // the default of 2 cm. The second entry spans three lines to fix the place of the custom
        // commands: right after \hypersetup and right before \begin{document}.
        QTest::newRow("margins and commands")
            << QByteArray(R"({"leftMargin": 2.5, "rightMargin": "1", "topMargin": 0,
                              "bottomMargin": 3, "customCommands": "\\newcommand{\\x}{y}"})")
            << QStringList{"\\usepackage[left=2.5cm, right=1cm, top=0cm, bottom=3cm]{geometry}",
                           "\\hypersetup{urlcolor=black,linkcolor=black,citecolor=black,"
                           "colorlinks=true}\n\\newcommand{\\x}{y}\n\\begin{document}"}
            << QStringList{};
    }
    void preamble()
    {
        QFETCH(QByteArray, properties);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, variables);
        QMap<QString, QString> table;
        const QString text = document(R"({"properties": )" + properties + "}", {}, &table);
        // The line break put before the text lets its very first line, \documentclass, match as
        // well. With breaks on both sides of the expected text, a line that merely contains it
        // does not count.
        for (const QString &expected : lines)
            QVERIFY2((QLatin1Char('\n') + text)
                         .contains(QLatin1Char('\n') + expected + QLatin1Char('\n')),
                     qPrintable(expected + "\n---\n" + text));
        // QMap returns its keys sorted, so a row with several names must list them in alphabetical
        // order.
        QCOMPARE(table.keys(), variables);
    }

    void customPreamble()
    {
        // With a custom preamble the title property is ignored and no title part is written for
        // "company". The contents still appear, because "toc" is on unless it is set to false.
        QCOMPARE(document(R"({"template": "custom", "templateTitle": "company",
                              "properties": {"customProperties": "\\documentclass{book}",
                                             "title": "unused"}})"),
                 QStringLiteral("\\documentclass{book}\n\\begin{document}\n"
                                "\\tableofcontents\n\\newpage\n\n\\end{document}\n"));
    }

    void twoPagesTitle_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("variables");
        // The vertical spaces are written even when the lines between them are absent, so the
        // layout keeps its distances whatever is filled in.
        QTest::newRow("empty")
            << QByteArray("{}")
            << "\\begin{titlepage}\n\t\\begin{center}\n\t\\vspace{3cm}\n\t\\vspace{1.25cm}\n"
               "\t\\vspace{1.25cm}\n\t\\vspace{2.25cm}\n\t\\vspace{0.75cm}\n\t\\end{center}\n"
               "\\end{titlepage}\n\\newpage\n%%%%%%%%%%%%%%%%\n\n"
            << QStringList{};
        // The first text gets a centred block of its own, and text4, which is not given, leaves no
        // empty line behind. A single image is placed directly in the figure without minipages,
        // even when it is the second one. Each of the two rules follows its own switch.
        QTest::newRow("every line, image 2 only")
            << QByteArray(R"({"text1": "One", "text2": "ff", "text2R": true, "text3": "Three",
                              "text5": "Five", "text6": "Six", "text7": "Seven", "line1": true,
                              "line2": true, "image2": "b.png", "image2Scale": 0.5})")
            << "\\begin{titlepage}\n\t\\begin{center}\n\t\t\\Huge{\\textbf{One}}\n\t\\end{center}\n"
               "\t\\begin{center}\n\t\\begin{figure}[hbt]\n"
               "\t\t\\centering \\includegraphics[scale=0.5]{b.png}\n\t\\end{figure}\n"
               "\t\\vspace{3cm}\n\t\\hrule\n\t\\vspace{1.25cm}\n"
               "\t\\Huge{\\textbf{<[[text2]]>}} \\\\\n\t\\Huge{\\textbf{Three}} \\\\\n"
               "\t\\vspace{1.25cm}\n\t\\hrule\n\t\\vspace{2.25cm}\n"
               "\t\\LARGE{\\textsc{\\textbf{Five}}} \\\\\n\t\\vspace{0.75cm}\n"
               "\t\\LARGE{Six} \\\\\n\t\\Large{Seven} \\\\\n\t\\end{center}\n"
               "\\end{titlepage}\n\\newpage\n%%%%%%%%%%%%%%%%\n\n"
            << QStringList{"text2"};
        // Two images share one figure in minipages of 0.40 and 0.48 of the line width. A missing
        // scale is written as 1.0, and the path stands bare, without the \detokenize that image
        // elements use.
        QTest::newRow("two images")
            << QByteArray(R"({"image1": "pp", "image1R": true, "image2": "b.png"})")
            << "\\begin{titlepage}\n\t\\begin{center}\n\t\\begin{figure}[hbt]\n"
               "\t\t\\begin{minipage}{0.40\\linewidth}\n"
               "\t\t\t\\centering \\includegraphics[scale=1.0]{<[[image1]]>}\n"
               "\t\t\\end{minipage}\\hfill\n\t\t\\begin{minipage}{0.48\\linewidth}\n"
               "\t\t\t\\centering \\includegraphics[scale=1.0]{b.png}\n\t\t\\end{minipage}\n"
               "\t\\end{figure}\n\t\\vspace{3cm}\n\t\\vspace{1.25cm}\n\t\\vspace{1.25cm}\n"
               "\t\\vspace{2.25cm}\n\t\\vspace{0.75cm}\n\t\\end{center}\n"
               "\\end{titlepage}\n\\newpage\n%%%%%%%%%%%%%%%%\n\n"
            << QStringList{"image1"};
    }
    void twoPagesTitle()
    {
        QFETCH(QByteArray, title);
        QFETCH(QString, expected);
        QFETCH(QStringList, variables);
        QMap<QString, QString> table;
        const QString text = document(R"({"template": "custom", "templateTitle": "twopages",
                                          "toc": false, "title": )" +
                                          title + "}",
                                      {}, &table);
        // The leading line break is what is left of a custom preamble without customProperties: an
        // empty text followed by its line end.
        QCOMPARE(text, "\n\\begin{document}\n" + expected + "\\end{document}\n");
        QCOMPARE(table.keys(), variables);
    }

    void elements_data()
    {
        // The elements are a whole JSON array, passed to body(). Unlike the preamble test, the
        // table is compared with its expressions, not just its names.
        QTest::addColumn<QByteArray>("elements");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<Variables>("variables");
        using Map = Variables;
        // Numbering has three outcomes: "toc" gives a starred title plus a line for the contents,
        // "none" a starred title alone, and a missing or unknown value a normal numbered one. The
        // type is also recognised with a capital letter. The placeholder is report_int_3 although
        // it is the first expression: the number is the element's index, counted from 0.
        QTest::newRow("titles")
            << QByteArray(R"([{"type": "title", "data": {"title": "A", "titleStyle": "section"}},
                              {"type": "title", "data": {"title": "B", "titleStyle": "subsection",
                                                         "titleNumbering": "toc"}},
                              {"type": "title", "data": {"title": "C", "titleStyle": "section",
                                                         "titleNumbering": "none"}},
                              {"type": "Title", "data": {"title": "nm", "titleR": true,
                                                         "titleStyle": "part",
                                                         "titleNumbering": "other"}}])")
            << "\\section{A}\n\\subsection*{B}\n\\addcontentsline{toc}{subsection}{B}\n"
               "\\section*{C}\n\\part{<[[report_int_3]]>}\n"
            << Map{{"report_int_3", "nm"}};
        // The \n inside the raw string is a JSON escape, so the text really has two lines. The
        // second element alone is an expression and, being at index 1, gets report_int_1.
        QTest::newRow("texts") << QByteArray(R"([{"type": "text", "data": {"text": "Two\nlines"}},
                              {"type": "text", "data": {"text": "pa", "textType": "R"}},
                              {"type": "text", "data": {"text": "x", "textType": "r"}}])")
                               << "Two\nlines\n<[[report_int_1]]>\nx\n"
                               << Map{{"report_int_1", "pa"}};
        // The caption comes before the label because LaTeX takes the number for a label from the
        // caption; the other way round, references would show the wrong number.
        QTest::newRow("image from R, caption and label")
            << QByteArray(R"([{"type": "image", "data": {"imagePath": "pp", "imagePathR": true,
                              "imageScale": 0.5, "caption": "A plot", "id": "fig:a"}}])")
            << "\n\\begin{figure}[H]\n\t\\centering\n"
               "\t\\includegraphics[scale=0.5]{\\detokenize{<[[report_int_0]]>}}\n"
               "\t\\caption{A plot}\n\t\\label{fig:a}\n\\end{figure}\n\n"
            << Map{{"report_int_0", "pp"}};
        // The style "all" becomes TRUE in the R call while "TRUE" becomes FALSE, and the alignment
        // is cut to its first letter. Quotes in the first cell are escaped because the text ends
        // up inside an R string: x "y" must not close it early. A missing first cell is passed as
        // an empty string, and a missing id leaves out the \label line.
        QTest::newRow("table")
            << QByteArray("[{\"type\": \"table\", \"data\": {\"tableVariable\": \"m\", "
                          "\"tableStyle\": \"all\", \"tableAlign\": \"right\", "
                          "\"tableFirstCell\": \"x \\\"y\\\"\", \"id\": \"t\"}}, "
                          "{\"type\": \"table\", \"data\": {\"tableVariable\": \"n\", "
                          "\"tableStyle\": \"TRUE\", \"tableAlign\": \"center\"}}]")
            << "\\begin{table}[H]\n\t\\centering\n<[[report_int_0]]>\n\t\\label{t}\n"
               "\\end{table}\n\\begin{table}[H]\n\t\\centering\n<[[report_int_1]]>\n"
               "\\end{table}\n"
            << Map{{"report_int_0", "report.generatetable(m, TRUE, \"r\", \"x \\\"y\\\"\")"},
                   {"report_int_1", "report.generatetable(n, FALSE, \"c\", \"\")"}};
        // The word "numbered" selects the equation environment with its label. With "TRUE" the
        // equation is set between \[ and \], and its id is dropped because there is no number to
        // refer to.
        QTest::newRow("equations")
            << QByteArray(R"([{"type": "equation", "data": {"equation": "a^2",
                               "equationNumbered": "numbered", "id": "eq:1"}},
                              {"type": "equation", "data": {"equation": "ee", "equationR": true,
                               "equationNumbered": "TRUE", "id": "unused"}}])")
            << "\\begin{equation}\na^2\n\t\\label{eq:1}\n\\end{equation}\n"
               "\\[\n<[[report_int_1]]>\n\\]\n"
            << Map{{"report_int_1", "ee"}};
        // A space without data uses 0.5 cm. The page break is followed by an empty line, the
        // vertical space is not.
        QTest::newRow("page and spaces") << QByteArray(R"([{"type": "newpage"}, {"type": "vspace"},
                              {"type": "vspace", "data": {"space": 2.25}}])")
                                         << "\\newpage\n\n\\vspace{0.5cm}\n\\vspace{2.25cm}\n"
                                         << Map{};
    }
    void elements()
    {
        QFETCH(QByteArray, elements);
        QFETCH(QString, expected);
        // The alias is needed here: the comma in QMap<QString, QString> would split the argument
        // of the QFETCH macro.
        QFETCH(Variables, variables);
        QMap<QString, QString> table;
        // body() also fills the table, so this comparison has to come before the one of the
        // variables.
        QCOMPARE(body(elements, &table), expected);
        QCOMPARE(table, variables);
    }

    // A relative path is looked for as it stands, then in the default output
    // folder, and is otherwise taken as in the program's output folder.
    void imagePaths()
    {
        QTemporaryDir output;
        // The folder must exist first, since opening a file for writing does not create its
        // directories.
        QVERIFY(QDir().mkpath(output.filePath("default/img")));
        // An empty file is enough because the lookup depends on existence, not on content. The
        // temporary QFile closes it at the end of the statement.
        QFile(output.filePath("default/img/a.png")).open(QIODevice::WriteOnly);
        // The order of the fields counts: the default output folder comes first, the program's
        // output folder second.
        const ReportDocument::Folders folders{output.filePath("default"), output.filePath("work")};
        // The path is put into the JSON unescaped, so it must not hold quotes or backslashes.
        const auto path = [&](const QString &stored) {
            const QString text = document(
                QStringLiteral(R"({"elements": [{"type": "image", "data": {"imagePath": "%1"}}]})")
                    .arg(stored)
                    .toUtf8(),
                folders);
            // 12 is the length of "\detokenize{", so start points at the first character of the
            // path. The path ends at "}}", which closes \detokenize and \includegraphics together,
            // so a tested path must not contain that pair.
            const int start = text.indexOf("\\detokenize{") + 12;
            return text.mid(start, text.indexOf("}}", start) - start);
        };
        // The three cases in turn: a file found in the default folder, a file found nowhere, which
        // still gets a path in the work folder, and an absolute path, which stays as it is.
        QCOMPARE(path("img/a.png"), output.filePath("default/img/a.png"));
        QCOMPARE(path("img/b.png"), output.filePath("work/img/b.png"));
        QCOMPARE(path(output.filePath("default/img/a.png")), output.filePath("default/img/a.png"));
    }

    void fetchScriptInNameOrder()
    {
        QByteArray elements = "[";
        // Eleven elements are the fewest that yield a two-digit index, 10, and so reveal whether
        // names are sorted as text or as numbers. The comma is written before every element but
        // the first.
        for (int i = 0; i < 11; ++i)
            elements += QStringLiteral("%1{\"type\": \"text\", \"data\": {\"text\": \"x%2\", "
                                       "\"textType\": \"R\"}}")
                            .arg(QLatin1String(i ? "," : ""))
                            .arg(i)
                            .toUtf8();
        QMap<QString, QString> variables;
        // The file name is an expression too and joins the same table, so that one script can
        // fetch it along with the elements.
        document(R"({"filename": "ff", "filenameExpr": true, "elements": )" + elements + "]}", {},
                 &variables);
        // Eleven elements plus the file name.
        QCOMPARE(variables.size(), 12);
        // The file name comes first merely because "o" sorts before "r".
        QCOMPARE(variables.firstKey(), QStringLiteral("orvo_reportname"));
        QStringList reported;
        // Picks from each statement the reported name and the expression that is evaluated. The
        // optional x is left out of the capture, so "x10" is listed as 10 while "ff" stays whole.
        auto statements =
            QRegularExpression("reportValue\\(\"([^\"]+)\", eval\\(parse\\(text = \"x?(\\w+)\"")
                .globalMatch(ReportDocument::fetchScript(variables));
        while (statements.hasNext()) {
            const QRegularExpressionMatch statement = statements.next();
            reported << statement.captured(1) + "=" + statement.captured(2);
        }
        // As text, report_int_10 sorts before report_int_2. Checking name and expression in pairs
        // shows that each value is still reported under its own name in that order.
        QCOMPARE(reported.mid(0, 5),
                 (QStringList{"orvo_reportname=ff", "report_int_0=0", "report_int_1=1",
                              "report_int_10=10", "report_int_2=2"}));
        QCOMPARE(reported.size(), 12);
        // Without variables there is no script at all, not even a frame around nothing.
        QVERIFY(ReportDocument::fetchScript({}).isEmpty());
    }

    // How R errors name the fields.
    void fieldLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("file name") << "orvo_reportname"
                                   << "file name";
        // Indexes count from 0 but the label counts from 1 for the reader, so index 10 is named
        // element 11.
        QTest::newRow("element") << "report_int_10"
                                 << "element 11";
        // Any name outside the two patterns above is shown unchanged.
        QTest::newRow("title part") << "text2"
                                    << "text2";
    }
    void fieldLabels()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(ReportDocument::fieldLabel(name), label);
    }

    void substitution_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Three kinds of name: a has a value and is replaced at both places, b is a known variable
        // without a value and becomes empty, and c is no variable, so its placeholder stays. Hence
        // "1-", "-", "<[[c]]>-" and "1".
        QTest::newRow("values, missing value, unknown name") << "<[[a]]>-<[[b]]>-<[[c]]>-<[[a]]>"
                                                             << "1--<[[c]]>-1";
        // An inserted value is not searched again. The text that v brings in stays as it is, while
        // the separate placeholder after it becomes 1.
        QTest::newRow("a value holding a placeholder") << "<[[v]]> <[[a]]>"
                                                       << "<[[a]]> 1";
        QTest::newRow("accents") << QStringLiteral("R\u00E9union \u00E0 Besan\u00E7on, \u00C9cole")
                                 << QStringLiteral("R\\'{e}union \\`{a} Besan\\c{c}on, \u00C9cole");
        // Accents on i go over \i, the letter without its dot, so that the dot and the accent do
        // not overlap.
        QTest::newRow("every accent")
            << QStringLiteral(
                   "\u00E9\u00E8\u00EA\u00EB\u00E0\u00F4\u00E2\u00FB\u00F9\u00EE\u00EF\u00E7")
            << "\\'{e}\\`{e}\\^{e}\\\"{e}\\`{a}\\^{o}\\^{a}\\^{u}\\`{u}\\^{\\i}\\\"{\\i}\\c{c}";
        // Conversion covers values as well as the surrounding text, so accents coming from R are
        // treated in the same way.
        QTest::newRow("accents in values") << "<[[w]]>"
                                           << "caf\\'{e}";
        // A placeholder that is never closed is ordinary text and must not swallow the rest or end
        // in an error.
        QTest::newRow("unclosed") << "x <[[a"
                                  << "x <[[a";
    }
    void substitution()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Here only the keys matter: they decide which placeholders count as known. The
        // replacements come from the callback, which returns an empty string for b because
        // QMap::value() falls back to a default.
        const QMap<QString, QString> variables{{"a", ""}, {"b", ""}, {"v", ""}, {"w", ""}};
        const QMap<QString, QString> values{
            {"a", "1"}, {"v", "<[[a]]>"}, {"w", QStringLiteral("caf\u00E9")}};
        QCOMPARE(ReportDocument::substitute(
                     text, variables, [&](const QString &name) { return values.value(name); }),
                 expected);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << 1.0 << "1";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("1.25") << 1.25 << "1.25";
        // Numbers are written with six significant digits and without trailing zeros. A million
        // needs seven digits, so it turns to exponent form, and 1.2345678 is rounded to 1.23457.
        QTest::newRow("million") << 1e6 << "1e+06";
        QTest::newRow("seven digits") << 1.2345678 << "1.23457";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ReportDocument::numberText(value), text);
    }

    void commands_data()
    {
        // Arguments arrive as text, with the position first. The type is the number stored in the
        // element for its kind.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("position");
        QTest::addColumn<QVariantMap>("data");
        // The command has no argument that marks the title as an expression, yet titleR is set to
        // false, so the stored data state it outright.
        QTest::newRow("title") << "report.addTitle" << QVariantList{"3", "T", "section", "toc"} << 0
                               << 3
                               << QVariantMap{{"title", "T"},
                                              {"titleR", false},
                                              {"titleStyle", "section"},
                                              {"titleNumbering", "toc"}};
        // A position that is not a number counts as 0.
        QTest::newRow("text") << "report.addText" << QVariantList{"x", "Hello"} << 1 << 0
                              << QVariantMap{{"text", "Hello"}, {"textType", "static"}};
        // The position is kept in 16 bits, so a larger one wraps around: 70000 - 65536 = 4464. The
        // scale is stored as a number although it arrives as text.
        QTest::newRow("image") << "report.addImage"
                               << QVariantList{"70000", "p.png", "i", "C", "0.5"} << 2 << 4464
                               << QVariantMap{{"imagePath", "p.png"},
                                              {"imagePathR", false},
                                              {"id", "i"},
                                              {"caption", "C"},
                                              {"imageScale", 0.5}};
        QTest::newRow("table") << "report.addTable"
                               << QVariantList{"1", "m", "i", "C", "FALSE", "l", "x"} << 3 << 1
                               << QVariantMap{{"tableVariable", "m"}, {"id", "i"},
                                              {"caption", "C"},       {"tableStyle", "FALSE"},
                                              {"tableAlign", "l"},    {"tableFirstCell", "x"}};
        QTest::newRow("equation") << "report.addEquation" << QVariantList{"0", "a=b", "", "TRUE"}
                                  << 4 << 0
                                  << QVariantMap{{"equation", "a=b"},
                                                 {"equationR", false},
                                                 {"id", ""},
                                                 {"equationNumbered", "TRUE"}};
        QTest::newRow("new page") << "report.addNewPage" << QVariantList{"2"} << 5 << 2
                                  << QVariantMap{};
        // Text that is no number becomes a space of 0, not the 0.5 cm used when an element has no
        // data.
        QTest::newRow("space not a number") << "report.addVSpace" << QVariantList{"0", "wide"} << 6
                                            << 0 << QVariantMap{{"space", 0.0}};
        // An unknown kind is built as a title, type 0. A list given as position counts as 0, and
        // arguments that were not passed leave their keys out, so neither titleStyle nor
        // titleNumbering appears.
        QTest::newRow("unknown kind, position a list")
            << "report.addChart" << QVariantList{QStringList{"1", "2"}, "T"} << 0 << 0
            << QVariantMap{{"title", "T"}, {"titleR", false}};
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QVariantList, arguments);
        QFETCH(int, type);
        QFETCH(int, position);
        QFETCH(QVariantMap, data);
        // This holds for report.addChart as well, so the check accepts names beyond the kinds that
        // are built. The last line of this test shows that another report function is refused.
        QVERIFY(ReportCommand::isAddition(command));
        const ReportElement element = ReportCommand::element(command, arguments);
        QCOMPARE(element.type, type);
        // The cast gives both sides the same type, which QCOMPARE requires; the position is stored
        // in a narrower one.
        QCOMPARE(int(element.position), position);
        QCOMPARE(element.data, data);
        QVERIFY(!ReportCommand::isAddition("report.generatetable"));
    }

    // The "formats" list: the PDF always, the others when known.
    void formats_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("problem");
        QTest::newRow("absent") << QByteArray("{}") << QStringList{"pdf"} << "";
        // The PDF moves to the front wherever it is listed, repeated names are kept once, and the
        // others stay in the order given: html before docx here.
        QTest::newRow("all") << QByteArray(R"({"formats": ["html", "pdf", "docx", "html"]})")
                             << QStringList{"pdf", "html", "docx"} << "";
        // One bad name does not discard the list: docx is kept and all unknown names are reported
        // in a single message. Names are case sensitive, so "PDF" is unknown.
        QTest::newRow("unknown") << QByteArray(R"({"formats": ["docx", "odt", "PDF"]})")
                                 << QStringList{"pdf", "docx"}
                                 << "Unknown report formats \"odt\", \"PDF\": the formats are "
                                    "pdf, docx, html.";
        // A bare string is not read as a list of one. The PDF is still made, and the problem text
        // tells what is expected.
        QTest::newRow("not a list")
            << QByteArray(R"({"formats": "docx"})") << QStringList{"pdf"}
            << R"("formats" is a list of format names, such as ["pdf", "docx", "html"].)";
    }
    void formats()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, names);
        QFETCH(QString, problem);
        const ReportDefinition::Formats formats = ReportDefinition::parse(json).formats();
        QCOMPARE(formats.names, names);
        QCOMPARE(formats.problem, problem);
    }

    // What pandoc reads, how it is called, and what its log tells.
    void pandocConversion()
    {
        // Built from near misses: \todays begins like \today, and /pq begins like the folder /p.
        // Neither may be changed by a search for the shorter text.
        const QString latex =
            "\\date{\\today}\n\\newcommand{\\R}{x}\n\\hypersetup{a}\n"
            "\\begin{document}\n\\includegraphics[scale=1]{\\detokenize{a_b.png}}"
            "\\includegraphics{/p/c.png}\\includegraphics{/pq/d.png}\n\\today\\ and \\todays\n";
        const QDate day(2026, 3, 5);
        // The date is filled in both before and after \begin{document}, \detokenize is unwrapped,
        // and a path below a resource folder becomes relative: /p/c.png gives c.png. /pq/d.png
        // stays, since the folder must match as a whole and not as a mere prefix.
        QCOMPARE(PandocConversion::input(latex, {"/p"}, day, "english"),
                 QString("\\date{March 5, 2026}\n\\newcommand{\\R}{x}\n\\hypersetup{a}\n"
                         "\\begin{document}\n\\includegraphics[scale=1]{a_b.png}"
                         "\\includegraphics{c.png}\\includegraphics{/pq/d.png}\nMarch 5, "
                         "2026\\ and \\todays\n"));
        // The babel language decides both the month names and the order of day and month; British
        // differs from English in the order alone.
        QVERIFY(PandocConversion::input(latex, {"/p"}, day, "french")
                    .startsWith("\\date{5 mars 2026}"));
        QVERIFY(PandocConversion::input(latex, {"/p"}, day, "british")
                    .startsWith("\\date{5 March 2026}"));

        // Equations numbered as LaTeX numbers them, and so are references.
        QCOMPARE(PandocConversion::input("\\begin{document}\nsee \\ref{eq:b} and \\eqref{eq:b}\n"
                                         "\\begin{equation}\na\n\\end{equation}\n"
                                         "\\begin{equation}\nb\n\t\\label{eq:b}\n\\end{equation}\n",
                                         {}, day, "english"),
                 QString("\\begin{document}\nsee 2 and (2)\n\\[a \\qquad (1)\n\\]\n"
                         "\\[b \\qquad (2)\n\\]\n"));

        // The third argument asks for the contents and the last one tells whether pandoc knows
        // --embed-resources; false falls back to --self-contained.
        const QStringList html =
            PandocConversion::arguments("html", "o.html", true, {"/p", "/q"}, false);
        // The folders go into one option, joined by colons in the order given.
        QVERIFY(html.contains("--mathml") && html.contains("--self-contained") &&
                html.contains("--toc") && html.contains("--resource-path=/p:/q"));
        QVERIFY(PandocConversion::arguments("html", "o.html", false, {"/p"}, true)
                    .contains("--embed-resources"));
        // Word output leaves out --mathml, which is for HTML, but still has its sections numbered.
        const QStringList word = PandocConversion::arguments("docx", "o.docx", false, {"/p"}, true);
        QVERIFY(!word.contains("--toc") && !word.contains("--mathml") &&
                word.contains("--number-sections"));
        // The version is taken from the first line, whatever follows it and whether the program is
        // called pandoc or pandoc.exe. The expected answer changes between 2.17 and 2.19.
        QVERIFY(!PandocConversion::knowsEmbedResources("pandoc 2.17.1.1\nCompiled with"));
        QVERIFY(PandocConversion::knowsEmbedResources("pandoc 2.19\n"));
        QVERIFY(PandocConversion::knowsEmbedResources("pandoc.exe 3.1.3\n"));

        // Only what the preamble loses counts; link colours are no loss.
        const QString log = "[INFO] Skipped '\\hypersetup{a}' at line 3 column 2\n"
                            "[INFO] Skipped '\\pagestyle{fancy}' at line 2 column 9\n"
                            "[INFO] Skipped '\\newpage' at line 6 column 9\n"
                            "[WARNING] Could not fetch resource x.png\n";
        QCOMPARE(PandocConversion::skippedPreambleCommands(log, latex),
                 QStringList{"\\pagestyle{fancy}"});
        // Entries marked INFO are left out, and the [WARNING] tag is cut from the text that is
        // returned.
        QCOMPARE(PandocConversion::warnings(log), QStringList{"Could not fetch resource x.png"});
    }
};

// The include after this line is needed because the class with Q_OBJECT is declared in a source
// file, so its generated code has to be compiled where the class is visible.
ORVO_TEST_MAIN(TestReportDocument)
#include "tst_reportdocument.moc"

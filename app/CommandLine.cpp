/*
 * Turns the program's arguments into a CommandLine value and supplies the help text. parse() first
 * reads the arguments from left to right into the fields, then runs a row of checks that refuse
 * options which do not fit the mode. Nothing is printed here and the process is not ended: a
 * problem goes back to the caller as mode Error with a text in error, and the first one found is
 * kept.
 */
#include "CommandLine.h"

#include "ReportDefinition.h"

// An option given twice keeps its last value, while arguments that are not options pile up in
// folders until the mode is known.
CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    // Takes the next argument as the value of option i. It moves i forward through the reference,
    // so the loop does not read the value again as an argument of its own.
    const auto value = [&](int &i, QString *target) {
        // A following argument that starts with two dashes is not taken as a value: "--run
        // --keep-going" gives "--run needs a value". One dash is let through, so a file name may
        // start with it. On an error the target is left untouched.
        if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
            line.error = QStringLiteral("%1 needs a value").arg(arguments.at(i));
            return;
        }
        *target = arguments.at(++i);
    };
    // An error ends the loop, so later arguments cannot replace its text.
    for (int i = 0; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString &argument = arguments.at(i);
        // Returns at once and skips the checks below: "--run a.kel --help" shows the help. An
        // error found earlier still wins, as in "--unknown --help".
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.mode = Help;
            return line;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            line.mode = Version;
            return line;
        }
        if (argument == QLatin1String("--run")) {
            // Finding --summary already set makes the mode Error; the --summary branch does the
            // same the other way round. The text for it is filled in after the loop, unless the
            // value is missing and gives its own.
            line.mode = line.mode == Summary ? Error : Run;
            value(i, &line.package);
        } else if (argument == QLatin1String("--answers")) {
            value(i, &line.answers);
        } else if (argument == QLatin1String("--output")) {
            value(i, &line.output);
        } else if (argument == QLatin1String("--record")) {
            value(i, &line.record);
        } else if (argument == QLatin1String("--dev")) {
            value(i, &line.devFolder);
        } else if (argument == QLatin1String("--formats")) {
            QString names;
            value(i, &names);
            // Empty parts are dropped, so "pdf,,docx" asks for two formats.
            const ReportDefinition::Formats formats =
                ReportDefinition::formatsOf(names.split(QLatin1Char(','), Qt::SkipEmptyParts));
            // If the value itself was missing, names is empty here and the text from value() is
            // kept.
            if (line.error.isEmpty() && !formats.problem.isEmpty())
                line.error = formats.problem;
            line.formats = formats.names;
        } else if (argument == QLatin1String("--keep-going")) {
            line.keepGoing = true;
        } else if (argument == QLatin1String("--summary")) {
            line.mode = line.mode == Run ? Error : Summary;
        } else if (argument == QLatin1String("--json")) {
            line.json = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            line.error = QStringLiteral("unknown option %1").arg(argument);
        } else {
            // Whether this is a program or a folder of runs depends on --summary, which may still
            // follow, so it is sorted out after the loop.
            line.folders << argument;
        }
    }
    if (line.mode == Error && line.error.isEmpty())
        line.error = QStringLiteral("--run and --summary are one each");
    // Without --summary, what is not an option names the program.
    if (line.mode != Summary && !line.folders.isEmpty()) {
        // Counts the programs named in each possible way. "a.kel" alone gives 1 and passes; "--run
        // a.kel b.kel" gives 1 + 1 = 2 and is refused, as is "--dev FOLDER a.kel".
        const int programs =
            line.folders.size() + int(!line.package.isEmpty()) + int(!line.devFolder.isEmpty());
        if (programs > 1 && line.error.isEmpty())
            line.error = QStringLiteral("one program at a time");
        line.package = line.folders.takeFirst();
    }
    // Help and Version have returned by now, so this meets --dev together with --run or --summary.
    if (line.error.isEmpty() && line.mode != Window && !line.devFolder.isEmpty())
        line.error = QStringLiteral("--dev goes with a window run");
    if (line.error.isEmpty() && line.mode == Run && !line.record.isEmpty())
        line.error = QStringLiteral("--record goes with a window run");
    // A window run takes its answers from the user, so the options for an unattended run are
    // refused rather than silently ignored. For formats, the test is whether a value was set, not
    // what it holds.
    if (line.error.isEmpty() && line.mode == Window &&
        (!line.answers.isEmpty() || !line.output.isEmpty() || line.keepGoing || line.formats))
        line.error =
            QStringLiteral("--answers, --output, --keep-going and --formats go with --run");
    if (line.error.isEmpty() && line.mode == Summary &&
        (!line.package.isEmpty() || !line.answers.isEmpty() || !line.output.isEmpty() ||
         !line.record.isEmpty() || line.keepGoing || line.formats))
        line.error = QStringLiteral("--summary reads run records only");
    // The free arguments are still in folders here, because the step that moves one to package
    // leaves out Summary.
    if (line.error.isEmpty() && line.mode == Summary && line.folders.isEmpty())
        line.error = QStringLiteral("--summary needs the folders of the runs");
    if (line.error.isEmpty() && line.mode != Summary && line.json)
        line.error = QStringLiteral("--json goes with --summary");
    // Ties the two fields together: after the checks, mode is Error exactly when error has a text,
    // so a caller can go by the mode alone.
    if (!line.error.isEmpty())
        line.mode = Error;
    return line;
}

// Nothing links this text to parse(): an option added or changed there has to be changed here by
// hand. The adjacent literals are joined into one string, so each line carries its own line break.
QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: orvo [program.kel] [--record answers.json]\n"
        "       orvo --dev FOLDER [--record answers.json]\n"
        "       orvo --run program.kel [--answers answers.json] [--output FOLDER] [--keep-going]\n"
        "                  [--formats pdf,docx,html]\n"
        "       orvo --summary FOLDER... [--json]\n"
        "\n"
        "Runs statistical programs written in R.\n"
        "\n"
        "Without options, opens the window, and the program when one is given.\n"
        "\n"
        "  --run PROGRAM     run PROGRAM without a window, filling its forms from the\n"
        "                    answers file; progress and problems go to standard error\n"
        "  --answers FILE    the answers: for each form file, its values by widget id\n"
        "                    (a list of such maps for a form visited more than once),\n"
        "                    or a list of actions ({\"set\": id, \"value\": v},\n"
        "                    {\"press\": id}) done in order, each value running the\n"
        "                    field's onChange code and each press the button's onPress\n"
        "                    code; not needed without forms. Each value is taken\n"
        "                    exactly as its widget would take it, or the run fails\n"
        "                    (status 4): texts as they are, whole numbers only where\n"
        "                    whole, a choice only if offered (a list for a select),\n"
        "                    true or false for a checkbox, two numbers for a pair, a\n"
        "                    date (dd/MM/yyyy or YYYY-MM-DD) only in a date field and\n"
        "                    only if the day exists; see orvo(1)\n"
        "  --output FOLDER   where the program's output folder goes (default: the\n"
        "                    output folder of the options)\n"
        "  --keep-going      let R errors in scripts and missing R packages pass,\n"
        "                    as the window does\n"
        "  --dev FOLDER      run the program in FOLDER as it stands, without packing:\n"
        "                    checked first as orvo-pack --check does, and offered for\n"
        "                    reloading whenever a file in FOLDER changes; a reload\n"
        "                    keeps R's workspace and shows the current step again\n"
        "  --formats LIST    the files each report writes, of pdf, docx and html, in\n"
        "                    place of the report's own \"formats\"; the PDF is always\n"
        "                    made, the Word and HTML files by pandoc\n"
        "  --record FILE     in a window run, write what was submitted in the forms\n"
        "                    (and the actions that ran R code) to FILE, as answers\n"
        "                    for --run\n"
        "  --summary FOLDER...  list the runs whose records (run.json) lie below the\n"
        "                    folders, one CSV row each: folder, program, answers file,\n"
        "                    exit status, start, seconds and the outputs with their\n"
        "                    SHA-256\n"
        "  --json            with --summary, the same as JSON\n"
        "  --help            show this help\n"
        "  --version         show the version\n"
        "\n"
        "Exit status of --run: 0 the program reached its end; 2 wrong command line;\n"
        "3 the program was refused; 4 an answer is missing or does not fit its field;\n"
        "5 a form refused its input; 6 an R error in a script or a report field;\n"
        "7 a report did not compile; 8 R stopped or does not answer; 9 R lacks\n"
        "packages the program uses; 10 another run is writing into the same output\n"
        "folder, or the run's files could not be written; 130 and 143 stopped by\n"
        "SIGINT (Ctrl+C) or SIGTERM.\n"
        "Exit status of --summary: 0 every run reached its end; 1 a run failed, or a\n"
        "record or folder could not be read; 2 wrong command line.\n");
}

#pragma once

#include "ReportDefinition.h"

#include <QString>

// Where a report's files go, how they are written, and how texify is reached.
class ReportFiles
{
public:
    // The step file's name without folder, up to its first dot.
    static QString baseName(const QString &stepFile);
    static QString sourceName(const QString &base) { return "report-" + base + ".tex"; }
    static QString finalName(const QString &base) { return "report2-" + base + ".tex"; }
    static QString pdfName(const QString &base) { return "report2-" + base + ".pdf"; }
    static QString logName(const QString &base) { return "report2-" + base + ".log"; }

    // The report's output path: the name R computed or the definition's
    // name, relative ones in `workingDirectory`; without a name (R computed
    // none), the step file's base name.
    static QString outputPath(const ReportDefinition &definition, const QString &computedName,
                              const QString &workingDirectory, const QString &stepFile);
    // The file beside the output path with its base name and `suffix`.
    static QString besideOutput(const QString &output, const QString &suffix);
    // `path` with "-<number>" after its base name: "a/rep.pdf", 2 gives
    // "a/rep-2.pdf".
    static QString numberedPath(const QString &path, int number);
    // LaTeX's first error in its log, in TeX's own form: the line "! <what>"
    // (also when LaTeX put the file and line in front, as texify asks), then
    // the line "l.<n> <text>" where TeX stopped, when the log has one before
    // the next error; "" when the log holds no error. TeX quotes the line
    // only up to where it stopped, so line n of `tex`, the text it compiled,
    // follows whole when there is one.
    static QString firstLatexError(const QString &log, const QString &tex = QString());
    // Whether TeX stopped at a character it gives a meaning to (_ ^ & # $),
    // as text from R that nobody escaped brings in.
    static bool atSpecialCharacter(const QString &error);

    // Put `data`, or a copy of the file `source`, at `path`, in place of the
    // file there only once the new one is whole: on a full disk the old one
    // stays. Missing folders are made. Return why they could not; "" when
    // they could.
    static QString writeWhole(const QString &path, const QByteArray &data);
    static QString copyWhole(const QString &source, const QString &path);

    // Why the configured texify cannot be used, as the status to show; ""
    // when it can. `configured` tells whether the setting exists at all.
    static QString texifyProblem(bool configured, const QString &path);
    // A texify on a network share is run through a batch file.
    static bool isNetworkShare(const QString &path);
    // The batch file that compiles a copy `name` + ".tex" of the final text
    // with texify on a network share and moves the PDF into place.
    static QString networkShareBatch(const QString &texifyPath, const QString &programFolder,
                                     const QString &name, const QString &base);
    // Twelve letters and digits from the process's seeded generator.
    static QString randomName();
};

#pragma once

#include <QString>
#include <QVector>

struct ProgramContents;

// One thing wrong with a program, in one of its files.
struct CheckProblem
{
    enum Severity { Error, Warning, Note };

    Severity severity = Error;
    // Entry name; "" for the package as a whole.
    QString file;
    // From 1; 0 when the place in the file is not known.
    int line = 0;
    QString message;

    bool operator==(const CheckProblem &other) const
    {
        return severity == other.severity && file == other.file && line == other.line &&
               message == other.message;
    }
};

// R code of a program, which only R can tell well formed: a script of the
// package, or an expression written in a step file.
struct CheckRCode
{
    // How a failure to parse it is reported.
    CheckProblem::Severity severity = CheckProblem::Error;
    // Entry name the problem is reported in: the script, or the step file.
    QString file;
    // Where the expression stands in `file` (0 when not known); for a
    // script, R names the line.
    int line = 0;
    // What the expression is, as the problem names it:
    // "widget \"age\": \"condition\"". Empty for a script.
    QString what;
    // The expression, or the script's file on disk.
    QString text;
    bool script = false;
};

// What a program's author should hear before shipping it: everything that
// makes ORVO refuse the program or stop in it (errors), and what looks
// unintended (warnings). The package is read with the parsers the runner
// uses, and its steps are walked the way the runner walks them. The R code
// is only gathered here: R parses it (RScriptCheck of orvo-pack).
class ProgramCheck
{
public:
    // The problems found; the R code to parse into `rCode` when given.
    static QVector<CheckProblem> check(const ProgramContents &contents,
                                       QVector<CheckRCode> *rCode = nullptr);

    static int count(const QVector<CheckProblem> &problems, CheckProblem::Severity severity);
    // "file:line: error: message" a line, then how many errors and warnings.
    static QString text(const QVector<CheckProblem> &problems);
    // {"errors": n, "warnings": n, "problems": [{"severity", "file", "line", "message"}]}
    static QByteArray json(const QVector<CheckProblem> &problems);
};

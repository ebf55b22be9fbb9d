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

// What a program's author should hear before shipping it: everything that
// makes ORVO refuse the program or stop in it (errors), and what looks
// unintended (warnings). The package is read with the parsers the runner
// uses, and its steps are walked the way the runner walks them.
class ProgramCheck
{
public:
    static QVector<CheckProblem> check(const ProgramContents &contents);

    static int count(const QVector<CheckProblem> &problems, CheckProblem::Severity severity);
    // "file:line: error: message" a line, then how many errors and warnings.
    static QString text(const QVector<CheckProblem> &problems);
    // {"errors": n, "warnings": n, "problems": [{"severity", "file", "line", "message"}]}
    static QByteArray json(const QVector<CheckProblem> &problems);
};

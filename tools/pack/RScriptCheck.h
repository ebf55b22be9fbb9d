#pragma once

#include "ProgramCheck.h"

struct ProgramContents;

// Has R parse a program's R scripts, all in one R, and reports those it
// cannot parse, at the line R names.
class RScriptCheck
{
public:
    // `rPath` is R's executable; one problem for each script R refuses, or a
    // note when R could not be run.
    static QVector<CheckProblem> run(const QString &rPath, const ProgramContents &contents);
    // The R code that parses `files` and prints, for each one that fails,
    // its number from 1, a tab and R's message with tabs for line breaks.
    static QString parseCode(const QStringList &files);
    // The problems in that output; `scripts` are the entry names in order.
    static QVector<CheckProblem> problems(const QString &output, const QStringList &scripts);
};

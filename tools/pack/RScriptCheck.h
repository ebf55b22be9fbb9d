#pragma once

#include "ProgramCheck.h"

// Has R parse a program's R code, its scripts and the expressions of its
// step files, all in one R, and reports what R cannot parse.
class RScriptCheck
{
public:
    // `rPath` is R's executable; one problem for each piece of `code` R
    // refuses, or a note when R could not be run.
    static QVector<CheckProblem> run(const QString &rPath, const QVector<CheckRCode> &code);
    // The R code that parses `code` and prints, for each piece that fails,
    // its number from 1, a tab and R's message with tabs for line breaks.
    static QString parseCode(const QVector<CheckRCode> &code);
    // The problems in that output.
    static QVector<CheckProblem> problems(const QString &output, const QVector<CheckRCode> &code);
};

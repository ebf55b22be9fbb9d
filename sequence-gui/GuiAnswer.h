#pragma once

#include "GuiCode.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonValue>

// How the answers of an unattended run read as values of form widgets. An
// answer is taken as it stands or refused: what the window would change
// (cut, round, read as something else) is refused with why, so that a run
// never goes on with a value nobody gave. Each reading gives "" or why the
// answer is refused; the reason names the answer.
class GuiAnswer
{
    Q_DECLARE_TR_FUNCTIONS(GuiAnswer)

public:
    // The answer as a message names it: JSON, a long text cut, and what
    // could not be printed (control characters, halves of characters)
    // escaped.
    static QString named(const QJsonValue &value);
    // A JSON string that R can hold: no NUL character, no half of a
    // character (a lone UTF-16 surrogate, which no encoding carries to R).
    static QString text(const QJsonValue &value, QString *text);
    // The text of a number field: a JSON number (whole for integers),
    // written out in full, or a text that the field lets the user type
    // (spaces, apostrophes, a decimal comma; "" and "-" are no number). What
    // the form checks itself (range, required) is left to it.
    static QString numberText(const QJsonValue &value, GuiCode::NumberForm form, QString *text);
    // What a number field holds, as an answer: a JSON number when it holds
    // one, else its text (such as "" or "-"), which numberText takes back.
    static QJsonValue numberAnswer(const QString &text, GuiCode::NumberForm form);
    // A whole number: a JSON number or a text of digits.
    static QString wholeNumber(const QJsonValue &value, double *number);
    // A day of the calendar, written "dd/MM/yyyy" (as R gets it) or
    // "yyyy-MM-dd" (ISO 8601).
    static QString date(const QJsonValue &value, QDate *date);
};

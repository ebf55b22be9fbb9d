#pragma once

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

// The R code that form widgets write: names and numbers typed by the user,
// or set by R, become R values and never R code (texts go through
// RProtocol::rStringLiteral).
class GuiCode
{
    Q_DECLARE_TR_FUNCTIONS(GuiCode)

public:
    enum NumberForm { Integer, Decimal };

    // `id` as R reads a name: as it stands when it is a syntactic R name,
    // else between backquotes (backslashes and backquotes escaped), so that
    // no id runs code.
    static QString name(const QString &id);
    // One statement assigning `value` (R code) to the variable `id`.
    static QString assignment(const QString &id, const QString &value);

    // What the number fields accept while typing: an optional minus, digits,
    // white space and apostrophes (thousands), and for decimals at most one
    // "," or "." with more digits and white space.
    static const QRegularExpression &pattern(NumberForm form);
    // The field text without spaces and apostrophes; decimals with "," read
    // as ".".
    static QString normalised(const QString &text, NumberForm form);
    // Normalised text that stands for no value: empty, or a lone minus.
    static bool isMissing(const QString &normalised);
    // Normalised text that is a number R reads as one of the form: an
    // integer within R's integers, a finite decimal.
    static bool isNumber(const QString &normalised, NumberForm form);
    // The R value of a field text: a number literal (integers with "L"), or
    // NA of the form's type when the text is missing or no number.
    static QString numberValue(const QString &text, NumberForm form);

    // The checks of a number field's normalised text, each the message to
    // show or "". Text put in by R or by "gui.setValue" was never checked
    // while typing, so it may be no number at all. A bound is compared as a
    // number of the form (unreadable text counts as 0); an empty bound is
    // none.
    static QString notANumber(const QString &normalised, NumberForm form);
    static QString belowMinimum(const QString &normalised, NumberForm form, const QString &minimum);
    static QString aboveMaximum(const QString &normalised, NumberForm form, const QString &maximum);
    // An R expression as one value inside other code: comments and
    // several statements in it stay its own.
    static QString enclosed(const QString &expression);

private:
    static bool inRange(const QString &normalised, NumberForm form);
};

#pragma once

#include "ReportDefinition.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The LaTeX source of a report: the preamble, the title part, the elements
// and the closing line. Fields that R computes are written as placeholders
// "<[[name]]>" and listed in the variable table (name -> R expression), which
// the fetch script has R report; the substitution then puts R's values in.
class ReportDocument
{
public:
    // Where relative image paths are looked for after the path itself: the
    // default output folder, then the program's output folder (the fallback).
    struct Folders
    {
        QString outputFolder;
        QString workingDirectory;
    };
    using Values = std::function<QString(const QString &name)>;

    static QString placeholder(const QString &name);
    // The babel language of the "language" property.
    static QString babelLanguage(const QString &language);

    explicit ReportDocument(const ReportDefinition &definition);

    // The document for the working element list; fills variables().
    QString generate(const QVector<ReportElement> &elements, const Folders &folders);
    // Ordered by name.
    const QMap<QString, QString> &variables() const { return m_variables; }

    // What R reported under a name; nothing when it reported nothing.
    using Reported = std::function<std::optional<QString>(const QString &name)>;

    // The variable of the report's file name, when R computes it.
    static QString fileNameVariable();
    // One statement per variable, in name order, each reporting the value
    // of its expression under its name or, when R fails on the expression
    // or on its value, R's message under errorName(name); a failure does not
    // stop the fields after it. "" without variables.
    static QString fetchScript(const QMap<QString, QString> &variables);
    static QString errorName(const QString &name);
    // R's message for each variable it reported no value for, by name.
    static QMap<QString, QString> failures(const QMap<QString, QString> &variables,
                                           const Reported &reported);
    // The field of a variable as the report's author knows it.
    static QString fieldLabel(const QString &name);
    // Every placeholder of the table replaced by its value ("" for none),
    // then the accented small letters transliterated.
    static QString substitute(QString text, const QMap<QString, QString> &variables,
                              const Values &values);
    static QString transliterate(QString text);
    // At most six significant digits, the shorter of plain and exponent form.
    static QString numberText(double value);

private:
    QString preamble();
    QString titlePart();
    QString element(int index, const ReportElement &element, const Folders &folders);
    // The text of `field`, or its placeholder when `isR` (the expression
    // then goes to the table under `name`).
    QString field(const QString &name, const QString &text, bool isR);

    const ReportDefinition &m_definition;
    QMap<QString, QString> m_variables;
};

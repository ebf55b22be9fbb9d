#pragma once

#include <QString>
#include <QStringList>

class XlsxWorkbook;

// The instruction file: one "/name:field,field,..." a line, commas inside a
// field written as "{{comma}}" and line breaks as "{{newline}}".
class XlsxInstructions
{
public:
    struct Line
    {
        QString name;
        QStringList fields;
    };
    // An empty name for an empty line.
    static Line parse(const QString &line);
    // Applies every line in order; "" or the first failure with its line.
    static QString apply(const QString &text, XlsxWorkbook *workbook);
};

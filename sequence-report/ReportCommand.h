#pragma once

#include "ReportDefinition.h"

#include <QVariantList>

// What R's "report.add..." commands mean: the element to add. The arguments
// are those after the step reference, the position first.
class ReportCommand
{
public:
    static bool isAddition(const QString &command);
    // The kind from the name ("NewPage" is newpage; an unknown word a
    // title), the position from the first argument (0 unless it is a text
    // holding an integer, then its low 16 bits) and the kind's data. Values
    // are kept as R sent them; an argument R did not send leaves its key out.
    static ReportElement element(const QString &command, const QVariantList &arguments);
};

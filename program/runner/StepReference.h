#pragma once

#include <QString>

// A step of a sequence file; its view key is "file/step".
struct StepReference
{
    QString file;
    QString step;

    QString viewKey() const { return file + QLatin1Char('/') + step; }
};

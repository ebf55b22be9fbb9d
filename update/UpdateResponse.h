#pragma once

#include <QString>

// What the update server answers: the archive's address, then
// "|changelog:", then the changelog. No marker: no update.
struct UpdateResponse
{
    bool available = false;
    QString url;
    // Its first line only.
    QString changelog;

    static UpdateResponse parse(const QString &text);
};

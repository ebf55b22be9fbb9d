/*
 * Splits the answer at the first marker: "u|changelog:New" gives the url "u" and the changelog
 * "New", while text without it leaves `available` false.
 */
#include "UpdateResponse.h"

UpdateResponse UpdateResponse::parse(const QString &text)
{
    static const QString marker = QStringLiteral("|changelog:");
    UpdateResponse response;
    const int at = text.indexOf(marker);
    if (text.isEmpty() || at < 0)
        return response;
    response.available = true;
    response.url = text.left(at);
    response.changelog = text.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0);
    return response;
}

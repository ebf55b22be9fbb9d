/*
 * Tests configuration texts for truth and seeds std::rand().
 */
#include "CoreHelpers.h"

#include <QTime>

#include <cstdlib>

bool isTrue(const QString &text)
{
    return text == QLatin1String("1") || text == QLatin1String("true") ||
           text == QLatin1String("True") || text == QLatin1String("TRUE");
}

void seedRandomOnce()
{
    static const bool seeded = [] {
        // msec() lies between 0 and 999, so there are at most 1000 different seeds.
        std::srand(static_cast<unsigned>(QTime::currentTime().msec()));
        return true;
    }();
    Q_UNUSED(seeded)
}

#pragma once

#include <QString>

// Truth test for texts read from configuration entries: exactly "1", "true",
// "True" or "TRUE"; no trimming, no other spellings.
bool isTrue(const QString &text);

// Seeds the C library's random generator once per process with the
// millisecond part of the current time; later calls do nothing.
void seedRandomOnce();

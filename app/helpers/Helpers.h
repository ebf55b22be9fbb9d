#pragma once

#include <QString>

class QWidget;

// Truth test for texts read from configuration entries: exactly "1", "true",
// "True" or "TRUE"; no trimming, no other spellings.
bool isTrue(const QString &text);

// Modal error box with a single OK button. The expandable details are offered
// only when `details` is not empty. Returns when the user has closed it.
void showErrorBox(const QString &text, const QString &details = QString());

// Parentless empty widgets that take up the free space of a layout.
QWidget *createHorizontalFiller();
QWidget *createVerticalFiller();

// Seeds the C library's random generator once per process with the
// millisecond part of the current time; later calls do nothing.
void seedRandomOnce();

#pragma once

#include <QString>

class QWidget;

// Modal error box with a single OK button. The expandable details are offered
// only when `details` is not empty. Returns when the user has closed it.
void showErrorBox(const QString &text, const QString &details = QString());

// Parentless empty widgets that take up the free space of a layout.
QWidget *createHorizontalFiller();
QWidget *createVerticalFiller();

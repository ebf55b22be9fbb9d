#pragma once

#include <QString>

class QUrl;
class QWidget;

// Modal error box with a single OK button. The expandable details are offered
// only when `details` is not empty. Returns when the user has closed it.
void showErrorBox(const QString &text, const QString &details = QString());

// Opens a file or an address with the desktop's program for it. When the
// file is missing or the desktop cannot open it, a box over `parent` says so
// and names the path or address; the desktop may answer after this returns.
void openOnDesktop(const QUrl &url, QWidget *parent);

// Parentless empty widgets that take up the free space of a layout.
QWidget *createHorizontalFiller();
QWidget *createVerticalFiller();

#pragma once

#include <QDialog>

class QLabel;

// The About window: a fixed-size picture with the version and the rights line.
// It deletes itself when closed, so any number can be open at once.
class GUIAbout : public QDialog
{
    Q_OBJECT

public:
    explicit GUIAbout(QWidget *parent = nullptr);

    static QString versionText();
    // The rights line for the given year.
    static QString rightsText(int year);

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text;
};

#pragma once

#include "XlsxParts.h"

#include <QStringList>

#include <functional>

// The workbook's list of sheets, the one that edits go to, and changes to
// the list. Sheet names are matched without regard to case, as Excel does;
// formulas and defined names follow a sheet that is renamed, moved or
// removed.
class XlsxSheets
{
public:
    struct Sheet
    {
        QString name;
        QString part;
        QDomElement element; // in the workbook's list
    };

    explicit XlsxSheets(XlsxParts &parts)
        : m_parts(parts)
    {}

    // Checks the sheets of a workbook just opened and selects the first.
    QString open();

    QVector<Sheet> list() const;
    QStringList names() const;
    // -1 for no such sheet.
    int index(const QString &name) const;
    // "" for no such sheet.
    QString part(const QString &name) const;

    QString select(const QString &name);
    QString current() const { return m_current; }
    QString currentPart() const { return part(m_current); }

    QString add(const QString &name);
    QString copy(const QString &origin, const QString &target);
    QString move(const QString &origin, const QString &position);
    QString rename(const QString &from, const QString &to);
    QString remove(const QString &name);

    // The workbook's defined names, in order.
    QList<QDomElement> definedNames();
    // Every formula of every sheet, and every defined name, through
    // `rewrite`, with the sheet it is written on ("" for a workbook name).
    void rewriteFormulas(
        const std::function<QString(const QString &formula, const QString &host)> &rewrite);

private:
    QString validName(const QString &name, const QString &except = QString()) const;

    XlsxParts &m_parts;
    QString m_current;
};

/*
 * Passes each request on to the object that does the work, for sheets, cells, rows and columns or
 * drawings, all of which share one set of parts. Edits come back through checked(), so a part that
 * could not be parsed is reported even when the edit itself gave no error. open() comes first: it
 * loads the parts and selects the sheet that edits go to.
 */
#include "XlsxWorkbook.h"

QString XlsxWorkbook::open(const QString &path)
{
    // The sheet list lives in the parts, so it is opened only once they have loaded.
    const QString error = m_parts.open(path);
    return error.isEmpty() ? m_sheets.open() : error;
}

QString XlsxWorkbook::save(const QString &path)
{
    return m_parts.save(path);
}

// The operation is evaluated as the argument, so it has already run when failure() is asked here.
// Its own error wins over that of the parts.
QString XlsxWorkbook::checked(const QString &error) const
{
    return error.isEmpty() ? m_parts.failure() : error;
}

QStringList XlsxWorkbook::sheetNames() const
{
    return m_sheets.names();
}

QString XlsxWorkbook::selectSheet(const QString &name)
{
    return m_sheets.select(name);
}

QString XlsxWorkbook::setProperty(const QString &name, const QString &value)
{
    return checked(m_parts.setProperty(name, value));
}

QString XlsxWorkbook::addSheet(const QString &name)
{
    return checked(m_sheets.add(name));
}

QString XlsxWorkbook::copySheet(const QString &origin, const QString &target)
{
    return checked(m_sheets.copy(origin, target));
}

QString XlsxWorkbook::moveSheet(const QString &origin, const QString &position)
{
    return checked(m_sheets.move(origin, position));
}

QString XlsxWorkbook::renameSheet(const QString &from, const QString &to)
{
    return checked(m_sheets.rename(from, to));
}

QString XlsxWorkbook::removeSheet(const QString &name)
{
    return checked(m_sheets.remove(name));
}

QString XlsxWorkbook::moveLines(bool rows, const QString &origin, const QString &count, bool insert)
{
    return checked(m_lines.move(rows, origin, count, insert));
}

QString XlsxWorkbook::copyLines(bool rows, const QString &start, const QString &end,
                                const QString &count)
{
    return checked(m_lines.copy(rows, start, end, count));
}

QString XlsxWorkbook::setCells(const QString &cell, int columns, const QStringList &values)
{
    return checked(m_cells.set(cell, columns, values));
}

QString XlsxWorkbook::setNamed(const QString &name, int columns, const QStringList &values)
{
    return checked(m_cells.setNamed(name, columns, values));
}

QString XlsxWorkbook::merge(const QString &start, const QString &end, bool merged)
{
    return checked(m_cells.merge(start, end, merged));
}

// The drawing object is given no sheets, so the selected sheet's part is looked up here at each
// call.
QString XlsxWorkbook::insertImage(const QString &path, const QString &cell)
{
    return checked(m_drawing.insertImage(m_sheets.currentPart(), path, cell));
}

QString XlsxWorkbook::cells(const QString &reference, QString *error)
{
    return m_cells.read(reference, error);
}

/*
 * Shows the stored programs as a table, building rows only as the view asks for them. read()
 * fetches programs from the store in batches, drops those whose package file is missing and
 * remembers where it stopped, so that fetchMore() can go on from there. Sorting, adding and
 * updating go through reload(), which reads from the start again and moves the rows without losing
 * the view's selection; a new filter resets the model instead. Texts in m_shown take the place of
 * the store's until the next filter.
 */
#include "ProgramListModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {
// The cells' date formats, written without the cost of a locale-aware
// pattern: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
QString updatedText(const QDate &date)
{
    // An invalid date gives an empty cell. Otherwise month and day are padded with zeros: 5 March
    // 2024 becomes "2024-03-05".
    if (!date.isValid())
        return QString();
    int year, month, day;
    date.getDate(&year, &month, &day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return QString::fromLatin1(text);
}

QString executedText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const QTime time = dateTime.time();
    char text[16];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", time.hour(), time.minute(), time.second());
    return updatedText(dateTime.date()) + QLatin1String(text);
}
} // namespace

// Looks at the disk once for a path and keeps the answer, "missing" included, so that reading the
// list again at each search keystroke does not check every file anew.
bool ProgramListModel::packageExists(const QString &path)
{
    const auto known = m_fileExists.constFind(path);
    if (known != m_fileExists.constEnd())
        return *known;
    const bool exists = QFileInfo(path).isFile();
    m_fileExists.insert(path, exists);
    return exists;
}

ProgramListModel::ProgramListModel(ProgramListStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{}

int ProgramListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ProgramListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant ProgramListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts.at(size_t(index.column()));
    case Qt::ToolTipRole:
    // The path belongs to the first column only; asking another column for it gives nothing.
    case pathRole:
        return index.column() == 0 ? QVariant(row.path) : QVariant();
    default:
        return QVariant();
    }
}

QVariant ProgramListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0:
        return tr("Name");
    case 1:
        return tr("Version");
    case 2:
        return tr("Company");
    case 3:
        return tr("Date");
    case 4:
        return tr("Last time executed");
    default:
        return QVariant();
    }
}

// The order here is the column order, and must match headerData(), executedColumn and
// ProgramListStore::Field, to which sort() casts a column number.
ProgramListModel::Texts ProgramListModel::textsFor(const ProgramInfo &info)
{
    return {info.name, info.version, info.company, updatedText(info.updated),
            executedText(info.executed)};
}

// Reads on from `reading` until there are `wanted` rows and every path in `needed` has been met,
// or the list ends. It may return more than wanted: with 30 wanted and a needed path in 70th
// place, it returns 70 rows. A needed path that is no longer found makes it read to the end.
QVector<ProgramListModel::Row> ProgramListModel::read(Reading &reading, int wanted,
                                                      QSet<QString> needed)
{
    QVector<Row> rows;
    int limit = std::max(wanted, windowRows);
    while (!reading.atEnd && (rows.size() < wanted || !needed.isEmpty())) {
        const QVector<ProgramListStore::Listed> programs =
            m_store.findPrograms(m_filter, m_added, m_order, reading.position, limit);
        // A batch that is exactly full leaves this false even if it held the last programs; the
        // next read then finds nothing and sets it.
        reading.atEnd = programs.size() < limit;
        for (const ProgramListStore::Listed &program : programs) {
            if (rows.size() >= wanted && needed.isEmpty()) {
                // Programs of this batch are left over, so the end is not reached even if the
                // batch was short.
                reading.atEnd = false;
                break;
            }
            // Moved on before the file check, so that programs with missing packages are not
            // fetched again by the next read.
            reading.position = program.position;
            const ProgramInfo &info = program.info;
            if (!packageExists(info.path))
                continue;
            needed.remove(info.path);
            const auto shown = m_shown.constFind(info.path);
            rows.append({info.path, shown == m_shown.constEnd() ? textsFor(info) : *shown});
        }
        // Every window looks through the whole list: a search for a row
        // whose place is unknown takes ever larger ones.
        if (!needed.isEmpty())
            limit = limit > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                                : limit * 2;
        else
            limit = std::max(windowRows, wanted - rows.size());
    }
    return rows;
}

bool ProgramListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_reading.atEnd;
}

void ProgramListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<Row> rows = read(m_reading, windowRows);
    if (rows.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + rows.size() - 1);
    m_rows += rows;
    endInsertRows();
}

void ProgramListModel::setFilter(const QString &text)
{
    // A reset drops the selection, so no row has to be kept. The sort keys stay, and the new rows
    // come in the same order as before.
    beginResetModel();
    m_filter = text;
    m_added.clear();
    m_shown.clear();
    m_reading = Reading();
    m_rows = read(m_reading, windowRows);
    endResetModel();
}

void ProgramListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns)
        return;
    const auto field = ProgramListStore::Field(column);
    // Sorting again by an earlier column overrides its old place among the
    // keys.
    m_order.erase(std::remove_if(
                      m_order.begin(), m_order.end(),
                      [field](const ProgramListStore::SortKey &key) { return key.field == field; }),
                  m_order.end());
    // The newest key goes first and earlier ones break ties: sorting by company and then by name
    // orders equal names by company.
    m_order.prepend({field, order == Qt::DescendingOrder});
    reload(m_rows.size());
}

// Reads at least `wanted` rows from the start, if there are as many, and moves the model over to
// them. The view's selection and current cell are persistent indexes, so their rows must be among
// those read.
void ProgramListModel::reload(int wanted)
{
    QSet<QString> needed;
    for (const QModelIndex &index : persistentIndexList())
        needed.insert(m_rows.at(index.row()).path);
    Reading reading;
    // read() uses up its own copy of `needed`; the set here stays whole for the mapping below.
    QVector<Row> rows = read(reading, wanted, needed);
    m_reading = reading;

    // Rows are added at the end first and taken from the end last, so that
    // the rows in between move as one layout change.
    const int count = rows.size();
    if (count > m_rows.size()) {
        beginInsertRows(QModelIndex(), m_rows.size(), count - 1);
        m_rows.resize(count);
        endInsertRows();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QHash<QString, int> newRow;
    for (int row = 0; row < count; ++row) {
        if (needed.contains(rows.at(row).path))
            newRow.insert(rows.at(row).path, row);
    }
    // Asked for only after layoutAboutToBeChanged(), since views and selection models may create
    // persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const int row = newRow.value(m_rows.at(index.row()).path, -1);
        after.append(row < 0 ? QModelIndex() : this->index(row, index.column()));
    }
    // The row count must not change during a layout change. With 50 rows built and 40 read, ten
    // blank ones are added here, and rows 40 to 49 are removed at the end.
    rows.resize(std::max(count, m_rows.size()));
    m_rows = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (count < m_rows.size()) {
        beginRemoveRows(QModelIndex(), count, m_rows.size() - 1);
        m_rows.resize(count);
        endRemoveRows();
    }
}

void ProgramListModel::addProgram(const QString &path)
{
    // The package may have been looked for earlier and remembered as missing.
    m_fileExists.remove(path);
    if (!packageExists(path))
        return;
    if (!m_added.contains(path))
        m_added.append(path);
    // One row more than before, to make room for the new program; its place follows from the sort
    // order.
    reload(m_rows.size() + 1);
}

void ProgramListModel::updatePrograms(const QHash<QString, ProgramInfo> &byPath)
{
    // Kept for programs whose rows are not built yet, too: read() looks here whenever it makes a
    // row.
    for (auto program = byPath.constBegin(); program != byPath.constEnd(); ++program)
        m_shown.insert(program.key(), textsFor(*program));
    reload(m_rows.size());
}

void ProgramListModel::setExecuted(const QString &path, const QDateTime &time)
{
    const int at = rowOf(path);
    if (at >= 0) {
        Texts texts = m_rows.at(at).texts;
        // Only this cell changes; the others keep the texts they show now.
        texts[executedColumn] = executedText(time);
        m_shown.insert(path, texts);
    }
    // A row beyond those built may now belong among them.
    reload(m_rows.size());
}

void ProgramListModel::removeProgram(const QString &path)
{
    m_added.removeAll(path);
    m_shown.remove(path);
    const int at = rowOf(path);
    // The program's row may not have been built yet, and then the view has nothing to remove.
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    m_rows.remove(at);
    endRemoveRows();
}

int ProgramListModel::rowOf(const QString &path) const
{
    for (int row = m_rows.size() - 1; row >= 0; --row) {
        if (m_rows.at(row).path == path)
            return row;
    }
    return -1;
}

QString ProgramListModel::pathAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).path : QString();
}

QStringList ProgramListModel::allPaths()
{
    // A reading of its own, from the start of the list, leaves the model's rows and its place in
    // the list alone.
    Reading reading;
    QStringList paths;
    for (const Row &row : read(reading, std::numeric_limits<int>::max()))
        paths << row.path;
    return paths;
}

#include "ProgramListModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {
// The cells' date formats, written without the cost of a locale-aware
// pattern: "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
QString updatedText(const QDate &date)
{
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

bool ProgramListModel::packageExists(const QString &path)
{
    const auto known = m_fileExists.constFind(path);
    if (known != m_fileExists.constEnd())
        return *known;
    const bool exists = QFileInfo(path).isFile();
    m_fileExists.insert(path, exists);
    return exists;
}

ProgramListModel::ProgramListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    // "apple" next to "Apple", in every locale.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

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

ProgramListModel::Row ProgramListModel::rowFor(const ProgramInfo &info)
{
    return {info.path,
            {info.name, info.version, info.company, updatedText(info.updated),
             executedText(info.executed)}};
}

bool ProgramListModel::lessThan(const Row &a, const Row &b) const
{
    const auto column = size_t(m_sortColumn);
    const QString &left = (m_sortOrder == Qt::AscendingOrder ? a : b).texts[column];
    const QString &right = (m_sortOrder == Qt::AscendingOrder ? b : a).texts[column];
    // Dates are written with fixed-width digits: comparing code points is
    // comparing times, and much quicker than collating.
    if (m_sortColumn >= 3)
        return left < right;
    return m_collator.compare(left, right) < 0;
}

void ProgramListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    resort();
}

void ProgramListModel::resort()
{
    if (m_sortColumn < 0)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return lessThan(m_rows.at(a), m_rows.at(b)); });
    QVector<Row> sorted;
    sorted.reserve(m_rows.size());
    QVector<int> newRow(m_rows.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(std::move(m_rows[order.at(i)]));
        newRow[order.at(i)] = i;
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(this->index(newRow.at(index.row()), index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ProgramListModel::setPrograms(const QVector<ProgramInfo> &programs)
{
    QVector<Row> rows;
    rows.reserve(programs.size());
    for (const ProgramInfo &info : programs) {
        if (packageExists(info.path))
            rows.append(rowFor(info));
    }
    if (m_sortColumn >= 0) {
        std::stable_sort(rows.begin(), rows.end(),
                         [this](const Row &a, const Row &b) { return lessThan(a, b); });
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ProgramListModel::addProgram(const ProgramInfo &info)
{
    m_fileExists.remove(info.path);
    if (!packageExists(info.path))
        return;
    Row row = rowFor(info);
    // After the rows that compare equal, as appending and then sorting would.
    const int at =
        m_sortColumn < 0
            ? m_rows.size()
            : int(std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                   [this](const Row &a, const Row &b) { return lessThan(a, b); }) -
                  m_rows.begin());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
}

void ProgramListModel::updatePrograms(const QHash<QString, ProgramInfo> &byPath)
{
    int first = m_rows.size();
    int last = -1;
    for (int at = 0; at < m_rows.size(); ++at) {
        const auto found = byPath.constFind(m_rows.at(at).path);
        if (found == byPath.constEnd())
            continue;
        m_rows[at].texts = rowFor(*found).texts;
        first = std::min(first, at);
        last = at;
    }
    if (last >= 0)
        rowsChanged(first, last);
}

void ProgramListModel::setExecuted(const QString &path, const QDateTime &time)
{
    const int at = rowOf(path);
    if (at < 0)
        return;
    m_rows[at].texts[executedColumn] = executedText(time);
    rowsChanged(at, at);
}

void ProgramListModel::rowsChanged(int first, int last)
{
    emit dataChanged(index(first, 0), index(last, columns - 1));
    resort();
}

void ProgramListModel::removeProgram(const QString &path)
{
    const int at = rowOf(path);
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

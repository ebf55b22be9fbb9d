#pragma once

#include "ProgramListStore.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>

#include <array>

// The rows of the home page table: one per listed program, each cell the
// text it shows. Sorting compares those texts, so the two date columns sort
// chronologically.
class ProgramListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int columns = 5;
    static constexpr int executedColumn = 4;
    // Column 0 carries the package path under this role.
    static constexpr int pathRole = Qt::UserRole + 1;

    explicit ProgramListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces every row; programs whose package file is missing are left
    // out. The rows come in the current sort order. Each package file is
    // looked for once, not at every search keystroke, until
    // forgetFileChecks().
    void setPrograms(const QVector<ProgramInfo> &programs);
    void forgetFileChecks() { m_fileExists.clear(); }
    // Adds a row in its place in the current sort order, unless the package
    // file is missing.
    void addProgram(const ProgramInfo &info);
    // Rewrites the cells of the rows of the given package paths (the rows
    // keep their paths), then puts them back into sort order.
    void updatePrograms(const QHash<QString, ProgramInfo> &byPath);
    // Rewrites only the "Last time executed" cell of the row of `path`.
    void setExecuted(const QString &path, const QDateTime &time);
    void removeProgram(const QString &path);

    // The row of a package path, or -1.
    int rowOf(const QString &path) const;
    QString pathAt(int row) const;

private:
    struct Row
    {
        QString path;
        std::array<QString, columns> texts;
    };
    static Row rowFor(const ProgramInfo &info);
    bool lessThan(const Row &a, const Row &b) const;
    // Restores the sort order after rows changed in place.
    void resort();
    // Tells the view that rows `first` to `last` changed, then resorts.
    void rowsChanged(int first, int last);

    bool packageExists(const QString &path);

    QVector<Row> m_rows;
    QHash<QString, bool> m_fileExists;
    QCollator m_collator;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

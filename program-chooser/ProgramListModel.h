#pragma once

#include "ProgramListStore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <array>

// The rows of the home page table: one per listed program whose package file
// exists, each cell the text it shows. The store finds and orders the
// programs; rows are built a window at a time, as the view scrolls to them.
class ProgramListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int columns = 5;
    static constexpr int executedColumn = 4;
    // Column 0 carries the package path under this role.
    static constexpr int pathRole = Qt::UserRole + 1;
    // The programs one window reads from the store.
    static constexpr int windowRows = 256;

    explicit ProgramListModel(ProgramListStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Clicking a header orders by its column; ties keep the order before.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Lists the programs whose name or company contains `text`, all of them
    // for an empty text, in the current sort order. Each package file is
    // looked for once, not at every search keystroke, until
    // forgetFileChecks().
    void setFilter(const QString &text);
    void forgetFileChecks() { m_fileExists.clear(); }
    // A program that just joined the store: listed in its place in the
    // current sort order, whatever the search text, unless its package
    // file is missing.
    void addProgram(const QString &path);
    // Shows these cells in the rows of the given package paths (the rows
    // keep their paths) until the next search, then puts the rows back
    // into sort order.
    void updatePrograms(const QHash<QString, ProgramInfo> &byPath);
    // Shows this time in the "Last time executed" cell of the row of `path`.
    void setExecuted(const QString &path, const QDateTime &time);
    void removeProgram(const QString &path);

    // The row of a package path among the rows built so far, or -1.
    int rowOf(const QString &path) const;
    QString pathAt(int row) const;
    // The package paths of every row the list shows, built or not.
    QStringList allPaths();

private:
    using Texts = std::array<QString, columns>;
    struct Row
    {
        QString path;
        Texts texts;
    };
    // Where reading the store's ordered list stands.
    struct Reading
    {
        ProgramListStore::Position position;
        bool atEnd = false;
    };
    static Texts textsFor(const ProgramInfo &info);
    // At least `wanted` more rows from where `reading` stands, and on until
    // every path of `needed` is among them (or the list ends).
    QVector<Row> read(Reading &reading, int wanted, QSet<QString> needed = {});
    // Reads the first rows anew, as many as now and those of the persistent
    // indexes, and moves the indexes with their paths.
    void reload(int wanted);
    bool packageExists(const QString &path);

    ProgramListStore &m_store;
    QString m_filter;
    // Listed whatever the search text, until the next search.
    QStringList m_added;
    // Cells shown instead of the stored ones, until the next search.
    QHash<QString, Texts> m_shown;
    QVector<ProgramListStore::SortKey> m_order;
    QVector<Row> m_rows;
    Reading m_reading;
    QHash<QString, bool> m_fileExists;
};

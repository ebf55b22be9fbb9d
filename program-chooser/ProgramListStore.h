#pragma once

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class QSqlQuery;

// A program the user has opened; no such program when path is empty.
struct ProgramInfo
{
    QString path;
    QString name;
    QString company;
    QString version;
    QDate created;
    QDate updated;
    QDateTime executed;
};

// The list of programs the user has opened, in the SQLite file "client.db"
// of the application data folder. Failures are reported as the user is to be
// told them, at once, so that they reach the user in the order they happen;
// the store itself shows nothing.
class ProgramListStore
{
public:
    // What went wrong, as the user is told: a critical error by its code
    // alone; a warning that explains itself.
    struct Failure
    {
        enum Severity { Critical, Warning };
        Severity severity;
        QString title;
        QString text;
    };
    using FailureReport = std::function<void(const Failure &)>;

    // How long an operation waits for another ORVO that holds the file.
    static constexpr int busyTimeoutMs = 5000;

    // Opens (and creates) the database in `folder`, or in the application
    // data folder when `folder` is empty. Failures, opening included, go to
    // `report`.
    explicit ProgramListStore(const QString &folder = QString(), FailureReport report = {});
    ~ProgramListStore();
    ProgramListStore(const ProgramListStore &) = delete;
    ProgramListStore &operator=(const ProgramListStore &) = delete;

    bool addProgram(const ProgramInfo &info);
    void updateProgram(const ProgramInfo &info);
    void removeProgram(const QString &path);
    ProgramInfo getProgram(const QString &path);
    QVector<ProgramInfo> allPrograms();
    QVector<ProgramInfo> findPrograms(const QString &text);

    // The fields the list can be ordered by.
    enum class Field { Name, Version, Company, Updated, Executed };
    struct SortKey
    {
        Field field;
        bool descending;
    };
    // A place in an ordered list: the sort values and row id of a program,
    // or the start.
    struct Position
    {
        bool atStart = true;
        QStringList values;
        qint64 rowId = 0;
    };
    struct Listed
    {
        ProgramInfo info;
        Position position;
    };
    // Up to `limit` programs after `after` that findPrograms(text) finds or
    // whose path is among `alsoPaths`, ordered by `order` and then in the
    // order they were added. Texts compare as the user's language sorts
    // them, "apple" next to "Apple"; dates compare as stored, which is
    // chronologically.
    QVector<Listed> findPrograms(const QString &text, const QStringList &alsoPaths,
                                 const QVector<SortKey> &order, const Position &after, int limit);

private:
    void fail(const char *code, const char *title = "Critical error");
    void report(const Failure &failure);
    void setAsideIfDamaged();
    void addCollation();
    // Runs "SELECT <the seven columns><more> FROM programs <tail>"; `read`
    // also sees each row.
    QVector<ProgramInfo> select(const QString &more, const QString &tail,
                                const QVariantList &values,
                                const std::function<void(const QSqlQuery &)> &read = {});
    ProgramInfo fromRow(const QSqlQuery &query);

    FailureReport m_report;
    QString m_connection;
    QSqlDatabase m_db;
    // Stored times already read. A local time costs a time zone lookup, more
    // than the rest of a row, and the same rows come back on every search.
    QHash<QString, QDateTime> m_executedTimes;
    QCollator m_collator;
    bool m_executedIndex = false;
};

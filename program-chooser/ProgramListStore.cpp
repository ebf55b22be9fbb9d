#include "ProgramListStore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>

namespace {
const QString columns = QStringLiteral("`path`, `name`, `company`, `version`, `created`, "
                                       "`updated`, `executed`");

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// In the C locale: the system one may write digits of its own, which no
// reader takes back.
QString dateTimeText(const QDateTime &time)
{
    return time.isValid() ? QLocale::c().toString(time, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                          : QString();
}

// The digits of `text` from `from` to `to`, or -1 when one is no digit.
int digits(const QString &text, int from, int to)
{
    int value = 0;
    for (int i = from; i < to; ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (digit < 0 || digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

// Reading the stored dates is most of the cost of a search, so the forms this
// store writes are read directly; anything else goes through Qt's reader.
QDate dateFrom(const QString &text)
{
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        const int year = digits(text, 0, 4);
        const int month = digits(text, 5, 7);
        const int day = digits(text, 8, 10);
        // (Qt takes a negative year for a year before Christ.)
        return year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
    }
    return QDate::fromString(text, Qt::ISODate);
}

QDateTime dateTimeFrom(const QString &text)
{
    if (text.size() == 19 && text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') &&
        text.at(16) == QLatin1Char(':')) {
        const QDate date = dateFrom(text.left(10));
        const QTime time(digits(text, 11, 13), digits(text, 14, 16), digits(text, 17, 19));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

const QString matches = QStringLiteral("`name` LIKE ? OR `company` LIKE ?");

// The collation of the list's texts, compared by the store's collator.
const char collation[] = "orvo_list";

int collate(void *collator, int leftBytes, const void *left, int rightBytes, const void *right)
{
    return static_cast<const QCollator *>(collator)->compare(
        static_cast<const QChar *>(left), leftBytes / int(sizeof(QChar)),
        static_cast<const QChar *>(right), rightBytes / int(sizeof(QChar)));
}

// What a field sorts by: its text (NULL as empty text, as it is read).
QString sortValue(ProgramListStore::Field field)
{
    static const char *const names[] = {"name", "version", "company", "updated", "executed"};
    const QString value =
        QStringLiteral("IFNULL(CAST(`%1` AS TEXT), '')").arg(QLatin1String(names[int(field)]));
    return field <= ProgramListStore::Field::Company
               ? value + QStringLiteral(" COLLATE ") + QLatin1String(collation)
               : value;
}

bool run(QSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    if (!query.prepare(statement))
        return false;
    // A null text would be stored as NULL; the file holds empty texts.
    for (const QVariant &value : values)
        query.addBindValue(value.isNull() ? QVariant(QStringLiteral("")) : value);
    return query.exec();
}
} // namespace

ProgramListStore::ProgramListStore(const QString &folder, FailureReport report)
    : m_report(std::move(report))
    , m_connection(QStringLiteral("orvo-programs-%1").arg(quintptr(this)))
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        fail("Error CL_DAO_O_0x14", "Unable to load database");
        return;
    }
    const QString location = folder.isEmpty()
                                 ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                 : folder;
    QDir().mkpath(location);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(location + QStringLiteral("/client.db"));
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!m_db.open()) {
        fail("Error CL_DAO_O_0x02", "Cannot open database");
        return;
    }
    setAsideIfDamaged();
    addCollation();
    // The statements as they have always been written, runs of 17 blanks
    // included.
    const QString gap(17, QLatin1Char(' '));
    const struct
    {
        const char *table;
        QString create;
        const char *queryCode;
        const char *createCode;
    } tables[] = {{"programs",
                   QStringLiteral("CREATE TABLE IF NOT EXISTS `programs` (") + gap +
                       QStringLiteral("`path` TEXT,") + gap + QStringLiteral("`name` TEXT,") + gap +
                       QStringLiteral("`company` TEXT,") + gap + QStringLiteral("`version` TEXT,") +
                       gap + QStringLiteral("`created` TEXT,") + gap +
                       QStringLiteral("`updated` TEXT,") + gap + QStringLiteral("`executed` TEXT)"),
                   "Error CL_DAO_O_0x03", "Error CL_DAO_O_0x04"},
                  {"folders",
                   QStringLiteral("CREATE TABLE IF NOT EXISTS `folders` (") + gap +
                       QStringLiteral("`path` TEXT,") + gap +
                       QStringLiteral("`position` INTEGER,") + gap +
                       QStringLiteral("`added` TEXT)"),
                   "Error CL_DAO_O_0x05", "Error CL_DAO_O_0x06"}};
    for (const auto &table : tables) {
        QSqlQuery query(m_db);
        const bool asked =
            query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                      "name='%1'")
                           .arg(QLatin1String(table.table)));
        if (!asked)
            fail(table.queryCode);
        if (!query.next() && !QSqlQuery(m_db).exec(table.create))
            fail(table.createCode);
    }
    // The list opens most recently run first, which this index gives without
    // reading every program. A file that cannot take it (a read-only one)
    // lists the same programs in the same order, only more slowly.
    m_executedIndex =
        QSqlQuery(m_db).exec(QStringLiteral("CREATE INDEX IF NOT EXISTS `programs_executed` ON "
                                            "`programs` (%1 DESC)")
                                 .arg(sortValue(Field::Executed)));
}

// A file that is no database (or a broken one) would fail every operation,
// each with a failure. It is kept for whoever wants to rescue it, under a name of
// its own beside it, and the list starts empty; a file that is merely busy or
// read-only is left alone.
void ProgramListStore::setAsideIfDamaged()
{
    QSqlQuery probe(m_db);
    if (probe.exec(QStringLiteral("PRAGMA quick_check"))) {
        if (probe.next() && probe.value(0).toString() == QLatin1String("ok"))
            return;
    } else {
        // (Extended result codes carry the primary one in their low byte.)
        const int code = probe.lastError().nativeErrorCode().toInt() & 0xff;
        if (code != 26 && code != 11) // SQLITE_NOTADB, SQLITE_CORRUPT
            return;
    }
    probe.finish();
    m_db.close();
    const QString file = m_db.databaseName();
    const QString kept =
        file + QStringLiteral(".damaged-") +
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const bool moved = QFile::rename(file, kept);
    m_db.open();
    if (!moved)
        return;
    report({Failure::Warning, QObject::tr("Program list"),
            QObject::tr("The list of programs you opened, %1, was damaged and could not "
                        "be read. It was kept as %2, and a new, empty list was started.")
                .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept))});
}

void ProgramListStore::addCollation()
{
    // "apple" next to "Apple", in every locale.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QVariant handle = m_db.driver()->handle();
    sqlite3 *db = qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3 *const *>(handle.constData())
                      : nullptr;
    if (!db ||
        sqlite3_create_collation(db, collation, SQLITE_UTF16, &m_collator, collate) != SQLITE_OK)
        fail("Error CL_DAO_O_0x07");
}

ProgramListStore::~ProgramListStore()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void ProgramListStore::fail(const char *code, const char *title)
{
    report({Failure::Critical, QLatin1String(title), QLatin1String(code)});
}

void ProgramListStore::report(const Failure &failure)
{
    if (m_report)
        m_report(failure);
}

bool ProgramListStore::addProgram(const ProgramInfo &info)
{
    QSqlQuery exists(m_db);
    if (!run(exists, QStringLiteral("SELECT `path` FROM `programs` WHERE `path` = ?"), {info.path}))
        fail("Error CL_DAO_A_0x01");
    else if (exists.next())
        return false;
    QSqlQuery insert(m_db);
    if (!run(
            insert,
            QStringLiteral("INSERT INTO `programs` (%1) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(columns),
            {info.path, info.name, info.company, info.version, dateText(info.created),
             dateText(info.updated), dateTimeText(info.executed)}))
        fail("Error CL_DAO_A_0x02");
    return true;
}

void ProgramListStore::updateProgram(const ProgramInfo &info)
{
    QSqlQuery query(m_db);
    if (!run(query,
             QStringLiteral("UPDATE `programs` SET `name` = ?, `company` = ?, `version` = ?, "
                            "`created` = ?, `updated` = ?, `executed` = ? WHERE `path` = ?"),
             {info.name, info.company, info.version, dateText(info.created), dateText(info.updated),
              dateTimeText(info.executed), info.path}))
        fail("Error CL_DAO_UP_0x01");
}

void ProgramListStore::removeProgram(const QString &path)
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("DELETE FROM `programs` WHERE `path` = ?"), {path}))
        fail("Error CL_DAO_R_0x01");
}

QVector<ProgramInfo> ProgramListStore::select(const QString &more, const QString &tail,
                                              const QVariantList &values,
                                              const std::function<void(const QSqlQuery &)> &read)
{
    QVector<ProgramInfo> programs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query, QStringLiteral("SELECT %1%2 FROM `programs` %3").arg(columns, more, tail),
             values))
        return programs;
    while (query.next()) {
        programs.append(fromRow(query));
        if (read)
            read(query);
    }
    return programs;
}

ProgramInfo ProgramListStore::fromRow(const QSqlQuery &query)
{
    const QString executed = query.value(6).toString();
    auto time = m_executedTimes.constFind(executed);
    if (time == m_executedTimes.constEnd())
        time = m_executedTimes.insert(executed, dateTimeFrom(executed));
    return {query.value(0).toString(),
            query.value(1).toString(),
            query.value(2).toString(),
            query.value(3).toString(),
            dateFrom(query.value(4).toString()),
            dateFrom(query.value(5).toString()),
            *time};
}

ProgramInfo ProgramListStore::getProgram(const QString &path)
{
    const QVector<ProgramInfo> found = select({}, QStringLiteral("WHERE `path` = ?"), {path});
    return found.isEmpty() ? ProgramInfo() : found.first();
}

QVector<ProgramInfo> ProgramListStore::allPrograms()
{
    return select({}, {}, {});
}

QVector<ProgramInfo> ProgramListStore::findPrograms(const QString &text)
{
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    return select({}, QStringLiteral("WHERE ") + matches, {pattern, pattern});
}

QVector<ProgramListStore::Listed> ProgramListStore::findPrograms(const QString &text,
                                                                 const QStringList &alsoPaths,
                                                                 const QVector<SortKey> &order,
                                                                 const Position &after, int limit)
{
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    QString where = matches;
    QVariantList values{pattern, pattern};
    if (!alsoPaths.isEmpty()) {
        QStringList marks;
        for (const QString &path : alsoPaths) {
            marks << QStringLiteral("?");
            values << path;
        }
        where += QStringLiteral(" OR `path` IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    // After `after`: a greater first value, or the same and a greater
    // second one, and so on down to the row id.
    QString later = QStringLiteral("rowid > ?");
    QVariantList laterValues{after.rowId};
    QString more;
    QString orderBy;
    for (int i = order.size() - 1; i >= 0; --i) {
        const QString value = sortValue(order.at(i).field);
        const QString direction = order.at(i).descending ? QStringLiteral("DESC") : QString();
        more.prepend(QStringLiteral(", ") + value);
        orderBy.prepend(value + QLatin1Char(' ') + direction + QStringLiteral(", "));
        if (!after.atStart) {
            later = QStringLiteral("(%1 %2 ? OR (%1 = ? AND %3))")
                        .arg(value, QString::fromLatin1(order.at(i).descending ? "<" : ">"), later);
            laterValues.prepend(after.values.at(i));
            laterValues.prepend(after.values.at(i));
        }
    }
    // Only the first `limit` programs of the order are kept, so a program
    // that comes after them drops out at once. Dates are days: many
    // programs share one, and their ties are broken most recently run first
    // (unless the user chose otherwise), so programs read in that order drop
    // out at once too.
    const bool tiesByExecuted = m_executedIndex && !order.isEmpty() &&
                                order.first().field == Field::Updated &&
                                std::any_of(order.begin(), order.end(), [](const SortKey &key) {
                                    return key.field == Field::Executed && key.descending;
                                });
    QString tail =
        QStringLiteral("%1WHERE (%2)")
            .arg(tiesByExecuted ? QStringLiteral("INDEXED BY `programs_executed` ") : QString(),
                 where);
    if (!after.atStart) {
        tail += QStringLiteral(" AND ") + later;
        values << laterValues;
    }
    tail += QStringLiteral(" ORDER BY %1rowid LIMIT ?").arg(orderBy);
    values << limit;
    QVector<Position> positions;
    const QVector<ProgramInfo> programs =
        select(QStringLiteral(", rowid") + more, tail, values, [&](const QSqlQuery &query) {
            Position position{false, {}, query.value(7).toLongLong()};
            for (int i = 0; i < order.size(); ++i)
                position.values << query.value(8 + i).toString();
            positions.append(position);
        });
    QVector<Listed> listed;
    listed.reserve(programs.size());
    for (int i = 0; i < programs.size(); ++i)
        listed.append({programs.at(i), positions.at(i)});
    return listed;
}

/*
 * Keeps in memory, per sync id, the latest version seen among the dirty rows of the databases
 * passed to `record`, and later compares one database with that. Because `record` reads dirty
 * rows, it has to run after a write and before a push clears the mark. Rows that were not recorded
 * are not checked.
 */
#include "newest_versions.h"

#include "store/sqlite.h"

namespace twiglore::test {

namespace {

// A row version as the server stores it (local parent ids aside).
const QString kDirtyVersions = QStringLiteral(
    "SELECT sync_id, title, content, sort_order, is_code, is_task, completed, due_date, sync_deleted, updated_at "
    "FROM nodes WHERE sync_dirty = 1");
// The columns must stay the same as in `kDirtyVersions`, since rows from the two queries are
// compared whole.
const QString kVersionOf = QStringLiteral(
    "SELECT sync_id, title, content, sort_order, is_code, is_task, completed, due_date, sync_deleted, updated_at "
    "FROM nodes WHERE sync_id = ?");

} // namespace

QString describeRow(const Row &row)
{
    QStringList parts;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        parts.append(it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString()));
    return parts.join(QStringLiteral(", "));
}

void NewestVersions::record(SqliteConnection &db)
{
    for (const Row &row : db.query(kDirtyVersions)) {
        const QString syncId = row.value(QStringLiteral("sync_id")).toString();
        const std::optional<DateTime> at = DateTime::parse(row.value(QStringLiteral("updated_at")).toString());
        // Without a time the version cannot be ranked; the id is kept so that `firstMismatch`
        // fails on it.
        if (!at) {
            m_unreadable << syncId;
            continue;
        }
        auto it = m_newest.find(syncId);
        // A later version replaces the entry and clears its tie. Two different rows at 10:00 make
        // a tie and the first stays; one at 10:01 ends it. Recording the same row again changes
        // nothing.
        if (it == m_newest.end() || *at > it->at)
            m_newest.insert(syncId, Version{*at, row, false});
        else if (*at == it->at && row != it->row)
            it->tie = true;
    }
}

QString NewestVersions::firstMismatch(SqliteConnection &db) const
{
    if (!m_unreadable.isEmpty())
        return QStringLiteral("row %1 was written with an unreadable updated_at").arg(m_unreadable.first());
    for (auto it = m_newest.cbegin(); it != m_newest.cend(); ++it) {
        const QList<Row> final = db.query(kVersionOf, {it.key()});
        // A row deleted before this device ever had it (or deleted in the same instant as another
        // device wrote it, where either may win) is never created here.
        if (final.isEmpty() && (it->tie || it->row.value(QStringLiteral("sync_deleted")).toLongLong() == 1))
            continue;
        if (final.size() != 1)
            return QStringLiteral("row %1 is missing; newest: %2").arg(it.key(), describeRow(it->row));
        // In a tie the content may be either device's, so just the time is compared.
        const bool newest = it->tie ? final[0].value(QStringLiteral("updated_at")) == it->row.value(QStringLiteral("updated_at"))
                                    : final[0] == it->row;
        if (!newest)
            return QStringLiteral("row %1 is not its newest version:\n  %2\n  newest:\n  %3")
                .arg(it.key(), describeRow(final[0]), describeRow(it->row));
    }
    return QString();
}

} // namespace twiglore::test

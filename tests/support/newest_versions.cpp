/*
 * Checks after a sync session that no written line has vanished. Tests report lines as they are
 * added, call `recordDeletions` while the tombstones are still unpushed, and finally ask `lost`
 * about the end state. Lines are compared whole and exactly, split at line breaks.
 */
#include "newest_versions.h"

#include "store/sqlite.h"

namespace twiglore::test {

namespace {

const QString kUnpushedTombstones =
    QStringLiteral("SELECT content FROM nodes WHERE sync_deleted = 1 AND sync_dirty = 1");
const QString kLivePages = QStringLiteral("SELECT sync_id, content FROM nodes WHERE sync_deleted = 0");

} // namespace

QString describeRow(const Row &row)
{
    QStringList parts;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        parts.append(it.key() + QLatin1Char('=') + (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString()));
    return parts.join(QStringLiteral(", "));
}

void WrittenLines::written(const QString &syncId, const QString &line)
{
    m_lines.append(Line{syncId, line});
}

void WrittenLines::recordDeletions(SqliteConnection &db)
{
    for (const Row &row : db.query(kUnpushedTombstones)) {
        // Kept by text alone, without the row, which works because lines are unique in a session.
        for (const QString &line : row.value(QStringLiteral("content")).toString().split(QLatin1Char('\n')))
            m_deletedKnowingly.insert(line);
    }
}

QStringList WrittenLines::lost(SqliteConnection &db) const
{
    QHash<QString, QSet<QString>> live;
    for (const Row &row : db.query(kLivePages)) {
        QSet<QString> &lines = live[row.value(QStringLiteral("sync_id")).toString()];
        for (const QString &line : row.value(QStringLiteral("content")).toString().split(QLatin1Char('\n')))
            lines.insert(line);
    }
    QStringList out;
    for (const Line &line : m_lines) {
        const auto page = live.constFind(line.syncId);
        // A live page must hold the line itself, even if a deletion was recorded; the record
        // counts only when the page is gone.
        if (page != live.constEnd() ? page->contains(line.text) : m_deletedKnowingly.contains(line.text))
            continue;
        // Both values go into one `arg` call, so a "%2" inside the line's text is not replaced.
        out.append(QStringLiteral("%1 (in %2)").arg(line.text, line.syncId));
    }
    return out;
}

} // namespace twiglore::test

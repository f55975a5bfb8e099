// The page history: earlier titles and pages of a node in `page_history` (this device's own).
// A revision is the stored text at a moment worth keeping: when editing ends, now and then while
// typing, and just before something else (another device, an import, a restore) replaces it.

#include "node_repository.h"

#include <QCoreApplication>

#include "database_helper.h"
#include "model/timestamps.h"
#include "sqlite.h"

namespace twiglore {

namespace {

// Stores, lists and thins snapshots of a node's title and content in page_history. Snapshots come
// from the row as it stands in nodes, so one has to be taken before that row is overwritten. All
// inserts go through writeRevision, which skips text equal to the node's newest revision. The free
// functions work on a connection the caller passes in, while the NodeRepository methods wait for
// the database and then use the same helpers. thinPageHistory trims by age, by missing node and by
// total size in one transaction.
const QString kStoredText = QStringLiteral("SELECT title, content FROM nodes WHERE id = ?");
const QString kNewest = QStringLiteral(
    "SELECT title, content, saved_at FROM page_history WHERE node_id = ? ORDER BY id DESC LIMIT 1");
const QString kNewestTime = QStringLiteral(
    "SELECT saved_at FROM page_history WHERE node_id = ? ORDER BY id DESC LIMIT 1");
// The bytes column is filled at insert so that the size cap can add up sizes without reading the
// texts.
const QString kInsertRevision = QStringLiteral(
    "INSERT INTO page_history (node_id, saved_at, reason, title, content, bytes) VALUES (?, ?, ?, ?, ?, ?)");
// The first line only: a listing of a thousand revisions reads no pages.
const QString kList = QStringLiteral(
    "SELECT id, saved_at, reason, title, "
    "CASE WHEN content IS NULL THEN NULL WHEN instr(content, char(10)) > 0 "
    "THEN substr(content, 1, instr(content, char(10)) - 1) ELSE content END AS first_line "
    "FROM page_history WHERE node_id = ? ORDER BY id DESC");
const QString kOne = QStringLiteral("SELECT id, saved_at, reason, title, content FROM page_history WHERE id = ?");
// Older than a week: the newest of each day while younger than 90 days, else of each month.
const QString kThin = QStringLiteral(
    "DELETE FROM page_history WHERE saved_at < ?1 AND id NOT IN ("
    "SELECT MAX(id) FROM page_history WHERE saved_at < ?1 AND saved_at >= ?2 GROUP BY node_id, substr(saved_at, 1, 10)) "
    "AND id NOT IN (SELECT MAX(id) FROM page_history WHERE saved_at < ?2 GROUP BY node_id, substr(saved_at, 1, 7))");
const QString kDropOrphans = QStringLiteral(
    "DELETE FROM page_history WHERE NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = page_history.node_id)");
// Newest first, the running total of sizes; whatever lies beyond the cap goes.
const QString kOverCap = QStringLiteral(
    "DELETE FROM page_history WHERE id IN (SELECT id FROM (SELECT id, SUM(bytes) OVER (ORDER BY id DESC) AS running "
    "FROM page_history) WHERE running > ?)");

struct ReasonKey
{
    RevisionReason reason;
    const char *key;
};
// These keys are stored in the database. Renaming one makes existing rows read back as EditEnded,
// since reasonFrom falls back to that for a key it does not find.
constexpr ReasonKey kReasonKeys[] = {
    {RevisionReason::EditEnded, "edit"},
    {RevisionReason::WhileTyping, "typing"},
    {RevisionReason::Remote, "remote"},
    {RevisionReason::Merge, "merge"},
    {RevisionReason::ReplaceAll, "replace"},
    {RevisionReason::Import, "import"},
    {RevisionReason::Restore, "restore"},
};

QString reasonKey(RevisionReason reason)
{
    for (const ReasonKey &entry : kReasonKeys) {
        if (entry.reason == reason)
            return QString::fromLatin1(entry.key);
    }
    return QStringLiteral("edit");
}

RevisionReason reasonFrom(const QString &key)
{
    for (const ReasonKey &entry : kReasonKeys) {
        if (key == QLatin1String(entry.key))
            return entry.reason;
    }
    return RevisionReason::EditEnded;
}

QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Keeps a NULL content apart from an empty one, so a change between the two counts as a change in
// writeRevision.
std::optional<QString> textOf(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// Reads columns by position, so kList and kOne must keep the same column order. For rows from
// kList the content holds just the first line, not the whole page.
PageRevision revisionFrom(const SqliteConnection::RowView &row)
{
    PageRevision revision;
    revision.id = row.value(0).toLongLong();
    revision.savedAt = row.value(1).toString();
    revision.reason = reasonFrom(row.value(2).toString());
    revision.title = row.value(3).toString();
    revision.content = textOf(row.value(4));
    return revision;
}

// Returns false when nothing was inserted. Only the newest revision is compared, so text going
// from A to B and back to A gives three revisions.
bool writeRevision(SqliteConnection &db, qint64 nodeId, RevisionReason reason, const QString &title,
                   const std::optional<QString> &content)
{
    const QList<Row> newest = db.query(kNewest, {nodeId});
    if (!newest.isEmpty() && newest.first().value(QStringLiteral("title")).toString() == title
        && textOf(newest.first().value(QStringLiteral("content"))) == content)
        return false;
    // Sizes are counted in UTF-8 bytes, not characters: the title "é" without content counts as 2.
    const qint64 bytes = qint64(title.toUtf8().size()) + (content ? qint64(content->toUtf8().size()) : 0);
    db.execute(kInsertRevision, {nodeId, nowUtcIso(), reasonKey(reason), title, optionalText(content), bytes});
    return true;
}

// The result is compared with saved_at as text, so it must keep the same format as the stored
// times. For 7 days it goes back 604,800,000,000 microseconds.
QString cutoff(qint64 days)
{
    return DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - days * 86400LL * 1000000LL, true).toUtcIso();
}

} // namespace

QString revisionReasonText(RevisionReason reason)
{
    // Without a default case, compilers that check enum switches can warn when a new reason has no
    // text here.
    switch (reason) {
    case RevisionReason::EditEnded:
        return QCoreApplication::translate("PageHistory", "edit");
    case RevisionReason::WhileTyping:
        return QCoreApplication::translate("PageHistory", "while typing");
    case RevisionReason::Remote:
        return QCoreApplication::translate("PageHistory", "another device");
    case RevisionReason::Merge:
        return QCoreApplication::translate("PageHistory", "merge");
    case RevisionReason::ReplaceAll:
        return QCoreApplication::translate("PageHistory", "Replace all");
    case RevisionReason::Import:
        return QCoreApplication::translate("PageHistory", "import");
    case RevisionReason::Restore:
        return QCoreApplication::translate("PageHistory", "restore");
    }
    return QString();
}

bool recordRevisionNow(SqliteConnection &db, qint64 nodeId, RevisionReason reason)
{
    const QList<Row> rows = db.query(kStoredText, {nodeId});
    if (rows.isEmpty())
        return false;
    return writeRevision(db, nodeId, reason, rows.first().value(QStringLiteral("title")).toString(),
                         textOf(rows.first().value(QStringLiteral("content"))));
}

// Takes the incoming title and content and must run before they are written, because it reads the
// local text from the row. A node not stored yet has nothing to keep, and equal text needs no
// revision.
void keepPageBeforeRemote(SqliteConnection &db, qint64 nodeId, const QString &title, const std::optional<QString> &content)
{
    const QList<Row> rows = db.query(kStoredText, {nodeId});
    if (rows.isEmpty())
        return;
    const QString localTitle = rows.first().value(QStringLiteral("title")).toString();
    const std::optional<QString> localContent = textOf(rows.first().value(QStringLiteral("content")));
    if (localTitle != title || localContent != content)
        writeRevision(db, nodeId, RevisionReason::Remote, localTitle, localContent);
}

QCoro::Task<bool> NodeRepository::recordRevision(qint64 nodeId, RevisionReason reason)
{
    co_await m_helper->database();
    co_return recordRevisionNow(db(), nodeId, reason);
}

QCoro::Task<bool> NodeRepository::recordRevisionIfDue(qint64 nodeId)
{
    co_await m_helper->database();
    SqliteConnection &conn = db();
    // A revision of whatever reason restarts the interval, not just one made while typing. With no
    // earlier revision, or a time that does not parse, the text is recorded at once, unless it
    // equals the newest revision.
    const QVariant newest = conn.scalar(kNewestTime, {nodeId});
    if (newest.isValid() && !newest.isNull()) {
        const std::optional<DateTime> at = DateTime::parse(newest.toString());
        if (at && DateTime::nowUtc().usecsSinceEpoch() - at->usecsSinceEpoch() < kTypingRevisionSeconds * 1000000LL)
            co_return false;
    }
    co_return recordRevisionNow(conn, nodeId, RevisionReason::WhileTyping);
}

QCoro::Task<QList<PageRevision>> NodeRepository::getRevisions(qint64 nodeId, Read when)
{
    co_await readyFor(when);
    QList<PageRevision> revisions;
    db().forEachRow(kList, {nodeId}, [&revisions](const SqliteConnection::RowView &row) { revisions.append(revisionFrom(row)); });
    co_return revisions;
}

QCoro::Task<std::optional<PageRevision>> NodeRepository::getRevision(qint64 revisionId, Read when)
{
    co_await readyFor(when);
    std::optional<PageRevision> revision;
    db().forEachRow(kOne, {revisionId}, [&revision](const SqliteConnection::RowView &row) { revision = revisionFrom(row); });
    co_return revision;
}

QCoro::Task<qint64> NodeRepository::thinPageHistory()
{
    // The setting is read before the transaction opens, so the coroutine does not suspend while
    // holding it. The value is in megabytes: 200 becomes 209,715,200 bytes. A missing, unreadable,
    // zero or negative value gives the default cap.
    const std::optional<QString> stored = co_await getSetting(QString::fromLatin1(kHistoryCapSetting));
    bool ok = false;
    const qint64 megabytes = stored ? stored->trimmed().toLongLong(&ok) : 0;
    const qint64 cap = (ok && megabytes > 0 ? megabytes : kHistoryCapMb) * 1024 * 1024;
    co_await m_helper->database();
    SqliteConnection &conn = db();
    Transaction tx(conn);
    qint64 removed = conn.execute(kThin, {cutoff(7), cutoff(90)});
    removed += conn.execute(kDropOrphans);
    // The cap comes last so that it counts only what the two earlier deletions left; run first, it
    // could drop old revisions to make room for ones about to go anyway.
    removed += conn.execute(kOverCap, {cap});
    tx.commit();
    co_return removed;
}

} // namespace twiglore

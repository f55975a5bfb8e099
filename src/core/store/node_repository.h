#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <set>
#include <vector>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "model/node_layout.h"
#include "model/progress.h"
#include "model/tree_node.h"
#include "sync_records.h"

namespace twiglore {

class DatabaseHelper;
class SqliteConnection;

// --- Search (node_repository_search.cpp) -----------------------------------------------------
/// One search hit: the node and an extract of its plain text around the first match, with the
/// match wrapped in "<mark>" and "</mark>" ("" when only the title matched).
struct SearchResult
{
    NodePtr node;
    QString snippet;
};
// --- end search ------------------------------------------------------------------------------

// --- Trash (node_repository_trash.cpp) --------------------------------------------------------
/// Where a delete that put a subtree in the trash was made.
enum class TrashOrigin {
    ThisDevice,
    OtherDevice,
    ReplaceAll
};

/// One deleted subtree, named by its top node.
struct TrashEntry
{
    qint64 id = 0;
    QString title;
    /// The titles of the nodes it was in, outermost first, joined by " / "; "" at the top level.
    QString path;
    /// Canonical UTC text.
    QString deletedAt;
    TrashOrigin origin = TrashOrigin::ThisDevice;
    qint64 nodeCount = 1;
    /// The parent it was deleted from.
    std::optional<qint64> parentId;
};

/// "this device", "another device" or "Replace all".
QString trashOriginText(TrashOrigin origin);

/// Records that the row `id` was just marked deleted by `origin`, as the top of a trash entry
/// (`nodeCount` 0: counted when the trash is next read). Inside the caller's transaction.
void noteTrashedNow(SqliteConnection &db, qint64 id, TrashOrigin origin, qint64 nodeCount = 0);
/// Brings the trash up to date: drops entries whose rows are gone or live again, folds deletes
/// from another device into the entry of a deleted parent, fills in missing paths and counts.
void settleTrashNow(SqliteConnection &db);
// --- end trash --------------------------------------------------------------------------------

// --- Page history (node_repository_pages.cpp) --------------------------------------------------
/// Why a page's text was kept.
enum class RevisionReason {
    /// Editing ended: the page closed, another node was opened, the app closed.
    EditEnded,
    /// A while into a long stretch of typing.
    WhileTyping,
    /// Just before another device's version replaced it.
    Remote,
    /// Just before a merge with another device's version replaced it.
    Merge,
    /// Just before "Replace all" replaced it.
    ReplaceAll,
    /// Just before an import into the node replaced it.
    Import,
    /// Just before an earlier version was restored over it.
    Restore
};

/// One kept version of a node's title and page.
struct PageRevision
{
    qint64 id = 0;
    /// Canonical UTC text.
    QString savedAt;
    RevisionReason reason = RevisionReason::EditEnded;
    QString title;
    /// The page; in a listing only its first line (see `NodeRepository::getRevisions`).
    std::optional<QString> content;
};

/// "edit", "while typing", "another device", "merge", "Replace all", "import", "restore".
QString revisionReasonText(RevisionReason reason);

/// Keeps the stored title and page of `nodeId` as a revision (unless the newest revision already
/// holds the same text). Inside the caller's transaction; true when a revision was written.
bool recordRevisionNow(SqliteConnection &db, qint64 nodeId, RevisionReason reason);
/// Before a server row replaces a local one: keeps the local text when the title or page differ.
void keepPageBeforeRemote(SqliteConnection &db, qint64 nodeId, const QString &title, const std::optional<QString> &content);
// --- end page history -------------------------------------------------------------------------

/// The only code that issues SQL against `nodes`. Every read hides soft-deleted rows (except the
/// sync reads); every user write marks its rows dirty, stamps `updated_at` and announces itself on
/// `localChange`, delivered queued so that a listener never runs inside the write.
class NodeRepository : public QObject
{
    Q_OBJECT

public:
    explicit NodeRepository(DatabaseHelper *helper = nullptr, QObject *parent = nullptr);

    DatabaseHelper &helper() const { return *m_helper; }

    /// When a read runs while work on a worker helper (an import, a restore from the server)
    /// holds the store: after that work has committed, or at once, reading the store as it was
    /// before it. A read whose result decides a write waits, so the write fits what it lands on;
    /// a read that only shows rows may go ahead (`DatabaseHelper::readDatabase`).
    enum class Read {
        AfterWorkers,
        Now
    };

    // Reads
    QCoro::Task<NodePtr> getNode(qint64 id);
    QCoro::Task<QList<NodePtr>> getChildren(qint64 parentId, Read when = Read::AfterWorkers);
    QCoro::Task<QList<NodePtr>> getRootNodes(Read when = Read::AfterWorkers);
    /// Ids of the nodes that have at least one live child.
    QCoro::Task<std::set<qint64>> getParentIds();
    /// Those of `ids` that have at least one live child; reads only what is asked about.
    QCoro::Task<std::set<qint64>> getParentIdsAmong(std::vector<qint64> ids, Read when = Read::AfterWorkers);
    QCoro::Task<QList<NodePtr>> getAllNodes();
    /// The nodes of `getAllNodes`, in the same order, handed to `visit` one at a time and not kept:
    /// a reader of a large tree that needs less than a whole `TreeNode` per node holds only that.
    QCoro::Task<> forEachNode(std::function<void(const TreeNode &)> visit);
    /// What a list of every node shows of one: no page, no dates.
    struct NodeHeading
    {
        qint64 id = 0;
        std::optional<qint64> parentId;
        QString title;
        bool isTask = false;
        bool isExpanded = false;
    };
    /// The live nodes in `getAllNodes`' order, reading only their headings, handed to `visit` one
    /// at a time. One statement: every row comes from the same snapshot of the file.
    QCoro::Task<> forEachHeading(std::function<void(const NodeHeading &)> visit);
    /// For the tasks list: reads at once (`Read::Now`).
    QCoro::Task<QList<NodePtr>> getIncompleteTasks();
    /// The open tasks in `getIncompleteTasks`' order with the path of each (as `getBreadcrumbs`
    /// gives it), reading only what the tasks page shows (node_repository_tasks.cpp): the tasks'
    /// ids, parents, titles, due dates and repeat rules, and the ids, parents and titles above
    /// them, each row of the tree once however many tasks lie below it. Their nodes carry nothing
    /// else (no page): fetch a task afresh before writing it. Reads at once (`Read::Now`), both
    /// in the caller's transaction when there is one.
    struct OpenTasks
    {
        QList<NodePtr> tasks;
        QList<QList<NodePtr>> paths;
    };
    QCoro::Task<OpenTasks> getOpenTasksWithPaths();
    /// The chain from the topmost live ancestor down to the node itself.
    QCoro::Task<QList<NodePtr>> getBreadcrumb(qint64 id, Read when = Read::AfterWorkers);
    /// `getBreadcrumb` of every id at once, in one statement: the paths in the order of `ids`.
    /// For the paths that search results and tasks show: reads at once (`Read::Now`).
    QCoro::Task<QList<QList<NodePtr>>> getBreadcrumbs(QList<qint64> ids);
    /// The live subtree as nested maps (no ids or sync columns), or nothing when the node is
    /// missing or deleted.
    QCoro::Task<std::optional<QVariantMap>> getSubtreeRaw(qint64 id);

    /// Row counts for diagnostics: live and soft-deleted rows, and rows waiting to be pushed.
    struct RowCounts
    {
        qint64 live = 0;
        qint64 deleted = 0;
        qint64 dirty = 0;
    };
    QCoro::Task<RowCounts> countRows();

    // Writes
    QCoro::Task<qint64> insertNode(NodePtr node, QString plainTextContent = QString(),
                                   std::optional<DateTime> createdAt = std::nullopt,
                                   std::optional<DateTime> updatedAt = std::nullopt);
    QCoro::Task<qint64> insertSubtree(QVariantMap map, std::optional<qint64> parentId);
    /// One row of a bulk insert (a file import), its texts as UTF-8, as a document holds them.
    struct ImportedRow
    {
        std::optional<qint64> parentId;
        std::string_view title;
        /// The page; its plain text (what search reads) is the same text.
        std::optional<std::string_view> content;
        bool isExpanded = false;
        bool isCode = false;
        bool isTask = false;
        bool completed = false;
        std::optional<DateTime> dueDate;
        /// A repeating task's rule text, kept as the file has it.
        std::optional<std::string_view> repeat;
        /// Missing: the time of writing.
        std::optional<DateTime> createdAt;
        /// Missing: `createdAt`.
        std::optional<DateTime> updatedAt;
    };
    /// Writes `row` at `sortOrder` among its siblings with a new sync id, as `insertNode` would,
    /// but without a QString or QVariant per value and without a local change announced. Only
    /// inside the caller's transaction, whose writer numbers the siblings (`nextSortOrderNow`).
    qint64 insertImportedNow(const ImportedRow &row, qint64 sortOrder);
    /// The sort order that puts a new row after the live children of `parentId` (or the roots).
    qint64 nextSortOrderNow(std::optional<qint64> parentId) { return nextSortOrder(db(), parentId); }
    QCoro::Task<> updateNode(NodePtr node, std::optional<QString> plainTextContent = std::nullopt);
    /// Writes what a page edit changes (title, content, code and task fields, and `content_text`
    /// when given) and never the position: a copy of the node held by a screen may be older than
    /// a move made meanwhile, and must not move it back.
    QCoro::Task<> updateNodeFields(NodePtr node, std::optional<QString> plainTextContent = std::nullopt);
    /// Sets or clears a task's repeat rule (its own write: no other edit touches the rule).
    QCoro::Task<> setRepeatRule(qint64 id, std::optional<QString> rule);
    QCoro::Task<> moveNode(qint64 id, std::optional<qint64> parentId, std::optional<qint64> sortOrder = std::nullopt);
    /// Where `moveNodes` puts one row.
    struct Placement
    {
        qint64 id = 0;
        std::optional<qint64> parentId;
        qint64 sortOrder = 0;
    };
    /// `moveNode` of every listed row, in order, in one transaction (joining the caller's) with
    /// one time stamp: renumbering a list of thousands of siblings is one write of the store, not
    /// thousands. Each row is announced as its own local change, as `moveNode` would.
    QCoro::Task<> moveNodes(std::vector<Placement> placements);
    QCoro::Task<> setExpanded(qint64 id, bool expanded);
    /// One write for the whole outline: every row collapsed, then `expandedIds` expanded
    /// (with `allParents`, every row that has live children is expanded instead).
    QCoro::Task<> setOutlineExpansion(std::vector<qint64> expandedIds, bool allParents = false);
    /// The same for the branch below `top` only (`top` itself keeps its flag): every row below it
    /// collapsed, then `expandedIds` (or, with `allParents`, every row below it with children) open.
    QCoro::Task<> setSubtreeExpansion(qint64 top, std::vector<qint64> expandedIds, bool allParents = false);
    QCoro::Task<> deleteNode(qint64 id);

    // --- Search (node_repository_search.cpp) -------------------------------------------------
    /// At most this many hits per query.
    static constexpr int kSearchLimit = 50;
    /// Live nodes whose title or plain text contains the trimmed query (ignoring ASCII case),
    /// title hits first, then by title; at most `kSearchLimit`. A blank query reads nothing.
    /// Reads at once (`Read::Now`): a search typed during an import finds the rows from before it.
    QCoro::Task<QList<SearchResult>> search(QString query);
    /// The extract of `text` around the first occurrence of `query` (40 characters each side,
    /// "…" where cut, the match as written between "<mark>" and "</mark>"); "" when absent.
    static QString makeSnippet(const QString &text, const QString &query);
    /// The LIKE pattern that finds `query` literally anywhere in a column (escape character "\").
    static QString containsPattern(const QString &query);
    /// How search picks its way through the index (for tests, which hold every way to the same
    /// results on small files): up to `few` candidate rows are read outright, beyond `many` every
    /// title is walked in order. Returns the previous pair.
    static std::pair<int, int> setSearchCandidateLimits(int few, int many);
    // --- end search --------------------------------------------------------------------------

    // --- Tree-state reads (node_repository_tree.cpp) ------------------------------------------
    /// True when `nodeId` is `rootId` or lies below it, following the stored parent links
    /// (soft-deleted rows included, so a damaged or half-synced chain still counts).
    QCoro::Task<bool> isInSubtree(qint64 rootId, qint64 nodeId);
    // --- end tree-state reads ----------------------------------------------------------------

    // --- Undo history (node_repository_history.cpp) ---------------------------------------------
    /// The row with this id whether live or soft-deleted (`syncDeleted` tells), or null.
    QCoro::Task<NodePtr> getRowAnyState(qint64 id);
    /// The live children of `parentId` (none: the roots) with their stored positions, in order.
    QCoro::Task<SiblingLayout> getSiblingLayout(std::optional<qint64> parentId);
    /// Ids of the live subtree of `id` (itself first), the rows a delete of it marks.
    QCoro::Task<std::vector<qint64>> getLiveSubtreeIds(qint64 id);
    /// Marks exactly the listed rows deleted (or live again), each one that is in the other state,
    /// all with one `updated_at` and dirty, and announces one local change. Yields the rows
    /// changed. Joins the caller's transaction when there is one.
    QCoro::Task<qint64> setRowsDeleted(std::vector<qint64> ids, bool deleted);
    /// The row is a tombstone that came from the server (clean): another device deleted it.
    QCoro::Task<bool> isDeletedElsewhere(qint64 id);
    /// Makes a row deleted on another device live again, as a local edit (pushed like one); under
    /// a parent that is deleted too it goes to the top level.
    QCoro::Task<> restoreDeletedElsewhere(qint64 id);
    // --- end undo history ----------------------------------------------------------------------

    // --- Trash (node_repository_trash.cpp) --------------------------------------------------------
    /// Days an entry stays in the trash unless the settings say otherwise.
    static constexpr int kTrashDays = 30;
    /// Lists the trash, newest first. Reads at once when asked (`Read::Now`); first brings the
    /// entries up to date where the store can be written (see `settleTrashNow`).
    QCoro::Task<QList<TrashEntry>> getTrash(Read when = Read::AfterWorkers);
    /// What a restore from the trash did: the rows made live (the top first) and where the top is now.
    struct TrashRestore
    {
        std::vector<qint64> rows;
        std::optional<qint64> parentId;
    };
    /// Makes the subtree of the trash entry `id` live again under the same ids and sync ids, in
    /// its old place (old parent and position; the top level when that parent is gone), dirty, in
    /// one transaction. Nothing when `id` is not in the trash.
    QCoro::Task<std::optional<TrashRestore>> restoreFromTrash(qint64 id);
    /// Removes the rows of the trash entry `id` from this device; yields the rows removed. Rows
    /// whose delete has not reached the server yet stay as hidden tombstones, so that the server
    /// learns of the delete; they leave the trash all the same.
    QCoro::Task<qint64> deleteForever(qint64 id);
    /// `deleteForever` of every entry; yields the rows removed.
    QCoro::Task<qint64> emptyTrash();
    /// `deleteForever` of every entry deleted more than `days` days before now.
    QCoro::Task<qint64> expireTrash(int days);
    /// The settings row that says how many days an entry stays in the trash.
    static constexpr auto kTrashDaysSetting = "trash_days";
    /// At start: empties the trash of entries older than the `kTrashDaysSetting` days (default
    /// `kTrashDays`), and thins out the page history. Yields the trash rows removed.
    QCoro::Task<qint64> cleanAtStart();
    /// The subtree's row ids of the trash entry `id` (the top first), or nothing.
    QCoro::Task<std::vector<qint64>> getTrashRows(qint64 id);
    // --- end trash --------------------------------------------------------------------------------

    // --- Page history (node_repository_pages.cpp) ----------------------------------------------
    /// Revisions are kept while typing at most this often.
    static constexpr qint64 kTypingRevisionSeconds = 600;
    /// The settings row with the history's size cap in megabytes (default 200).
    static constexpr auto kHistoryCapSetting = "history_max_mb";
    static constexpr qint64 kHistoryCapMb = 200;
    /// Keeps the node's stored text as a revision; true when one was written.
    QCoro::Task<bool> recordRevision(qint64 nodeId, RevisionReason reason);
    /// After an auto-save: keeps a revision when the newest one is older than
    /// `kTypingRevisionSeconds` (or there is none yet). One index look-up when none is due.
    QCoro::Task<bool> recordRevisionIfDue(qint64 nodeId);
    /// The node's revisions, newest first, each with its title and the first line of its page.
    QCoro::Task<QList<PageRevision>> getRevisions(qint64 nodeId, Read when = Read::AfterWorkers);
    /// One revision with its whole page, or nothing.
    QCoro::Task<std::optional<PageRevision>> getRevision(qint64 revisionId, Read when = Read::AfterWorkers);
    /// Thins the history out (every revision of the last 7 days, the newest of each day for 90
    /// days, the newest of each month before), drops revisions of rows no longer in the file and
    /// the oldest ones beyond the size cap. Yields the revisions removed.
    QCoro::Task<qint64> thinPageHistory();
    // --- end page history ----------------------------------------------------------------------

    // --- Whole-table removal (also used by the sync recovery actions) ---------------------------
    /// Physically deletes every row of `nodes`, deleted or not. Writes no tombstones and announces
    /// no local change. Joins the caller's transaction when there is one.
    QCoro::Task<> deleteAllNodes();
    /// Clears the outline for a replacing import ("Replace all"): every live row goes to the
    /// trash, each top a trash entry whose origin is `TrashOrigin::ReplaceAll`, and every page
    /// first keeps its text in its history (`RevisionReason::ReplaceAll`). Rows the sync server
    /// has seen become dirty tombstones (pushed like any delete); the others stay clean, as the
    /// server has nothing to hear about them. Announces no local change; joins the caller's
    /// transaction.
    QCoro::Task<> replaceAllNodes();
    // --- end whole-table removal --------------------------------------------------------------

    // --- Sync bookkeeping (node_repository_sync.cpp) ------------------------------------------
    // None of these announces a local change: what the server sends must not be pushed back.
    /// Acknowledgement of one pushed row: its sync id, the stored revision, and the `updated_at`
    /// text the row had when it was read for the push.
    struct SyncMark
    {
        QString syncId;
        qint64 revision = 0;
        QString updatedAt;
        /// What was sent, which the server now holds at `revision`: the row's new base. None:
        /// the row as stored, when it is still unchanged.
        std::optional<SyncNodePayload> sent;
    };
    /// What applying a pulled batch did: rows that changed, rows whose parent was repaired.
    struct RemoteBatchResult
    {
        qint64 applied = 0;
        qint64 relinked = 0;
        /// Titles of notes where a merge kept both versions of a passage.
        QStringList keptBoth;
        /// Rows merged with local changes that still have to be pushed.
        qint64 mergedDirty = 0;
    };
    /// How `applyRemoteBatch` treats its batch.
    struct RemoteBatchOptions
    {
        /// Remove every local row first (rebuilding the table from the server).
        bool replaceAll = false;
        /// Leave a payload alone when it is provably older than what this device holds: the local
        /// row records a newer revision, or there is no local row and the revision is at or below
        /// `seenUpTo` (a pull already saw that row's later state). Used for live events, which
        /// can arrive late.
        bool skipStale = false;
        qint64 seenUpTo = 0;
        /// Settings rows (the pull's watermark, the account it belongs to) written in the same
        /// transaction, after the rows.
        QList<std::pair<QString, QString>> settings;
        /// Told how far the batch has come, as `progressWork` (a rebuild, a first pull).
        ProgressListener progress;
        LongWork progressWork = LongWork::FirstPull;
        /// Checked for every row and before the commit: when set, nothing of the batch is kept.
        CancelToken cancel;
    };
    /// Every row with unacknowledged local changes, tombstones included, by ascending id, each with
    /// its parent's sync id.
    QCoro::Task<QList<DirtyNode>> getDirtyNodes();
    /// Marks the row clean with `revision`, but only while its `updated_at` text still equals
    /// `updatedAt`; a row edited since it was read stays dirty with its old revision.
    QCoro::Task<> markSynced(QString syncId, qint64 revision, QString updatedAt);
    /// `markSynced` for every entry, in one transaction; yields the rows that became clean.
    QCoro::Task<qint64> markSyncedBatch(QList<SyncMark> marks);
    /// Applies one server row: a clean row takes it, a row with local changes is merged with it
    /// against its base (store/sync_merge.h); unchanged rows write nothing but a new revision. True when
    /// the local store changed.
    QCoro::Task<bool> applyRemote(SyncNodePayload payload);
    /// Points each listed row at the parent its payload names (or the top level when that parent
    /// is not on this device); yields the rows whose parent changed.
    QCoro::Task<qint64> relinkParents(QList<SyncNodePayload> payloads);
    /// A pulled batch in one transaction: `applyRemote` for each payload in order, `relinkParents`
    /// over all of them and, when given, the watermark setting, so a failure leaves neither half a
    /// batch nor a watermark ahead of the rows.
    QCoro::Task<RemoteBatchResult> applyRemoteBatch(QList<SyncNodePayload> payloads, RemoteBatchOptions options);
    /// Flags every clean row (tombstones too) for pushing; yields the rows flagged.
    QCoro::Task<qint64> markAllDirty();
    /// Rows that were ever acknowledged by or received from a server (tombstones too).
    QCoro::Task<qint64> countSyncedRows();
    /// Hands every row to another server or account: all dirty, no server revision, and the given
    /// settings rows (the reset watermark, the new account) in the same transaction. Yields the rows.
    QCoro::Task<qint64> restageAll(QList<std::pair<QString, QString>> settings);
    /// Stores several settings rows in one transaction.
    QCoro::Task<> setSettings(QList<std::pair<QString, QString>> settings);
    // deleteAllNodes (declared above) empties the table for "Replace local from server".
    /// The value stored under `key` in `settings`, or nothing.
    QCoro::Task<std::optional<QString>> getSetting(QString key);
    /// Stores `value` under `key`, replacing an existing row.
    QCoro::Task<> setSetting(QString key, QString value);
    // --- end sync bookkeeping ------------------------------------------------------------------

    /// Stops announcing local changes (for repositories nobody listens to, or that are going away).
    void closeLocalChanges() { m_closed = true; }

Q_SIGNALS:
    /// One event per user write (insert, update, move, delete; not expansion). Delivered queued.
    void localChange();

private:
    SqliteConnection &db();
    /// Opens the connection and, unless `when` is `Read::Now`, waits for worker helpers first.
    QCoro::Task<> readyFor(Read when);
    void emitLocalChange();
    qint64 nextSortOrder(SqliteConnection &db, std::optional<qint64> parentId);
    qint64 insertSubtreeNow(const QVariantMap &map, std::optional<qint64> parentId);
    qint64 insertNodeNow(const NodePtr &node, const QString &plainTextContent,
                         std::optional<DateTime> createdAt, std::optional<DateTime> updatedAt);
    std::optional<QVariantMap> subtreeRawNow(qint64 id);
    QList<NodePtr> nodesFrom(const QString &sql, const QVariantList &params = {});
    void visitNodes(const QString &sql, const QVariantList &params, const std::function<void(NodePtr)> &visit);

    DatabaseHelper *m_helper;
    bool m_closed = false;
};

/// A due date or other optional instant as stored: canonical UTC text, or NULL.
QVariant storedDate(const std::optional<DateTime> &value);

} // namespace twiglore

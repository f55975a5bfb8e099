#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/node_layout.h"
#include "model/tree_node.h"
#include "store/node_repository.h"
#include "transfer/pasted_outline.h"
#include "tree/snapshots.h"
#include "tree/tree_index.h"
#include "model/logging.h"

namespace twiglore {

class NodeRepository;
class TreeHistory;
struct SearchResult;

/// The one in-memory view of the tree that every screen reads. It loads the roots, loads children
/// on demand (expanded nodes and nodes an operation touches), indexes every loaded node by id and
/// produces the flat list of visible rows. Every operation that changes what the outline shows
/// emits `changed()` synchronously, once, at the end of its in-memory change.
///
/// The C++ API (the coroutines) is the primary one; the `Q_INVOKABLE` forms are fire-and-forget
/// conveniences for QML that log a failure instead of reporting it.
class TreeProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// The initial load has finished without error.
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    /// An initial load is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// The last initial load failed; `loadError` holds its text.
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY changed)
    /// Text of the error of the last failed initial load; empty when there is none.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    /// Number of rows `flatRows` currently yields.
    Q_PROPERTY(int visibleRowCount READ visibleRowCount NOTIFY changed)
    /// The undo history of this tree's operations.
    Q_PROPERTY(twiglore::TreeHistory *history READ history CONSTANT)
    /// Id of the node the outline is zoomed into, or -1 for the whole tree.
    Q_PROPERTY(qint64 zoomNodeId READ zoomNodeIdOrNone NOTIFY zoomChanged)

public:
    /// Named values for `updateNodeText`; only the given ones are taken.
    struct TextUpdate
    {
        std::optional<QString> title;
        std::optional<QString> content;
        /// Written to `content_text` when given; otherwise the stored plain text stays.
        std::optional<QString> plainText;
        std::optional<bool> isCode;
        std::optional<bool> isTask;
        std::optional<bool> completed;
        bool clearDueDate = false;
    };

    /// The Inbox's exact title.
    static constexpr auto kInboxTitle = "Inbox";
    /// Capture titles longer than this many UTF-16 code units are cut.
    static constexpr int kCaptureTitleMax = 60;

    explicit TreeProvider(NodeRepository *repository, QObject *parent = nullptr);
    ~TreeProvider() override;

    NodeRepository *repository() const { return m_repository; }

    // --- State --------------------------------------------------------------------------
    /// The root nodes in sibling order.
    const std::vector<NodePtr> &roots() const { return m_index.roots(); }
    /// Every loaded node by id.
    const std::unordered_map<qint64, NodePtr> &nodesById() const { return m_index.nodesById(); }
    /// The loaded node with this id, or null.
    NodePtr nodeById(qint64 id) const { return m_index.nodeById(id); }
    /// Nodes whose `children` list has been filled from the store.
    const std::unordered_set<qint64> &loadedIds() const { return m_index.loadedIds(); }
    bool isChildrenLoaded(qint64 id) const { return m_index.isChildrenLoaded(id); }
    /// Loaded nodes that have at least one live child in the store (nodes not loaded are not
    /// asked about).
    const std::unordered_set<qint64> &parentIds() const { return m_index.parentIds(); }
    /// The index of the loaded tree (sibling lists, rows, the cycle check).
    const TreeIndex &treeIndex() const { return m_index; }
    /// The remembered Inbox, or null.
    NodePtr inboxNode() const { return m_inboxNode; }
    bool isLoaded() const { return m_isLoaded; }
    bool loading() const { return m_loading; }
    bool hasLoadError() const { return m_loadError.has_value(); }
    QString loadError() const { return m_loadError.value_or(QString()); }
    int visibleRowCount() const;

    // --- Loading, expansion, rows, pass-throughs ----------------------------------------
    /// The initial load; does nothing once loaded. Catches and records its own failure.
    QCoro::Task<> initialize();
    /// Drops all loaded state, notifies (loading) and loads again.
    QCoro::Task<> reload();
    /// A function that starts `reload` without waiting (a failure is logged) and does nothing once
    /// this tree is gone: for code below the tree that must bring it up to date, such as sync's
    /// wiring after remote changes.
    std::function<void()> reloader();
    /// Shows `levels` levels of the outline (1: the roots only, all collapsed; 0: everything
    /// expanded), written as one batch (tree_provider_expansion.cpp).
    QCoro::Task<> expandToLevel(int levels);
    /// The visible rows, computed anew on every call.
    QList<VisibleRow> flatRows() const;
    /// True when the node has an id that has live children in the store.
    bool hasChildren(const NodePtr &node) const;
    QCoro::Task<> toggleExpanded(NodePtr node);
    /// Expands the loaded ancestors of a node, topmost first, and stores each expansion.
    QCoro::Task<> revealNode(NodePtr node);
    /// A new object straight from the store, not indexed; null when missing or deleted.
    QCoro::Task<NodePtr> fetchFresh(qint64 id);
    /// The loaded node, or else (not loaded yet) the stored one as `fetchFresh` reads it.
    QCoro::Task<NodePtr> loadedOrFresh(qint64 id);
    /// Root first, node last; empty for a node without id.
    QCoro::Task<QList<NodePtr>> breadcrumbFor(NodePtr node);
    /// `breadcrumbFor` of each node, read in one query; the paths in the order of `nodes`.
    QCoro::Task<QList<QList<NodePtr>>> breadcrumbsFor(QList<NodePtr> nodes);
    QCoro::Task<QList<NodePtr>> incompleteTasks();
    /// Search pass-through: `NodeRepository::search` (tree_provider_search.cpp).
    QCoro::Task<QList<SearchResult>> search(QString query);

    // --- Pages opened lately ------------------------------------------------------------
    /// A node's page was opened (the page editor tells): it goes first in `recentlyOpened`.
    void noteOpened(qint64 id);
    /// The nodes whose pages were opened since the program started, newest first, each once, at
    /// most `kRecentlyOpened`; kept in memory only. "Go to…" offers them first.
    const QList<qint64> &recentlyOpened() const { return m_recentlyOpened; }
    static constexpr qsizetype kRecentlyOpened = 20;

    // --- Editing ------------------------------------------------------------------------
    /// Appends a new node under `parent` (null: a new root) and shows it.
    QCoro::Task<NodePtr> addChild(NodePtr parent, QString title, bool isTask = false);
    /// The Inbox: the remembered one, or the first top-level node titled "Inbox"; null when there
    /// is none yet.
    NodePtr findInbox() const;
    /// The Inbox, created as the last top-level node when there is none.
    QCoro::Task<NodePtr> ensureInbox();
    /// Stores `text` as a new child of the Inbox (created on demand).
    QCoro::Task<NodePtr> captureToInbox(QString text, bool isTask = false);
    QCoro::Task<> rename(NodePtr node, QString newTitle);
    QCoro::Task<> updateNodeText(NodePtr node, TextUpdate update);
    /// Ticks a task off or back on. A repeating task is not completed: it moves, still open, to
    /// the next day of its schedule after both its due day and today, and its page notes the
    /// completion (`tickDraft`).
    QCoro::Task<> toggleTaskComplete(NodePtr node);
    /// Sets or clears the repeat rule (checked text, see recurrence::parse).
    QCoro::Task<> setRepeatRule(NodePtr node, std::optional<QString> rule);
    /// What a tick on `today` makes of the row `draft` (the same for the app and the command
    /// line): true when it moved a repeating task on instead of completing it.
    static bool tickDraft(TreeNode &draft, QDate today);
    /// The day ticks count from (tests fix it); the local date by default.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }
    QCoro::Task<> setDueDate(NodePtr node, DateTime date);
    /// Soft-deletes the node with its subtree; the snapshot undoes it. Nothing when the node has
    /// no id or was already gone from the store.
    QCoro::Task<std::optional<DeletedSnapshot>> deleteNode(NodePtr node);
    /// Stores a deleted subtree again (new ids) as the last child of its old parent.
    QCoro::Task<NodePtr> restoreSnapshot(DeletedSnapshot snapshot);
    /// The first line of a capture, cut to 57 code units plus "…" when longer than 60.
    static QString captureTitle(const QString &text);
    /// Stores a pasted outline in one transaction (tree_provider_paste.cpp): its top-level lines
    /// become siblings right after `anchor` (null: the last top-level nodes), deeper lines their
    /// descendants, expanded where they have children. Yields the new top-level nodes, in order.
    /// With `intoAnchor` they become the anchor's first children instead (null: the first roots).
    QCoro::Task<std::vector<NodePtr>> insertOutline(NodePtr anchor, std::vector<PastedLine> lines, bool intoAnchor = false);

    // --- Moving and sorting -------------------------------------------------------------
    /// Gives a node a new parent (nothing: make it a root) as its last child.
    QCoro::Task<> moveTo(NodePtr node, std::optional<qint64> newParentId);
    /// Drop above (`after` false) or below (`after` true) `anchor`.
    QCoro::Task<std::optional<MoveSnapshot>> moveAndPositionAt(NodePtr anchor, bool after, NodePtr node);
    /// Drop onto `newParent`.
    QCoro::Task<std::optional<MoveSnapshot>> moveAsLastChild(NodePtr newParent, NodePtr node);
    /// Puts `node` just before (or after) its sibling `anchor`.
    QCoro::Task<> reorderSibling(NodePtr node, NodePtr anchor, bool after);
    QCoro::Task<> undoMove(MoveSnapshot snapshot);
    /// Sorts the children of `parent` (null: the roots).
    QCoro::Task<> sortChildren(NodePtr parent, SortMode mode);
    /// Moving `node` under `targetId` would put it under itself, as far as the loaded tree shows.
    bool wouldBeCycle(const NodePtr &node, qint64 targetId) const;

    // --- Zoom (tree_provider_zoom.cpp) -----------------------------------------------------
    /// The node the outline is zoomed into: its children are the top rows of `flatRows`, and
    /// "collapse all" and the other levels act below it. Nothing for the whole tree.
    std::optional<qint64> zoomNodeId() const { return m_zoomId; }
    qint64 zoomNodeIdOrNone() const { return m_zoomId.value_or(-1); }
    /// The zoomed node's indexed object, or null.
    NodePtr zoomNode() const;
    /// Root first, the zoomed node last; empty without zoom.
    QList<NodePtr> zoomPath() const;
    /// Whether `node` is shown inside the zoom: below the zoomed node (always without zoom).
    bool isInZoom(const NodePtr &node) const;
    /// Zooms into `id` (nothing: the whole tree), loading the path to it and its children first.
    /// A node that is gone gives way to its nearest living ancestor.
    QCoro::Task<> zoomTo(std::optional<qint64> id);
    /// The zoom the next load starts with (the one kept from the last run); the load falls back
    /// to the nearest living ancestor as `zoomTo` does.
    void setInitialZoom(std::optional<qint64> id) { m_zoomId = id; }

    // --- Undo history (tree_provider_history.cpp) ----------------------------------------
    /// The one history of the operations on this tree (owned by the tree state).
    TreeHistory *history() const { return m_history; }
    /// Writes `fields` onto the node (its working copy, or a fresh read when it is not loaded),
    /// one write. Fails when the node is gone.
    QCoro::Task<> applyFields(qint64 id, NodeFields fields);
    /// Puts every listed node under its layout's parent at its listed position, in one
    /// transaction (only rows whose place differs are written), and orders the loaded lists to
    /// match. Fails before writing when a node would go under itself.
    QCoro::Task<> applyLayout(std::vector<SiblingLayout> layouts);
    /// Soft-deletes exactly `rows` in one transaction; `tops` are the rows among them whose
    /// parent is not among them.
    QCoro::Task<> removeRows(std::vector<qint64> rows, std::vector<qint64> tops);
    /// Makes exactly `rows` live again in one transaction, with their ids, parents and positions.
    QCoro::Task<> restoreRows(std::vector<qint64> rows, std::vector<qint64> tops);
    /// Brings the trash entry `id` back whole, with its ids, in its old place (the top level when
    /// its parent is gone), and shows it; yields the restored top, or null when `id` is not in
    /// the trash. Not recorded: `TreeHistory::restoreFromTrash` records it.
    QCoro::Task<NodePtr> restoreFromTrash(qint64 id);
    // --- end undo history ------------------------------------------------------------------

    // --- QML conveniences (started, not awaited; failures are logged) ---------------------
    Q_INVOKABLE void startInitialize();
    Q_INVOKABLE void startReload();
    Q_INVOKABLE void toggleExpandedById(qint64 id);
    Q_INVOKABLE void toggleTaskCompleteById(qint64 id);
    Q_INVOKABLE bool hasChildrenById(qint64 id) const;
    Q_INVOKABLE bool wouldBeCycleById(qint64 nodeId, qint64 targetId) const;

Q_SIGNALS:
    /// What the outline shows may have changed (the listeners' notification).
    void changed();
    /// The outline was zoomed in or out (`zoomNodeId` changed).
    void zoomChanged();
    void loadingChanged();

private:
    /// A detached copy of a node's row values, to be changed and written in its place.
    static NodePtr draftOf(const NodePtr &node);
    /// Writes `draft` and only then gives `node` its editable fields: a write that fails (a full
    /// disk, a read-only file) leaves the tree in memory as it was, like the store.
    QCoro::Task<> writeFields(NodePtr node, NodePtr draft, std::optional<QString> plainText);
    /// After a failed write of rearranged lists: reads the tree back from the (rolled back) store,
    /// then rethrows `failure`.
    QCoro::Task<> restoreAfterFailedWrite(std::exception_ptr failure);
    /// Loads the children of `node`, and below them those of every expanded child, unless loaded.
    /// `when` is `Read::Now` where the rows are only shown (expanding, loading the tree).
    QCoro::Task<> ensureChildren(NodePtr node, NodeRepository::Read when = NodeRepository::Read::AfterWorkers);
    /// The one insert path: stores `node` (its parent id set) and shows it as the last child of
    /// `owner`, the loaded parent, which opens (no parent id: a new root; no owner: the parent is
    /// not loaded yet, so the store alone holds the node until the load shows it).
    /// What a node that cannot be read back after its insert was meant to be.
    enum class InsertKind {
        Node,
        Inbox,
        Capture
    };
    QCoro::Task<NodePtr> insertChild(NodePtr owner, NodePtr node, QString plainText, InsertKind kind = InsertKind::Node);
    QCoro::Task<> refreshParentIds(NodeRepository::Read when = NodeRepository::Read::AfterWorkers);
    /// The same for the listed nodes only (those a move or a layout touched); ids not loaded are
    /// left out.
    QCoro::Task<> refreshParentIdsOf(std::vector<qint64> ids);
    QCoro::Task<NodePtr> loadPathTo(qint64 id);
    /// The indexed object for a node, loading the path to it when it came from outside the
    /// loaded tree; null when it has no id, nothing is loaded yet, or it is no longer reachable.
    QCoro::Task<NodePtr> loadedCopy(NodePtr node);
    QCoro::Task<> writePositions(std::vector<NodePtr> changed);
    /// After `rows` became live again: shows each of `tops` in its parent's loaded list.
    QCoro::Task<> showRestored(std::vector<qint64> rows, std::vector<qint64> tops);
    void setLoading(bool loading);
    /// Loads the zoomed node (or, when it is gone, its nearest living ancestor) with its path and
    /// children; clears the zoom when none is left. Notifies `zoomChanged` when it changed.
    QCoro::Task<> loadZoom(NodeRepository::Read when);
    /// Before rows leave the index: a zoomed node among them (`removed` says which) gives way to
    /// its nearest ancestor that stays.
    void zoomOutOfRemoved(const std::function<bool(qint64)> &removed);
    void setZoom(std::optional<qint64> id);

    NodeRepository *m_repository;
    std::function<QDate()> m_today;
    TreeIndex m_index;
    NodePtr m_inboxNode;
    bool m_isLoaded = false;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    TreeHistory *m_history = nullptr;
    QList<qint64> m_recentlyOpened;
    std::optional<qint64> m_zoomId;
};

} // namespace twiglore

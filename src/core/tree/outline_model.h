#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "tree/snapshots.h"
#include "tree/tree_provider.h"

namespace twiglore {

/// The outline list: one row per entry of `TreeProvider::flatRows`. On every tree notification it
/// works out what changed between the rows it shows and the new ones and announces exactly that
/// (removes, moves, inserts, data changes), so a list view keeps its scroll position and its
/// delegates. A reset is used only when the change is too scattered to describe cheaply.
///
/// While the tree reloads (not loaded and no error) the model keeps showing its last rows and
/// applies the difference once the new load has finished, so a reload after remote changes does
/// not throw the list back to the top.
class OutlineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    /// The tree state whose rows are shown.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// Number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// Completed tasks (with everything below them) are left out of the rows.
    Q_PROPERTY(bool hideCompleted READ hideCompleted WRITE setHideCompleted NOTIFY hideCompletedChanged)

public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1, ///< qint64
        TitleRole,                     ///< QString
        DepthRole,                     ///< int, 0 for roots
        HasChildrenRole,               ///< bool
        IsExpandedRole,                ///< bool
        IsTaskRole,                    ///< bool
        CompletedRole,                 ///< bool
        DueDateRole,                   ///< QDateTime in local time, or an invalid QVariant
        IsCodeRole,                    ///< bool
        ParentIdRole,                  ///< qint64, or an invalid QVariant for roots
        HasContentRole,                ///< bool: the page has text
        IsPendingRole,                 ///< bool: the new row being typed (no node yet, id -1)
        RepeatRuleRole,                ///< QString: a repeating task's rule, "" for none
    };
    Q_ENUM(Role)

    /// What the last refresh announced (for tests and benchmarks).
    struct DiffStats
    {
        int removed = 0;     ///< rows removed
        int inserted = 0;    ///< rows inserted
        int moved = 0;       ///< rows moved by row moves
        int changed = 0;     ///< rows announced by dataChanged
        int moveSignals = 0; ///< beginMoveRows calls
        bool layoutChanged = false;
        bool reset = false;
    };

    /// Where a new row being typed in place shows before it is saved: among the children of
    /// `parentId` (none: the roots), just after `afterId` and its visible descendants, or after
    /// the parent's visible descendants when there is no `afterId`; with `first`, right below the
    /// parent (or at the very top for the roots), as its first child.
    struct PendingRow
    {
        std::optional<qint64> parentId;
        std::optional<qint64> afterId;
        bool first = false;
        bool operator==(const PendingRow &) const = default;
    };

    explicit OutlineModel(QObject *parent = nullptr);
    explicit OutlineModel(TreeProvider *tree, QObject *parent = nullptr);

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    int count() const { return int(m_rows.size()); }
    bool hideCompleted() const { return m_hideCompleted; }
    void setHideCompleted(bool hide);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The node shown in `row`, or null.
    NodePtr nodeAt(int row) const;
    /// The id of the node in `row`, or -1.
    Q_INVOKABLE qint64 nodeIdAt(int row) const;
    /// The row showing node `id`, or -1.
    Q_INVOKABLE int rowOf(qint64 id) const;

    /// Shows (or with nothing, removes) the new row being typed; nothing is written.
    void setPendingRow(std::optional<PendingRow> row);
    std::optional<PendingRow> pendingRow() const { return m_pending; }
    /// The row of the new row being typed, or -1.
    Q_INVOKABLE int pendingRowIndex() const;

    /// Brings the rows up to date with the tree now (also done on every tree notification).
    void refresh();
    DiffStats lastDiff() const { return m_lastDiff; }

Q_SIGNALS:
    void treeChanged();
    void countChanged();
    void hideCompletedChanged();

private:
    /// What a row shows, copied when it was last announced: the node objects change in place,
    /// so the copy is what tells a changed row from an unchanged one.
    struct Entry
    {
        qint64 id = -1;
        NodePtr node;
        int depth = 0;
        bool hasChildren = false;
        bool isExpanded = false;
        bool isTask = false;
        bool completed = false;
        bool isCode = false;
        bool hasContent = false;
        bool pending = false;
        std::optional<qint64> parentId;
        std::optional<qint64> dueUsecs;
        QString title;
        QString repeatRule;
    };

    static Entry entryFor(const VisibleRow &row);
    /// The roles whose values differ between what a row shows and what it should show now.
    static QList<int> changedRoles(const Entry &before, const VisibleRow &after);
    static std::vector<Entry> entriesFor(const QList<VisibleRow> &rows);
    std::vector<Entry> currentEntries() const;
    /// The tree's rows with the new row being typed put in its place.
    QList<VisibleRow> rowsToShow() const;
    /// Brings the rows to `next` with the fewest signals: the rows kept at both ends stay, a
    /// single block is inserted or removed as one, anything else in the middle is matched by id
    /// (removals, moves, insertions, a layout change for a wide rearrangement, or a reset when
    /// that is cheaper), and last every row whose values changed is announced.
    void applyDiff(const QList<VisibleRow> &next);

    /// One `applyDiff` under way: the rows wanted, their ids, what was done so far, and the
    /// middle still to match (`head` rows kept at the start, `tail` at the end; the middle runs
    /// to `oldEnd` in the rows shown and to `newEnd` in `next`).
    struct Diff
    {
        const QList<VisibleRow> &next;
        std::vector<qint64> ids;
        DiffStats stats;
        int head;
        int tail;
        int oldEnd;
        int newEnd;
    };
    void matchEnds(Diff &diff) const;
    /// Rows `from` to `to` (exclusive) of `next` go in at `from`.
    void insertBlock(Diff &diff, int from, int to);
    /// False: the change is better shown as a reset (nothing has been signalled yet).
    bool rearrangeMiddle(Diff &diff);
    bool indexMiddle(const Diff &diff, std::unordered_map<qint64, int> &newIndex,
                     std::unordered_set<qint64> &oldIds) const;
    void removeMissing(Diff &diff, const std::unordered_map<qint64, int> &newIndex);
    void reorderKept(Diff &diff, const std::unordered_set<qint64> &oldIds);
    /// The kept rows from `done` on into `order` with one layout change.
    void arrangeRest(Diff &diff, const std::vector<qint64> &order, int done);
    void insertNew(Diff &diff, const std::unordered_set<qint64> &oldIds);
    void announceChangedValues(Diff &diff);
    void resetTo(std::vector<Entry> next);

    QPointer<TreeProvider> m_tree;
    QMetaObject::Connection m_connection;
    std::vector<Entry> m_rows;
    DiffStats m_lastDiff;
    std::optional<PendingRow> m_pending;
    NodePtr m_pendingNode;
    bool m_hideCompleted = false;
};

} // namespace twiglore

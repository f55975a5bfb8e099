/*
 * Shows a tree as a flat list of rows and turns each change of the tree into small list-model
 * signals, so that views keep their place. rowsToShow builds the wanted rows from the provider,
 * without completed branches if asked and with the pending row put in; applyDiff then brings
 * m_rows to that state. It trims the equal ends, inserts, removes or moves what differs between
 * them, and last announces changed values, which needs the rows already lined up. A new tree,
 * duplicate ids or too many separate runs lead to a model reset instead.
 */
#include "outline_model.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "tree/tree_provider.h"

namespace twiglore {

namespace {

// Past this many row moves a rearrangement is announced as one layout change instead.
constexpr int kMaxMoveSignals = 32;
// Past this many separate runs of removed or inserted rows the change is wholesale: reset.
constexpr int kMaxRuns = 256;

} // namespace

OutlineModel::OutlineModel(QObject *parent) : QAbstractListModel(parent) {}

OutlineModel::OutlineModel(TreeProvider *tree, QObject *parent) : QAbstractListModel(parent)
{
    setTree(tree);
}

void OutlineModel::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    if (m_connection)
        disconnect(m_connection);
    m_tree = tree;
    if (tree)
        m_connection = connect(tree, &TreeProvider::changed, this, &OutlineModel::refresh);
    // A reset rather than a diff, since an equal id in another tree need not mean the same node.
    resetTo(currentEntries());
    Q_EMIT treeChanged();
}

int OutlineModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: depth is a role, not a model parent, so no row has child rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return QVariant();
    const Entry &e = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case NodeIdRole:
        return QVariant::fromValue(e.id);
    case DepthRole:
        return e.depth;
    case HasChildrenRole:
        return e.hasChildren;
    case IsExpandedRole:
        return e.isExpanded;
    case IsTaskRole:
        return e.isTask;
    case CompletedRole:
        return e.completed;
    case DueDateRole:
        // Microseconds are cut to milliseconds, so 1500999 becomes 1500; a node without a due date
        // gives an invalid QVariant.
        return e.dueUsecs ? QVariant(QDateTime::fromMSecsSinceEpoch(*e.dueUsecs / 1000)) : QVariant();
    case IsCodeRole:
        return e.isCode;
    case RepeatRuleRole:
        return e.repeatRule;
    case ParentIdRole:
        return e.parentId ? QVariant::fromValue(*e.parentId) : QVariant();
    case HasContentRole:
        return e.hasContent;
    case IsPendingRole:
        return e.pending;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> OutlineModel::roleNames() const
{
    return {
        {NodeIdRole, "nodeId"},
        {TitleRole, "title"},
        {DepthRole, "depth"},
        {HasChildrenRole, "hasChildren"},
        {IsExpandedRole, "isExpanded"},
        {IsTaskRole, "isTask"},
        {CompletedRole, "completed"},
        {DueDateRole, "dueDate"},
        {IsCodeRole, "isCode"},
        {ParentIdRole, "parentId"},
        {HasContentRole, "hasContent"},
        {IsPendingRole, "isPending"},
        {RepeatRuleRole, "repeatRule"},
    };
}

NodePtr OutlineModel::nodeAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].node : NodePtr();
}

// -1 stands for a row out of range and also for a row whose node has no id yet.
qint64 OutlineModel::nodeIdAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : -1;
}

// A linear search from the top; with -1 it finds the first row whose node has no id.
int OutlineModel::rowOf(qint64 id) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return int(i);
    }
    return -1;
}

OutlineModel::Entry OutlineModel::entryFor(const VisibleRow &row)
{
    const TreeNode &node = *row.node;
    Entry e;
    e.id = node.id.value_or(-1);
    e.pending = !node.id;
    e.node = row.node;
    e.depth = row.depth;
    e.hasChildren = row.hasChildren;
    e.isExpanded = node.isExpanded;
    e.isTask = node.isTask;
    e.completed = node.completed;
    e.isCode = node.isCode;
    e.hasContent = node.content && !node.content->isEmpty();
    e.parentId = node.parentId;
    if (node.dueDate)
        e.dueUsecs = node.dueDate->usecsSinceEpoch();
    e.title = node.title;
    e.repeatRule = node.repeatRule.value_or(QString());
    return e;
}

// Lists the roles whose values differ between a shown row and its new node. The id is not
// compared, because announceChangedValues calls this once the rows are matched by id. The tests
// must derive their values as entryFor does, or a row would be announced as changed on every
// refresh.
QList<int> OutlineModel::changedRoles(const Entry &before, const VisibleRow &after)
{
    // Compared field by field against the node itself: building a full entry for every row on
    // every notification would cost more than the comparison.
    const TreeNode &node = *after.node;
    QList<int> roles;
    if (before.title != node.title)
        roles << TitleRole << Qt::DisplayRole;
    if (before.depth != after.depth)
        roles << DepthRole;
    if (before.hasChildren != after.hasChildren)
        roles << HasChildrenRole;
    if (before.isExpanded != node.isExpanded)
        roles << IsExpandedRole;
    if (before.isTask != node.isTask)
        roles << IsTaskRole;
    if (before.completed != node.completed)
        roles << CompletedRole;
    // Compared as optionals, so setting or clearing a date counts as a change as well as moving
    // it.
    if (before.dueUsecs != (node.dueDate ? std::optional<qint64>(node.dueDate->usecsSinceEpoch()) : std::nullopt))
        roles << DueDateRole;
    if (before.isCode != node.isCode)
        roles << IsCodeRole;
    if (before.repeatRule != node.repeatRule.value_or(QString()))
        roles << RepeatRuleRole;
    if (before.parentId != node.parentId)
        roles << ParentIdRole;
    if (before.hasContent != (node.content && !node.content->isEmpty()))
        roles << HasContentRole;
    return roles;
}

std::vector<OutlineModel::Entry> OutlineModel::entriesFor(const QList<VisibleRow> &rows)
{
    std::vector<Entry> entries;
    entries.reserve(size_t(rows.size()));
    for (const VisibleRow &row : rows)
        entries.push_back(entryFor(row));
    return entries;
}

std::vector<OutlineModel::Entry> OutlineModel::currentEntries() const
{
    return entriesFor(rowsToShow());
}

void OutlineModel::setHideCompleted(bool hide)
{
    if (m_hideCompleted == hide)
        return;
    m_hideCompleted = hide;
    Q_EMIT hideCompletedChanged();
    // Run as a diff, so the rows that stay visible keep their indexes unless the change is too
    // scattered.
    applyDiff(rowsToShow());
}

QList<VisibleRow> OutlineModel::rowsToShow() const
{
    QList<VisibleRow> rows = m_tree ? m_tree->flatRows() : QList<VisibleRow>();
    if (m_hideCompleted) {
        // A done task goes with its whole branch: the rows below it up to the next row as shallow.
        QList<VisibleRow> shown;
        shown.reserve(rows.size());
        // Depth of the completed task whose branch is being skipped, or -1 when none is. With
        // depths 1 (done), 2, 3, 1 (open), the first row sets it to 1, the next two are deeper and
        // skipped, and the last sets it back to -1 and is shown.
        int hiddenDepth = -1;
        for (const VisibleRow &row : std::as_const(rows)) {
            if (hiddenDepth >= 0 && row.depth > hiddenDepth)
                continue;
            hiddenDepth = row.node->isTask && row.node->completed ? row.depth : -1;
            if (hiddenDepth < 0)
                shown.append(row);
        }
        rows = std::move(shown);
    }
    if (!m_pending || !m_pendingNode)
        return rows;
    auto find = [&rows](qint64 id) {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].node->id == id)
                return i;
        }
        return -1;
    };
    // The index just past the row's visible branch: for depths 0, 1, 2, 1, 0, starting at index 1
    // gives 3.
    auto subtreeEnd = [&rows](int i) {
        const int depth = rows[i].depth;
        int end = i + 1;
        while (end < rows.size() && rows[end].depth > depth)
            ++end;
        return end;
    };
    // The default is the end of the list at depth 0, used when no branch below matches or the row
    // it refers to is not visible, for instance because it is hidden as completed.
    int at = int(rows.size());
    int depth = 0;
    int i = -1;
    // The order of the branches matters: "first" wins over afterId, and afterId over a plain
    // parentId. A find that fails leaves i at -1 and lets the next branch try.
    if (m_pending->first && !m_pending->parentId) {
        at = 0;
    } else if (m_pending->first && (i = find(*m_pending->parentId)) >= 0) {
        at = i + 1;
        depth = rows[i].depth + 1;
    } else if (m_pending->afterId && (i = find(*m_pending->afterId)) >= 0) {
        // Past the whole branch of the earlier sibling, not right below it, or the new row would
        // split that sibling from its children.
        at = subtreeEnd(i);
        depth = rows[i].depth;
    } else if (m_pending->parentId && (i = find(*m_pending->parentId)) >= 0) {
        at = subtreeEnd(i);
        depth = rows[i].depth + 1;
    }
    // This comes after the completed rows were dropped, so the position counts visible rows and
    // the pending row itself is not filtered.
    rows.insert(at, VisibleRow{depth, false, m_pendingNode});
    return rows;
}

void OutlineModel::setPendingRow(std::optional<PendingRow> row)
{
    if (row == m_pending)
        return;
    m_pending = row;
    if (row) {
        // A new place gets a fresh empty node. Its row carries the id -1 in the diff, so changing
        // the place can be announced as a move.
        m_pendingNode = TreeNode::create(QString());
        m_pendingNode->parentId = row->parentId;
    } else {
        m_pendingNode.reset();
    }
    applyDiff(rowsToShow());
}

int OutlineModel::pendingRowIndex() const
{
    // m_pending is checked first, because a tree row without an id would also be found under -1.
    return m_pending ? rowOf(-1) : -1;
}

void OutlineModel::refresh()
{
    // A reload empties the tree before it loads again; keep the old rows meanwhile so the list
    // neither flashes empty nor loses its scroll position.
    if (m_tree && !m_tree->isLoaded() && !m_tree->hasLoadError() && !m_rows.empty())
        return;
    applyDiff(rowsToShow());
}

void OutlineModel::resetTo(std::vector<Entry> next)
{
    const int before = count();
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
    // The statistics describe the latest update alone, so earlier counts are cleared before the
    // reset is noted.
    m_lastDiff = DiffStats{};
    m_lastDiff.reset = true;
    if (count() != before)
        Q_EMIT countChanged();
}

// Makes m_rows match next with as few signals as the change allows. For old ids 1, 2, 5 and new
// ids 1, 2, 3, 4, 5, matchEnds gives head 2, oldEnd 2 and newEnd 4, so rows 2 to 3 are inserted as
// one block. When both middles are empty, no structural signal is sent and just the values are
// compared.
void OutlineModel::applyDiff(const QList<VisibleRow> &next)
{
    Diff diff{next, {}, {}, 0, 0, 0, 0};
    diff.ids.reserve(size_t(next.size()));
    for (const VisibleRow &row : next)
        diff.ids.push_back(row.node->id.value_or(-1));
    const int before = count();
    matchEnds(diff);

    if (diff.head == diff.oldEnd && diff.head < diff.newEnd) {
        // One block of new rows (an expansion, an added node).
        insertBlock(diff, diff.head, diff.newEnd);
    } else if (diff.head == diff.newEnd && diff.head < diff.oldEnd) {
        // One block of rows gone (a collapse, a delete).
        beginRemoveRows(QModelIndex(), diff.head, diff.oldEnd - 1);
        // oldEnd is exclusive, while the signal above takes the last row inclusively.
        m_rows.erase(m_rows.begin() + diff.head, m_rows.begin() + diff.oldEnd);
        endRemoveRows();
        diff.stats.removed = diff.oldEnd - diff.head;
    } else if (diff.head < diff.oldEnd && diff.head < diff.newEnd) {
        // Several changes in the middle: match the rows by node id.
        if (!rearrangeMiddle(diff)) {
            // The reset builds every entry anew and sets the statistics and the count signal
            // itself, so the steps below are skipped.
            resetTo(entriesFor(next));
            return;
        }
    }
    announceChangedValues(diff);

    m_lastDiff = diff.stats;
    if (count() != before)
        Q_EMIT countChanged();
}

void OutlineModel::matchEnds(Diff &diff) const
{
    // Rows that kept their place at either end need no structural signal.
    const int oldCount = int(m_rows.size());
    const int newCount = int(diff.ids.size());
    int head = 0;
    while (head < oldCount && head < newCount && m_rows[size_t(head)].id == diff.ids[size_t(head)])
        ++head;
    // The tail is bounded by what the head left over, so no row is counted at both ends. For old
    // ids 7 and new ids 7, 7 the head is 1 and the tail stays 0, which leaves one row to insert.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[size_t(oldCount - 1 - tail)].id == diff.ids[size_t(newCount - 1 - tail)])
        ++tail;
    diff.head = head;
    diff.tail = tail;
    diff.oldEnd = oldCount - tail;
    diff.newEnd = newCount - tail;
}

// Inserts the rows from up to, but not including, to. They are also the final row numbers, so
// every row before from must already be in place.
void OutlineModel::insertBlock(Diff &diff, int from, int to)
{
    beginInsertRows(QModelIndex(), from, to - 1);
    std::vector<Entry> block;
    block.reserve(size_t(to - from));
    for (int i = from; i < to; ++i)
        block.push_back(entryFor(diff.next[i]));
    m_rows.insert(m_rows.begin() + from, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    endInsertRows();
    diff.stats.inserted += to - from;
}

// Removal comes first, so that the middle holds just the kept rows; these are then put in their
// new order, and the new rows are inserted around them at their final positions. indexMiddle
// changes nothing, so a false result leaves the rows intact for the caller's reset.
bool OutlineModel::rearrangeMiddle(Diff &diff)
{
    std::unordered_map<qint64, int> newIndex;
    std::unordered_set<qint64> oldIds;
    if (!indexMiddle(diff, newIndex, oldIds))
        return false;
    removeMissing(diff, newIndex);
    reorderKept(diff, oldIds);
    insertNew(diff, oldIds);
    return true;
}

bool OutlineModel::indexMiddle(const Diff &diff, std::unordered_map<qint64, int> &newIndex,
                               std::unordered_set<qint64> &oldIds) const
{
    // An id twice on either side, or more runs than signals are worth: a reset instead.
    newIndex.reserve(size_t(diff.newEnd - diff.head));
    for (int i = diff.head; i < diff.newEnd; ++i) {
        // Rows without an id share -1, so two of them in the middle count as a duplicate too.
        if (!newIndex.emplace(diff.ids[size_t(i)], i).second)
            return false;
    }
    oldIds.reserve(size_t(diff.oldEnd - diff.head));
    int removeRuns = 0;
    for (int i = diff.head; i < diff.oldEnd; ++i) {
        const qint64 id = m_rows[size_t(i)].id;
        if (!oldIds.insert(id).second)
            return false;
        // A run is counted at its first row, the one whose predecessor is kept. If 2, 3 and 5
        // vanish from 1, 2, 3, 4, 5, that makes two runs.
        if (!newIndex.count(id) && (i == diff.head || newIndex.count(m_rows[size_t(i - 1)].id)))
            ++removeRuns;
    }
    int insertRuns = 0;
    for (int i = diff.head; i < diff.newEnd; ++i) {
        if (!oldIds.count(diff.ids[size_t(i)]) && (i == diff.head || oldIds.count(diff.ids[size_t(i - 1)])))
            ++insertRuns;
    }
    return removeRuns + insertRuns <= kMaxRuns;
}

void OutlineModel::removeMissing(Diff &diff, const std::unordered_map<qint64, int> &newIndex)
{
    // Back to front, so the earlier row numbers stay valid.
    for (int i = diff.oldEnd - 1; i >= diff.head;) {
        if (newIndex.count(m_rows[size_t(i)].id)) {
            --i;
            continue;
        }
        int first = i;
        while (first - 1 >= diff.head && !newIndex.count(m_rows[size_t(first - 1)].id))
            --first;
        beginRemoveRows(QModelIndex(), first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        diff.stats.removed += i - first + 1;
        // Keeps oldEnd at the end of the surviving middle rows, which reorderKept uses for its
        // size.
        diff.oldEnd -= i - first + 1;
        i = first - 1;
    }
}

// Walks the target order from the front and pulls each misplaced row up, together with the rows
// that follow it in both orders. For A, B, C, D becoming C, D, A, B, the first step finds C at
// offset 2 with length 2, and one move signal finishes the job.
void OutlineModel::reorderKept(Diff &diff, const std::unordered_set<qint64> &oldIds)
{
    // The rows that stayed, in their new order.
    const int head = diff.head;
    std::vector<qint64> order;
    order.reserve(size_t(diff.oldEnd - head));
    for (int i = head; i < diff.newEnd; ++i) {
        if (oldIds.count(diff.ids[size_t(i)]))
            order.push_back(diff.ids[size_t(i)]);
    }
    const int span = int(order.size());
    std::unordered_map<qint64, int> at;
    at.reserve(size_t(span));
    // Maps an id to its current row; it has to be kept up to date as rows move.
    for (int i = 0; i < span; ++i)
        at[m_rows[size_t(head + i)].id] = head + i;
    for (int i = 0; i < span; ++i) {
        if (m_rows[size_t(head + i)].id == order[size_t(i)])
            continue;
        if (diff.stats.moveSignals >= kMaxMoveSignals) {
            // A wide rearrangement (a sort): one layout change for what is left.
            arrangeRest(diff, order, i);
            return;
        }
        // Offsets before i are settled, so this row lies further down. The move therefore goes
        // upwards, and head + i is a valid destination.
        const int from = at[order[size_t(i)]];
        int length = 1;
        while (i + length < span && from + length < head + span
               && m_rows[size_t(from + length)].id == order[size_t(i + length)])
            ++length;
        beginMoveRows(QModelIndex(), from, from + length - 1, QModelIndex(), head + i);
        std::rotate(m_rows.begin() + head + i, m_rows.begin() + from, m_rows.begin() + from + length);
        endMoveRows();
        // The rotation shifted just the rows from the destination to the end of the moved block,
        // so the others keep their entries in the map.
        for (int k = head + i; k < from + length; ++k)
            at[m_rows[size_t(k)].id] = k;
        ++diff.stats.moveSignals;
        diff.stats.moved += length;
        // The loop's own ++i accounts for the last row of the block.
        i += length - 1;
    }
}

// Puts the kept rows from offset done onwards into their final order under one layout change.
// Offsets before done are already right and are left alone.
void OutlineModel::arrangeRest(Diff &diff, const std::vector<qint64> &order, int done)
{
    const int head = diff.head;
    const int span = int(order.size());
    // Sent before the persistent indexes are read, since views may create some in answer to this
    // signal.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<qint64, int> target;
    target.reserve(size_t(span - done));
    for (int k = done; k < span; ++k)
        target[order[size_t(k)]] = head + k;
    // Persistent indexes follow their node to its new row.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // This has to run before the entries move, as it looks up the ids by their old rows. An index
    // outside the rearranged range maps to itself, which keeps the two lists the same length.
    for (const QModelIndex &old : from) {
        const int row = old.row();
        if (row >= head + done && row < head + span)
            to.append(index(target[m_rows[size_t(row)].id], old.column()));
        else
            to.append(old);
    }
    // A separate buffer, because writing straight into m_rows would overwrite entries not yet
    // moved.
    std::vector<Entry> arranged(size_t(span - done));
    for (int k = done; k < span; ++k) {
        Entry &e = m_rows[size_t(head + k)];
        arranged[size_t(target[e.id] - head - done)] = std::move(e);
    }
    std::move(arranged.begin(), arranged.end(), m_rows.begin() + head + done);
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    diff.stats.layoutChanged = true;
    diff.stats.moved += span - done;
}

void OutlineModel::insertNew(Diff &diff, const std::unordered_set<qint64> &oldIds)
{
    // Front to back: every row before `i` already matches.
    for (int i = diff.head; i < diff.newEnd;) {
        // The bound keeps the comparison out of the unchanged tail. With kept row 3 and new ids 2,
        // 3, 4, row 2 is inserted at 0, 3 then matches at 1, and at 2 the middle is used up, so 4
        // is inserted.
        if (i < int(m_rows.size()) - diff.tail && m_rows[size_t(i)].id == diff.ids[size_t(i)]) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < diff.newEnd && !oldIds.count(diff.ids[size_t(last + 1)]))
            ++last;
        insertBlock(diff, i, last + 1);
        i = last + 1;
    }
}

// Needs m_rows and next to agree row by row. Rows just inserted were built from the same nodes, so
// they compare equal and are not announced again.
void OutlineModel::announceChangedValues(Diff &diff)
{
    // Every entry takes the new node object; rows whose values differ are announced in runs.
    const QList<VisibleRow> &next = diff.next;
    const int newCount = int(next.size());
    Q_ASSERT(m_rows.size() == size_t(newCount));
    int runStart = -1;
    QList<int> runRoles;
    // end is exclusive. The roles are the union over the run, so a row may be announced with a
    // role that changed just in its neighbour.
    auto flush = [&](int end) {
        if (runStart < 0)
            return;
        Q_EMIT dataChanged(index(runStart), index(end - 1), runRoles);
        diff.stats.changed += end - runStart;
        runStart = -1;
        runRoles.clear();
    };
    for (int i = 0; i < newCount; ++i) {
        // The entry is replaced before its run is flushed, so a view that reads data() on the
        // signal gets the new values.
        Entry &shown = m_rows[size_t(i)];
        const QList<int> roles = changedRoles(shown, next[i]);
        if (!roles.isEmpty())
            shown = entryFor(next[i]);
        else if (shown.node != next[i].node)
            shown.node = next[i].node; // the same values in a reloaded object
        if (roles.isEmpty()) {
            flush(i);
            continue;
        }
        if (runStart < 0)
            runStart = i;
        for (int role : roles) {
            if (!runRoles.contains(role))
                runRoles.append(role);
        }
    }
    // A run that reaches the last row has no unchanged row after it to close it.
    flush(newCount);
}

} // namespace twiglore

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
    resetTo(currentEntries());
    Q_EMIT treeChanged();
}

int OutlineModel::rowCount(const QModelIndex &parent) const
{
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

qint64 OutlineModel::nodeIdAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : -1;
}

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
    applyDiff(rowsToShow());
}

QList<VisibleRow> OutlineModel::rowsToShow() const
{
    QList<VisibleRow> rows = m_tree ? m_tree->flatRows() : QList<VisibleRow>();
    if (m_hideCompleted) {
        // A done task goes with its whole branch: the rows below it up to the next row as shallow.
        QList<VisibleRow> shown;
        shown.reserve(rows.size());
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
    auto subtreeEnd = [&rows](int i) {
        const int depth = rows[i].depth;
        int end = i + 1;
        while (end < rows.size() && rows[end].depth > depth)
            ++end;
        return end;
    };
    int at = int(rows.size());
    int depth = 0;
    int i = -1;
    if (m_pending->first && !m_pending->parentId) {
        at = 0;
    } else if (m_pending->first && (i = find(*m_pending->parentId)) >= 0) {
        at = i + 1;
        depth = rows[i].depth + 1;
    } else if (m_pending->afterId && (i = find(*m_pending->afterId)) >= 0) {
        at = subtreeEnd(i);
        depth = rows[i].depth;
    } else if (m_pending->parentId && (i = find(*m_pending->parentId)) >= 0) {
        at = subtreeEnd(i);
        depth = rows[i].depth + 1;
    }
    rows.insert(at, VisibleRow{depth, false, m_pendingNode});
    return rows;
}

void OutlineModel::setPendingRow(std::optional<PendingRow> row)
{
    if (row == m_pending)
        return;
    m_pending = row;
    if (row) {
        m_pendingNode = TreeNode::create(QString());
        m_pendingNode->parentId = row->parentId;
    } else {
        m_pendingNode.reset();
    }
    applyDiff(rowsToShow());
}

int OutlineModel::pendingRowIndex() const
{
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
    m_lastDiff = DiffStats{};
    m_lastDiff.reset = true;
    if (count() != before)
        Q_EMIT countChanged();
}

void OutlineModel::applyDiff(const QList<VisibleRow> &next)
{
    std::vector<qint64> ids;
    ids.reserve(size_t(next.size()));
    for (const VisibleRow &row : next)
        ids.push_back(row.node->id.value_or(-1));
    auto entries = [&next](int from, int to) {
        std::vector<Entry> out;
        out.reserve(size_t(to - from));
        for (int i = from; i < to; ++i)
            out.push_back(entryFor(next[i]));
        return out;
    };
    DiffStats stats;
    const int before = count();
    const int oldCount = int(m_rows.size());
    const int newCount = int(next.size());

    // Rows that kept their place at either end need no structural signal.
    int head = 0;
    while (head < oldCount && head < newCount && m_rows[size_t(head)].id == ids[size_t(head)])
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && m_rows[size_t(oldCount - 1 - tail)].id == ids[size_t(newCount - 1 - tail)])
        ++tail;
    int oldEnd = oldCount - tail;
    const int newEnd = newCount - tail;

    if (head == oldEnd && head < newEnd) {
        // One block of new rows (an expansion, an added node).
        beginInsertRows(QModelIndex(), head, newEnd - 1);
        std::vector<Entry> block = entries(head, newEnd);
        m_rows.insert(m_rows.begin() + head, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        endInsertRows();
        stats.inserted = newEnd - head;
    } else if (head == newEnd && head < oldEnd) {
        // One block of rows gone (a collapse, a delete).
        beginRemoveRows(QModelIndex(), head, oldEnd - 1);
        m_rows.erase(m_rows.begin() + head, m_rows.begin() + oldEnd);
        endRemoveRows();
        stats.removed = oldEnd - head;
    } else if (head < oldEnd && head < newEnd) {
        // Several changes in the middle: match the rows by node id.
        std::unordered_map<qint64, int> newIndex;
        newIndex.reserve(size_t(newEnd - head));
        for (int i = head; i < newEnd; ++i) {
            if (!newIndex.emplace(ids[size_t(i)], i).second) {
                resetTo(entriesFor(next));
                return;
            }
        }
        std::unordered_set<qint64> oldIds;
        oldIds.reserve(size_t(oldEnd - head));
        int removeRuns = 0;
        for (int i = head; i < oldEnd; ++i) {
            const qint64 id = m_rows[size_t(i)].id;
            if (!oldIds.insert(id).second) {
                resetTo(entriesFor(next));
                return;
            }
            if (!newIndex.count(id) && (i == head || newIndex.count(m_rows[size_t(i - 1)].id)))
                ++removeRuns;
        }
        int insertRuns = 0;
        for (int i = head; i < newEnd; ++i) {
            if (!oldIds.count(ids[size_t(i)]) && (i == head || oldIds.count(ids[size_t(i - 1)])))
                ++insertRuns;
        }
        if (removeRuns + insertRuns > kMaxRuns) {
            resetTo(entriesFor(next));
            return;
        }

        // 1. Removals, back to front so the earlier row numbers stay valid.
        for (int i = oldEnd - 1; i >= head;) {
            if (newIndex.count(m_rows[size_t(i)].id)) {
                --i;
                continue;
            }
            int first = i;
            while (first - 1 >= head && !newIndex.count(m_rows[size_t(first - 1)].id))
                --first;
            beginRemoveRows(QModelIndex(), first, i);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
            endRemoveRows();
            stats.removed += i - first + 1;
            oldEnd -= i - first + 1;
            i = first - 1;
        }

        // 2. The remaining rows into their new order.
        std::vector<qint64> order;
        order.reserve(size_t(oldEnd - head));
        for (int i = head; i < newEnd; ++i) {
            if (oldIds.count(ids[size_t(i)]))
                order.push_back(ids[size_t(i)]);
        }
        const int span = int(order.size());
        std::unordered_map<qint64, int> at;
        at.reserve(size_t(span));
        for (int i = 0; i < span; ++i)
            at[m_rows[size_t(head + i)].id] = head + i;
        for (int i = 0; i < span; ++i) {
            if (m_rows[size_t(head + i)].id == order[size_t(i)])
                continue;
            if (stats.moveSignals >= kMaxMoveSignals) {
                // A wide rearrangement (a sort): one layout change for what is left.
                Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
                std::unordered_map<qint64, int> target;
                target.reserve(size_t(span - i));
                for (int k = i; k < span; ++k)
                    target[order[size_t(k)]] = head + k;
                // Persistent indexes follow their node to its new row.
                const QModelIndexList from = persistentIndexList();
                QModelIndexList to;
                to.reserve(from.size());
                for (const QModelIndex &old : from) {
                    const int row = old.row();
                    if (row >= head + i && row < head + span)
                        to.append(index(target[m_rows[size_t(row)].id], old.column()));
                    else
                        to.append(old);
                }
                std::vector<Entry> arranged(size_t(span - i));
                for (int k = i; k < span; ++k) {
                    Entry &e = m_rows[size_t(head + k)];
                    arranged[size_t(target[e.id] - head - i)] = std::move(e);
                }
                std::move(arranged.begin(), arranged.end(), m_rows.begin() + head + i);
                changePersistentIndexList(from, to);
                Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
                stats.layoutChanged = true;
                stats.moved += span - i;
                break;
            }
            const int from = at[order[size_t(i)]];
            int length = 1;
            while (i + length < span && from + length < head + span
                   && m_rows[size_t(from + length)].id == order[size_t(i + length)])
                ++length;
            beginMoveRows(QModelIndex(), from, from + length - 1, QModelIndex(), head + i);
            std::rotate(m_rows.begin() + head + i, m_rows.begin() + from, m_rows.begin() + from + length);
            endMoveRows();
            for (int k = head + i; k < from + length; ++k)
                at[m_rows[size_t(k)].id] = k;
            ++stats.moveSignals;
            stats.moved += length;
            i += length - 1;
        }

        // 3. Insertions, front to back: every row before `i` already matches.
        for (int i = head; i < newEnd;) {
            if (i < int(m_rows.size()) - tail && m_rows[size_t(i)].id == ids[size_t(i)]) {
                ++i;
                continue;
            }
            int last = i;
            while (last + 1 < newEnd && !oldIds.count(ids[size_t(last + 1)]))
                ++last;
            beginInsertRows(QModelIndex(), i, last);
            std::vector<Entry> block = entries(i, last + 1);
            m_rows.insert(m_rows.begin() + i, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
            endInsertRows();
            stats.inserted += last - i + 1;
            i = last + 1;
        }
    }

    // 4. Changed values of rows that stayed; every entry takes the new node object.
    Q_ASSERT(m_rows.size() == size_t(next.size()));
    int runStart = -1;
    QList<int> runRoles;
    auto flush = [&](int end) {
        if (runStart < 0)
            return;
        Q_EMIT dataChanged(index(runStart), index(end - 1), runRoles);
        stats.changed += end - runStart;
        runStart = -1;
        runRoles.clear();
    };
    for (int i = 0; i < newCount; ++i) {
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
    flush(newCount);

    m_lastDiff = stats;
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace twiglore

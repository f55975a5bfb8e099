/*
 * Turns node headings into a compact tree held in one array, and shows that tree as a flat list
 * whose rows open, close and filter. The tree has to be built first: add takes the headings with
 * siblings together, finish links the lists and marks what may not be a target, and only then does
 * setTree take it over. A row is just an entry index with a depth, so titles and flags are looked
 * up when asked for. The set of expanded ids outlives collapsing and filtering, and the rows are
 * rebuilt from it.
 */
#include "picker_tree_model.h"

#include <algorithm>
#include <utility>

namespace twiglore {

// A new group starts only when the parent differs from the previous heading's, so siblings must
// come in one run. Parents none, none, 1, 1, 1 give the groups (none, first 0, count 2) and (1,
// first 2, count 3). If a parent came back later it would get a second group, and finish would
// keep only the last range.
void PickerTree::add(const NodeRepository::NodeHeading &heading)
{
    const auto index = quint32(m_entries.size());
    if (m_groups.empty() || m_groups.back().parentId != heading.parentId)
        m_groups.push_back({heading.parentId, index, 0});
    ++m_groups.back().count;
    // titleStart is the buffer's length before this title is appended, so the entry has to be made
    // first.
    m_entries.push_back({.id = heading.id,
                         .titleStart = m_titles.size(),
                         .titleLength = qint32(heading.title.size()),
                         .isTask = heading.isTask});
    m_titles += heading.title;
}

void PickerTree::finish(std::optional<qint64> movingNodeId)
{
    m_movingNodeId = movingNodeId;
    m_titles.squeeze();
    m_entries.shrink_to_fit();
    // Each parent's entry by id, to hang its sibling list on it.
    std::vector<std::pair<qint64, quint32>> byId;
    byId.reserve(m_entries.size());
    for (quint32 i = 0; i < m_entries.size(); ++i)
        byId.emplace_back(m_entries[i].id, i);
    std::sort(byId.begin(), byId.end());
    auto find = [&byId](qint64 id) -> std::optional<quint32> {
        // The pair (id, 0) sorts before or level with every pair of that id, so the search lands
        // on the id's first entry if there is one.
        const auto at = std::lower_bound(byId.begin(), byId.end(), std::pair<qint64, quint32>(id, 0));
        return at != byId.end() && at->first == id ? std::optional(at->second) : std::nullopt;
    };
    for (const Group &group : m_groups) {
        if (!group.parentId) {
            m_firstRoot = group.first;
            m_rootCount = group.count;
        } else if (const auto parent = find(*group.parentId)) {
            // A list whose parent is not live is never shown, as in the outline.
            m_entries[*parent].firstChild = group.first;
            m_entries[*parent].childCount = group.count;
        }
    }
    m_groups = {};
    if (!movingNodeId)
        return;
    // The moving node and everything below it, depth first. The mark also stops a damaged file's
    // parent cycle from looping.
    std::vector<quint32> stack;
    // An id that is not in the tree leaves the stack empty, and nothing is excluded.
    if (const auto moving = find(*movingNodeId))
        stack.push_back(*moving);
    while (!stack.empty()) {
        Entry &node = m_entries[stack.back()];
        stack.pop_back();
        if (node.excluded)
            continue;
        node.excluded = true;
        for (quint32 child = node.firstChild; child < node.firstChild + node.childCount; ++child)
            stack.push_back(child);
    }
}

QString PickerTree::title(quint32 index) const
{
    const Entry &node = m_entries[index];
    return QStringView(m_titles).mid(node.titleStart, node.titleLength).toString();
}

PickerTreeModel::PickerTreeModel(QObject *parent) : QAbstractListModel(parent) {}

void PickerTreeModel::setTree(PickerTree tree, std::optional<qint64> movingParentId)
{
    // Old rows hold indexes into the old tree, so tree and rows change together inside one reset.
    beginResetModel();
    m_tree = std::move(tree);
    m_movingParentId = movingParentId;
    m_expanded.clear();
    m_filter.clear();
    m_rows.clear();
    m_rows.reserve(m_tree.rootCount());
    for (quint32 i = 0; i < m_tree.rootCount(); ++i)
        m_rows.push_back({m_tree.firstRoot() + i, 0});
    endResetModel();
}

std::vector<PickerTreeModel::FlatRow> PickerTreeModel::visibleRows() const
{
    std::vector<FlatRow> rows;
    rows.reserve(m_rows.size());
    for (const Visible &row : m_rows)
        rows.push_back(flatRow(row));
    return rows;
}

std::optional<PickerTreeModel::FlatRow> PickerTreeModel::visibleRow(qint64 id) const
{
    const qsizetype at = rowOf(id);
    return at < 0 ? std::nullopt : std::optional(flatRow(m_rows[size_t(at)]));
}

// The current parent is blocked alone and its other children stay pickable, while for the moving
// node the whole subtree is marked. Without a moving node, m_movingParentId has no effect.
bool PickerTreeModel::isDisabled(const PickerTree::Entry &entry) const
{
    if (entry.excluded)
        return true;
    return m_tree.movingNodeId() && m_movingParentId && entry.id == *m_movingParentId;
}

PickerTreeModel::FlatRow PickerTreeModel::flatRow(const Visible &row) const
{
    const PickerTree::Entry &entry = m_tree.entry(row.entry);
    return {entry.id, m_tree.title(row.entry), entry.isTask, row.depth, entry.childCount > 0, isDisabled(entry)};
}

qsizetype PickerTreeModel::rowOf(qint64 id) const
{
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const Visible &row) { return m_tree.entry(row.entry).id == id; });
    return at == m_rows.end() ? -1 : at - m_rows.begin();
}

// The row of the given entry itself is left out. If its children are entries 2 to 4 and only 2 is
// expanded, with children 5 and 6, a depth of 1 gives the entries 2, 5, 6, 3, 4 at depths 1, 2, 2,
// 1, 1.
std::vector<PickerTreeModel::Visible> PickerTreeModel::rowsBelow(quint32 entry, int depth) const
{
    std::vector<Visible> rows;
    // Pre-order walk over the expanded rows: (next child, end of the list, depth). Only rows
    // reachable from a root get here, and those never lead round in a cycle.
    struct Frame
    {
        quint32 next;
        quint32 end;
        int depth;
    };
    const PickerTree::Entry &top = m_tree.entry(entry);
    std::vector<Frame> stack{{top.firstChild, top.firstChild + top.childCount, depth}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.end) {
            stack.pop_back();
            continue;
        }
        // Advance and copy before the push further down: pushing may reallocate the stack and
        // leave frame dangling, and this list must resume at the next sibling.
        const quint32 index = frame.next++;
        const int at = frame.depth;
        rows.push_back({index, at});
        const PickerTree::Entry &node = m_tree.entry(index);
        if (node.childCount > 0 && m_expanded.count(node.id))
            stack.push_back({node.firstChild, node.firstChild + node.childCount, at + 1});
    }
    return rows;
}

void PickerTreeModel::setFilter(const QString &text)
{
    const QString filter = text.trimmed();
    // Text that differs only in outer spaces causes no reset.
    if (filter == m_filter)
        return;
    beginResetModel();
    m_filter = filter;
    m_rows = m_filter.isEmpty() ? treeRows() : matchingRows();
    endResetModel();
}

std::vector<PickerTreeModel::Visible> PickerTreeModel::treeRows() const
{
    std::vector<Visible> rows;
    rows.reserve(m_tree.rootCount());
    for (quint32 i = 0; i < m_tree.rootCount(); ++i) {
        const quint32 root = m_tree.firstRoot() + i;
        rows.push_back({root, 0});
        const PickerTree::Entry &entry = m_tree.entry(root);
        if (entry.childCount > 0 && m_expanded.count(entry.id)) {
            std::vector<Visible> below = rowsBelow(root, 1);
            rows.insert(rows.end(), below.begin(), below.end());
        }
    }
    return rows;
}

std::vector<PickerTreeModel::Visible> PickerTreeModel::matchingRows() const
{
    std::vector<Visible> rows;
    // Pre-order over the whole tree, expanded or not: (next sibling, end of the list).
    std::vector<std::pair<quint32, quint32>> stack{{m_tree.firstRoot(), m_tree.firstRoot() + m_tree.rootCount()}};
    while (!stack.empty()) {
        auto &[next, end] = stack.back();
        if (next >= end) {
            stack.pop_back();
            continue;
        }
        // next refers into the stack, so it is advanced before emplace_back can move the elements.
        const quint32 index = next++;
        const PickerTree::Entry &entry = m_tree.entry(index);
        // Children are visited whether or not their parent's title matches, so a match can show
        // without its ancestors.
        if (m_tree.title(index).contains(m_filter, Qt::CaseInsensitive))
            rows.push_back({index, 0});
        if (entry.childCount > 0)
            stack.emplace_back(entry.firstChild, entry.firstChild + entry.childCount);
    }
    return rows;
}

void PickerTreeModel::toggleExpanded(qint64 id)
{
    if (!m_filter.isEmpty())
        return;
    // erase returns how many ids it removed: 0 means the row was collapsed and is now to be
    // opened.
    const bool expanding = !m_expanded.erase(id);
    if (expanding)
        m_expanded.insert(id);
    // The new state is kept even when the row is not showing; rowsBelow uses it once the branch
    // above is opened.
    const qsizetype row = rowOf(id);
    if (row < 0)
        return;
    // Only the rows below this one come or go: insert or remove just those, so the list keeps
    // its scroll position (a reset would jump back to the top).
    const Visible open = m_rows[size_t(row)];
    if (expanding) {
        std::vector<Visible> below = rowsBelow(open.entry, open.depth + 1);
        if (!below.empty()) {
            // Both ends are inclusive: with row 3 and two rows below it, rows 4 to 5 are
            // announced, before m_rows changes.
            beginInsertRows(QModelIndex(), int(row + 1), int(row + qsizetype(below.size())));
            m_rows.insert(m_rows.begin() + row + 1, below.begin(), below.end());
            endInsertRows();
        }
    } else {
        // The open branch ends at the first row that is not deeper. With depths 0, 1, 2, 1, 0 and
        // the first row collapsing, three rows go. Ids expanded inside the branch stay in
        // m_expanded, so reopening it shows them open again.
        const auto end = std::find_if(m_rows.begin() + row + 1, m_rows.end(),
                                      [&open](const Visible &next) { return next.depth <= open.depth; });
        const qsizetype count = end - (m_rows.begin() + row + 1);
        if (count > 0) {
            beginRemoveRows(QModelIndex(), int(row + 1), int(row + count));
            m_rows.erase(m_rows.begin() + row + 1, end);
            endRemoveRows();
        }
    }
    const QModelIndex changed = index(int(row));
    Q_EMIT dataChanged(changed, changed, {ExpandedRole});
}

int PickerTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PickerTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const Visible &row = m_rows[size_t(index.row())];
    const PickerTree::Entry &entry = m_tree.entry(row.entry);
    switch (role) {
    case NodeIdRole:
        return entry.id;
    case Qt::DisplayRole:
    case TitleRole:
        return m_tree.title(row.entry);
    case DepthRole:
        return row.depth;
    case HasChildrenRole:
        // Matches are shown flat and toggleExpanded does nothing then, so no row offers to open
        // while a filter is set.
        return entry.childCount > 0 && m_filter.isEmpty();
    case ExpandedRole:
        return m_expanded.count(entry.id) != 0;
    case DisabledRole:
        return isDisabled(entry);
    case IsTaskRole:
        return entry.isTask;
    }
    return {};
}

QHash<int, QByteArray> PickerTreeModel::roleNames() const
{
    return {{NodeIdRole, "nodeId"}, {TitleRole, "title"}, {DepthRole, "depth"}, {HasChildrenRole, "hasChildren"}, {ExpandedRole, "expanded"}, {DisabledRole, "disabled"}, {IsTaskRole, "isTask"}};
}

} // namespace twiglore

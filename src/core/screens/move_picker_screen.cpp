#include "move_picker_screen.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "model/async.h"
#include "model/errors.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "model/logging.h"

namespace twiglore {

MovePickerScreen::MovePickerScreen(QObject *parent) : MovePickerScreen(&DatabaseHelper::instance(), parent) {}

MovePickerScreen::MovePickerScreen(DatabaseHelper *helper, QObject *parent)
    : QAbstractListModel(parent), m_repo(std::make_unique<NodeRepository>(helper))
{
    // Only reads go through this repository; it announces nothing.
    m_repo->closeLocalChanges();
}

MovePickerScreen::~MovePickerScreen() = default;

void MovePickerScreen::setMovingNodeId(qint64 id)
{
    const std::optional<qint64> value = id >= 0 ? std::optional(id) : std::nullopt;
    if (m_movingNodeId == value)
        return;
    m_movingNodeId = value;
    Q_EMIT configChanged();
}

void MovePickerScreen::setMovingTitle(const QString &title)
{
    if (m_movingTitle == title)
        return;
    m_movingTitle = title;
    Q_EMIT configChanged();
}

void MovePickerScreen::setMovingParentId(qint64 id)
{
    const std::optional<qint64> value = id >= 0 ? std::optional(id) : std::nullopt;
    if (m_movingParentId == value)
        return;
    m_movingParentId = value;
    Q_EMIT configChanged();
}

void MovePickerScreen::setRequestedTitle(const QString &title)
{
    if (m_requestedTitle == title)
        return;
    m_requestedTitle = title;
    Q_EMIT configChanged();
}

void MovePickerScreen::setTopLevelLabel(const QString &label)
{
    if (m_topLevelLabel == label)
        return;
    m_topLevelLabel = label;
    Q_EMIT configChanged();
}

void MovePickerScreen::setRequestedTopLevelSubtitle(const QString &subtitle)
{
    if (m_requestedSubtitle == subtitle)
        return;
    m_requestedSubtitle = subtitle;
    Q_EMIT configChanged();
}

QString MovePickerScreen::title() const
{
    if (!m_requestedTitle.isEmpty())
        return m_requestedTitle;
    if (m_movingNodeId)
        return QCoreApplication::translate("MovePicker", "Move \"%1\"").arg(m_movingTitle);
    return QCoreApplication::translate("MovePicker", "Pick a node");
}

QString MovePickerScreen::topLevelSubtitle() const
{
    if (!m_requestedSubtitle.isEmpty())
        return m_requestedSubtitle;
    return topLevelEnabled() ? QCoreApplication::translate("MovePicker", "Make this a root node") : QCoreApplication::translate("MovePicker", "Already at the top");
}

bool MovePickerScreen::topLevelEnabled() const
{
    return !(m_movingNodeId && !m_movingParentId);
}

QCoro::Task<> MovePickerScreen::load()
{
    QPointer<MovePickerScreen> self(this);
    m_loading = true;
    m_errorText.clear();
    Q_EMIT stateChanged();
    QList<NodePtr> nodes;
    QString failure;
    try {
        auto pendingNodes = m_repo->getAllNodes();
        nodes = co_await std::move(pendingNodes);
    } catch (const std::exception &e) {
        failure = twiglore::errorText(e);
    }
    if (!self || !m_shown)
        co_return;
    m_loading = false;
    if (!failure.isNull()) {
        m_errorText = QCoreApplication::translate("MovePicker", "Error: ") + failure;
        Q_EMIT stateChanged();
        co_return;
    }
    m_childrenByParent.clear();
    for (const NodePtr &node : nodes)
        m_childrenByParent[node->parentId].push_back(node);
    m_excluded.clear();
    if (m_movingNodeId) {
        // The moving node and everything below it, depth first.
        std::vector<qint64> stack{*m_movingNodeId};
        while (!stack.empty()) {
            const qint64 id = stack.back();
            stack.pop_back();
            if (!m_excluded.insert(id).second)
                continue;
            const auto it = m_childrenByParent.find(id);
            if (it == m_childrenByParent.end())
                continue;
            for (const NodePtr &child : it->second)
                if (child->id)
                    stack.push_back(*child->id);
        }
    }
    m_loaded = true;
    rebuild();
    Q_EMIT stateChanged();
}

std::vector<MovePickerScreen::FlatRow> MovePickerScreen::visibleRows() const
{
    std::vector<FlatRow> rows;
    if (!m_loaded)
        return rows;
    // Iterative pre-order walk: (list, next index, depth).
    struct Frame { const std::vector<NodePtr> *list; size_t next; int depth; };
    std::vector<Frame> stack;
    std::set<qint64> seen; // a corrupt parent cycle must not loop forever
    if (const auto it = m_childrenByParent.find(std::nullopt); it != m_childrenByParent.end())
        stack.push_back({&it->second, 0, 0});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.list->size()) {
            stack.pop_back();
            continue;
        }
        const NodePtr node = (*frame.list)[frame.next++];
        const int depth = frame.depth;
        const std::vector<NodePtr> *children = nullptr;
        if (node->id) {
            const auto it = m_childrenByParent.find(*node->id);
            if (it != m_childrenByParent.end() && !it->second.empty())
                children = &it->second;
        }
        rows.push_back({node, depth, children != nullptr});
        if (children && m_expanded.count(*node->id) && seen.insert(*node->id).second)
            stack.push_back({children, 0, depth + 1});
    }
    return rows;
}

bool MovePickerScreen::isDisabled(const NodePtr &node) const
{
    if (!node->id)
        return true;
    if (m_excluded.count(*node->id))
        return true;
    return m_movingNodeId && m_movingParentId && *node->id == *m_movingParentId;
}

void MovePickerScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    detachTask(load(), lcMovePicker, "Move picker load failed:");
}

void MovePickerScreen::toggleExpanded(qint64 id)
{
    const bool expanding = !m_expanded.erase(id);
    if (expanding)
        m_expanded.insert(id);
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [id](const FlatRow &row) { return row.node->id == id; });
    if (at == m_rows.end())
        return;
    // Only the rows below this one come or go: insert or remove just those, so the list keeps
    // its scroll position (a reset would jump back to the top).
    const int row = int(at - m_rows.begin());
    std::vector<FlatRow> next = visibleRows();
    const int delta = int(next.size()) - int(m_rows.size());
    if (delta > 0) {
        beginInsertRows(QModelIndex(), row + 1, row + delta);
        m_rows = std::move(next);
        endInsertRows();
    } else if (delta < 0) {
        beginRemoveRows(QModelIndex(), row + 1, row - delta);
        m_rows = std::move(next);
        endRemoveRows();
    } else {
        m_rows = std::move(next);
    }
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {ExpandedRole});
}

void MovePickerScreen::select(qint64 id)
{
    for (const FlatRow &row : m_rows) {
        if (row.node->id == id) {
            if (isDisabled(row.node))
                return;
            Q_EMIT chosen({{QString::fromUtf8("parentId"), id}, {QString::fromUtf8("parentTitle"), row.node->title}});
            return;
        }
    }
}

void MovePickerScreen::selectTopLevel()
{
    if (!topLevelEnabled())
        return;
    Q_EMIT chosen({{QString::fromUtf8("parentId"), QVariant()}, {QString::fromUtf8("parentTitle"), QString()}});
}

void MovePickerScreen::rebuild()
{
    beginResetModel();
    m_rows = visibleRows();
    endResetModel();
}

int MovePickerScreen::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MovePickerScreen::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const FlatRow &row = m_rows[size_t(index.row())];
    switch (role) {
    case NodeIdRole:
        return row.node->id ? QVariant(*row.node->id) : QVariant();
    case Qt::DisplayRole:
    case TitleRole:
        return row.node->title;
    case DepthRole:
        return row.depth;
    case HasChildrenRole:
        return row.hasChildren;
    case ExpandedRole:
        return row.node->id && m_expanded.count(*row.node->id) != 0;
    case DisabledRole:
        return isDisabled(row.node);
    case IsTaskRole:
        return row.node->isTask;
    }
    return {};
}

QHash<int, QByteArray> MovePickerScreen::roleNames() const
{
    return {{NodeIdRole, "nodeId"}, {TitleRole, "title"}, {DepthRole, "depth"}, {HasChildrenRole, "hasChildren"},
            {ExpandedRole, "expanded"}, {DisabledRole, "disabled"}, {IsTaskRole, "isTask"}};
}

} // namespace twiglore

#include "move_picker_screen.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "screen_flows.h"
#include "store/node_repository.h"

namespace twiglore {

namespace {

// Every live row, from the repository the picker was handed.
QCoro::Task<QList<NodePtr>> allNodesOf(QPointer<NodeRepository> repository)
{
    if (!repository)
        throw StateError(QStringLiteral("no repository"));
    co_return co_await repository->getAllNodes();
}

} // namespace

MovePickerScreen::MovePickerScreen(QObject *parent) : ScreenState(parent), m_model(new PickerTreeModel(this)) {}

void MovePickerScreen::setRepository(NodeRepository *repository)
{
    if (m_repository == repository)
        return;
    m_repository = repository;
    Q_EMIT repositoryChanged();
}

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
    const auto alive = liveness();
    m_loading = true;
    m_errorText.clear();
    Q_EMIT stateChanged();
    auto pendingNodes = attempt(allNodesOf(m_repository));
    const Attempt<QList<NodePtr>> nodes = co_await std::move(pendingNodes);
    if (!alive)
        co_return;
    m_loading = false;
    if (nodes.failed()) {
        m_errorText = QCoreApplication::translate("MovePicker", "Error: ") + *nodes.failure;
        Q_EMIT stateChanged();
        co_return;
    }
    m_model->setNodes(*nodes.value, m_movingNodeId, m_movingParentId);
    Q_EMIT stateChanged();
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
    m_model->toggleExpanded(id);
}

void MovePickerScreen::select(qint64 id)
{
    const NodePtr node = m_model->visibleNode(id);
    if (!node || m_model->isDisabled(node))
        return;
    Q_EMIT chosen({{QString::fromUtf8("parentId"), id}, {QString::fromUtf8("parentTitle"), node->title}});
}

void MovePickerScreen::selectTopLevel()
{
    if (!topLevelEnabled())
        return;
    Q_EMIT chosen({{QString::fromUtf8("parentId"), QVariant()}, {QString::fromUtf8("parentTitle"), QString()}});
}

} // namespace twiglore

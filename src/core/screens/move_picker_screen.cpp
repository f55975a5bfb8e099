/*
 * Backs the page on which the user picks a parent for a node. The setters only store the request
 * and announce it, and the page's title and the state of its top row are worked out from it on
 * demand. `start` launches one read: a worker thread collects the headings and builds the tree,
 * and `load` hands it to the model back on the screen's side. Repository and moving node have to
 * be set before `start`, because the read takes both when it begins. An accepted pick leaves
 * through `chosen`.
 */
#include "move_picker_screen.h"

#include <functional>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "screen_flows.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/worker_store.h"

namespace twiglore {

namespace {

// The picker's tree, read and built where `repository` lives (a worker thread).
QCoro::Task<PickerTree> readTree(NodeRepository *repository, std::optional<qint64> movingNodeId)
{
    // Lives in the coroutine's frame, so the reference held by `add` stays valid while the read
    // below is suspended.
    PickerTree tree;
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<void(const NodeRepository::NodeHeading &)> add = [&tree](const NodeRepository::NodeHeading &heading) {
        tree.add(heading);
    };
    co_await repository->forEachHeading(std::move(add));
    // Has to follow the awaited read, when the last heading has been added.
    tree.finish(movingNodeId);
    co_return tree;
}

// Every live node of the file behind the repository the picker was handed, read on a worker
// thread with a connection of its own: at a million nodes the read takes a second or more, which
// the window's thread must not spend.
QCoro::Task<PickerTree> treeOf(QPointer<NodeRepository> repository, std::optional<qint64> movingNodeId)
{
    // The pointer is null once the repository is destroyed. The throw surfaces at the await in
    // `load`, inside `attempt`.
    if (!repository)
        throw StateError(QStringLiteral("no repository"));
    DatabaseHelper *helper = &repository->helper();
    co_await helper->database();
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<PickerTree>(NodeRepository &)> work = [movingNodeId](NodeRepository &worker) {
        // `readTree` takes the id by value into its own frame, so the running task does not depend
        // on this lambda's capture.
        return readTree(&worker, movingNodeId);
    };
    co_return co_await onWorkerStore(helper, std::move(work));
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
    // Negative ids stand for "none": -1 becomes nullopt, while 0 and 7 are kept as ids. The getter
    // turns nullopt back into -1.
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
    // False only for a moving node that is a root already. Moving 7 with parent 3 gives true,
    // moving 7 with parent -1 gives false, and with no moving node the top level can be picked
    // whatever the parent is.
    return !(m_movingNodeId && !m_movingParentId);
}

QCoro::Task<> MovePickerScreen::load()
{
    // Taken before the await, since the page may be closed during the read. After the check below
    // fails, no member may be touched.
    const auto alive = liveness();
    m_loading = true;
    m_errorText.clear();
    Q_EMIT stateChanged();
    auto pendingTree = attempt(treeOf(m_repository, m_movingNodeId));
    Attempt<PickerTree> tree = co_await std::move(pendingTree);
    if (!alive)
        co_return;
    m_loading = false;
    if (tree.failed()) {
        m_errorText = QCoreApplication::translate("MovePicker", "Error: ") + *tree.failure;
        Q_EMIT stateChanged();
        co_return;
    }
    // Not there only when stopped: the store went away, as it does when the program ends.
    if (tree.value)
        m_model->setTree(std::move(*tree.value), m_movingParentId);
    Q_EMIT stateChanged();
}

void MovePickerScreen::start()
{
    if (m_started)
        return;
    // Set before the read begins, so a second call does nothing even while the first is still
    // loading. It is not reset after a failure either; only a direct `load` reads again.
    m_started = true;
    detachTask(load(), lcMovePicker, "Move picker load failed:");
}

void MovePickerScreen::toggleExpanded(qint64 id)
{
    m_model->toggleExpanded(id);
}

void MovePickerScreen::select(qint64 id)
{
    // The title in the answer comes from the model's row, so an id without a visible row cannot be
    // picked.
    const auto row = m_model->visibleRow(id);
    if (!row || row->disabled)
        return;
    Q_EMIT chosen({{QString::fromUtf8("parentId"), id}, {QString::fromUtf8("parentTitle"), row->title}});
}

void MovePickerScreen::selectTopLevel()
{
    if (!topLevelEnabled())
        return;
    // The null parent id is what tells the receiver "top level"; the -1 of the properties is not
    // used here.
    Q_EMIT chosen({{QString::fromUtf8("parentId"), QVariant()}, {QString::fromUtf8("parentTitle"), QString()}});
}

} // namespace twiglore

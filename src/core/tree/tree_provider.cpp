#include "tree_provider.h"

#include "model/text_cleaning.h"

#include <algorithm>
#include <typeinfo>

#include <QCoreApplication>

#include "model/async.h"
#include "model/errors.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"
#include "tree/recurrence.h"
#include "tree/tree_history.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const char *const kCycleMessage = QT_TRANSLATE_NOOP("TreeProvider", "Cannot move a node into its own descendant.");
const char *const kMissingDestination = QT_TRANSLATE_NOOP("TreeProvider", "The destination node no longer exists.");
const QChar kEllipsis(0x2026);

std::vector<NodeRepository::Placement> placementsOf(const std::vector<NodePtr> &nodes)
{
    std::vector<NodeRepository::Placement> placements;
    placements.reserve(nodes.size());
    for (const NodePtr &node : nodes)
        placements.push_back({*node->id, node->parentId, node->sortOrder});
    return placements;
}

bool sameId(const NodePtr &a, const NodePtr &b)
{
    return a && b && a->id && b->id && *a->id == *b->id;
}

} // namespace

TreeProvider::TreeProvider(NodeRepository *repository, QObject *parent)
    : QObject(parent), m_repository(repository), m_history(new TreeHistory(this))
{
}

TreeProvider::~TreeProvider()
{
    // Without recursion, however deep the loaded tree (`TreeIndex::clear`).
    m_index.clear();
}

void TreeProvider::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// ---------------------------------------------------------------------------------------------
// Loading, expansion, rows

QCoro::Task<> TreeProvider::initialize()
{
    if (m_isLoaded)
        co_return;
    setLoading(true);
    try {
        // Loading only shows rows, so it does not wait for an import on a worker (it sees the
        // rows from before it; the import's caller reloads once it has committed).
        const QList<NodePtr> roots = co_await m_repository->getRootNodes(NodeRepository::Read::Now);
        m_index.roots().assign(roots.begin(), roots.end());
        for (const NodePtr &root : m_index.roots())
            m_index.add(root);
        const std::vector<NodePtr> snapshot = m_index.roots();
        for (const NodePtr &root : snapshot) {
            if (root->isExpanded)
                co_await ensureChildren(root, NodeRepository::Read::Now);
        }
        // Only the rows this tree holds are asked about, so start-up reads what the outline shows
        // whatever the size of the tree.
        // The zoom kept from before (the last run, or before this reload) loads with the tree.
        if (m_zoomId) {
            auto pendingZoom = loadZoom(NodeRepository::Read::Now);
            co_await std::move(pendingZoom);
        }
        co_await refreshParentIds(NodeRepository::Read::Now);
        m_isLoaded = true;
        m_loadError.reset();
    } catch (const std::exception &e) {
        m_loadError = errorText(e);
        // There is no stack trace to give in C++; the exception's type stands in for it.
        qCWarning(lcTree).noquote() << QStringLiteral("TreeProvider.initialize error: %1\n%2")
                                           .arg(*m_loadError, QString::fromLatin1(typeid(e).name()));
    }
    setLoading(false);
    Q_EMIT changed();
}

std::function<void()> TreeProvider::reloader()
{
    QPointer<TreeProvider> guarded(this);
    return [guarded] {
        if (guarded)
            detachTask(guarded->reload(), lcTree, "tree reload error:");
    };
}

QCoro::Task<> TreeProvider::reload()
{
    m_isLoaded = false;
    m_index.clear();
    m_inboxNode.reset();
    m_loadError.reset();
    Q_EMIT changed();
    co_await initialize();
}

QCoro::Task<> TreeProvider::ensureChildren(NodePtr node, NodeRepository::Read when)
{
    // A list of nodes still to load rather than recursion: a chain of thousands of expanded
    // levels (from sync or an import) would otherwise nest as many calls. Depth first, each
    // node's expanded children in their order, as the outline shows them.
    std::vector<NodePtr> pending{std::move(node)};
    while (!pending.empty()) {
        const NodePtr next = std::move(pending.back());
        pending.pop_back();
        if (!next || !next->id || m_index.isChildrenLoaded(*next->id))
            continue;
        const qint64 id = *next->id;
        const QList<NodePtr> children = co_await m_repository->getChildren(id, when);
        next->children.assign(children.begin(), children.end());
        std::vector<qint64> childIds;
        childIds.reserve(next->children.size());
        for (const NodePtr &child : next->children) {
            m_index.add(child);
            childIds.push_back(*child->id);
        }
        for (const qint64 parent : co_await m_repository->getParentIdsAmong(std::move(childIds), when))
            m_index.markParent(parent);
        // Marked before going further down, so a damaged file whose parent links loop ends.
        m_index.setChildrenLoaded(id, true);
        for (auto child = next->children.rbegin(); child != next->children.rend(); ++child) {
            if ((*child)->isExpanded)
                pending.push_back(*child);
        }
    }
}

QCoro::Task<> TreeProvider::refreshParentIds(NodeRepository::Read when)
{
    std::vector<qint64> loaded;
    loaded.reserve(m_index.nodesById().size());
    for (const auto &[id, node] : m_index.nodesById())
        loaded.push_back(id);
    const std::set<qint64> parents = co_await m_repository->getParentIdsAmong(std::move(loaded), when);
    m_index.setParentIds(std::unordered_set<qint64>(parents.begin(), parents.end()));
}

QCoro::Task<> TreeProvider::refreshParentIdsOf(std::vector<qint64> ids)
{
    std::erase_if(ids, [this](qint64 id) { return !m_index.nodeById(id); });
    if (ids.empty())
        co_return;
    const std::set<qint64> parents = co_await m_repository->getParentIdsAmong(ids);
    for (const qint64 id : ids) {
        if (parents.count(id))
            m_index.markParent(id);
        else
            m_index.unmarkParent(id);
    }
}

QList<VisibleRow> TreeProvider::flatRows() const
{
    if (m_zoomId)
        return m_index.flatRowsUnder(zoomNode());
    return m_index.flatRows();
}

int TreeProvider::visibleRowCount() const
{
    if (m_zoomId)
        return m_index.visibleRowCountUnder(zoomNode());
    return m_index.visibleRowCount();
}

bool TreeProvider::hasChildren(const NodePtr &node) const
{
    return m_index.hasChildren(node);
}

QCoro::Task<> TreeProvider::toggleExpanded(NodePtr node)
{
    if (!node || !node->id)
        co_return;
    const bool value = !node->isExpanded;
    // The rows are read and shown at once, even while an import runs on a worker; the flag is
    // stored after it (nothing read here decides what is written).
    if (value)
        co_await ensureChildren(node, NodeRepository::Read::Now);
    node->isExpanded = value;
    Q_EMIT changed();
    co_await m_repository->setExpanded(*node->id, value);
}

QCoro::Task<> TreeProvider::revealNode(NodePtr node)
{
    std::vector<qint64> chain;
    std::unordered_set<qint64> seen;
    std::optional<qint64> next = node ? node->parentId : std::nullopt;
    while (next && !seen.count(*next)) {
        seen.insert(*next);
        chain.insert(chain.begin(), *next);
        const NodePtr ancestor = nodeById(*next);
        next = ancestor ? ancestor->parentId : std::nullopt;
    }
    // Shown first, stored after (as `toggleExpanded` does).
    std::vector<qint64> opened;
    for (const qint64 id : chain) {
        const NodePtr ancestor = nodeById(id);
        if (!ancestor)
            continue;
        co_await ensureChildren(ancestor, NodeRepository::Read::Now);
        if (!ancestor->isExpanded) {
            ancestor->isExpanded = true;
            opened.push_back(id);
        }
    }
    Q_EMIT changed();
    for (const qint64 id : opened)
        co_await m_repository->setExpanded(id, true);
}

void TreeProvider::noteOpened(qint64 id)
{
    m_recentlyOpened.removeOne(id);
    m_recentlyOpened.prepend(id);
    if (m_recentlyOpened.size() > kRecentlyOpened)
        m_recentlyOpened.resize(kRecentlyOpened);
}

QCoro::Task<NodePtr> TreeProvider::fetchFresh(qint64 id)
{
    co_return co_await m_repository->getNode(id);
}

QCoro::Task<NodePtr> TreeProvider::loadedOrFresh(qint64 id)
{
    if (NodePtr node = nodeById(id))
        co_return node;
    co_return co_await m_repository->getNode(id);
}

QCoro::Task<QList<NodePtr>> TreeProvider::breadcrumbFor(NodePtr node)
{
    if (!node || !node->id)
        co_return QList<NodePtr>();
    // Only shown (the page's breadcrumb): no need to wait for an import to commit.
    co_return co_await m_repository->getBreadcrumb(*node->id, NodeRepository::Read::Now);
}

QCoro::Task<QList<QList<NodePtr>>> TreeProvider::breadcrumbsFor(QList<NodePtr> nodes)
{
    QList<qint64> ids;
    ids.reserve(nodes.size());
    for (const NodePtr &node : std::as_const(nodes)) {
        if (node && node->id)
            ids.append(*node->id);
    }
    const QList<QList<NodePtr>> found = co_await m_repository->getBreadcrumbs(ids);
    // Nodes without id get an empty path, as `breadcrumbFor` gives them.
    QList<QList<NodePtr>> paths;
    paths.reserve(nodes.size());
    qsizetype next = 0;
    for (const NodePtr &node : std::as_const(nodes))
        paths.append(node && node->id ? found.at(next++) : QList<NodePtr>());
    co_return paths;
}

QCoro::Task<QList<NodePtr>> TreeProvider::incompleteTasks()
{
    co_return co_await m_repository->getIncompleteTasks();
}

// ---------------------------------------------------------------------------------------------
// Editing

QCoro::Task<NodePtr> TreeProvider::addChild(NodePtr parent, QString title, bool isTask)
{
    removeControlCharacters(title);
    NodePtr owner;
    if (parent) {
        if (!parent->id)
            throw ArgumentError(QStringLiteral("addChild requires a parent with a non-null id"));
        // A parent picked from outside the loaded tree joins it first: its children are loaded
        // into the indexed object, never into a loose copy that the outline does not show.
        owner = co_await loadedCopy(parent);
        if (owner)
            co_await ensureChildren(owner);
        else if (m_isLoaded)
            throw StateError(kMissingDestination);
    }
    auto node = TreeNode::create(title);
    node->parentId = parent ? parent->id : std::nullopt;
    node->isTask = isTask;
    co_return co_await insertChild(owner, node, QString());
}

QCoro::Task<NodePtr> TreeProvider::insertChild(NodePtr owner, NodePtr node, QString plainText, InsertKind kind)
{
    const std::optional<qint64> parentId = node->parentId;
    const qint64 id = co_await m_repository->insertNode(node, plainText);
    NodePtr stored = co_await m_repository->getNode(id);
    if (!stored) {
        switch (kind) {
        case InsertKind::Inbox:
            throw StateError(QStringLiteral("Failed to create Inbox node."));
        case InsertKind::Capture:
            throw StateError(QStringLiteral("Capture insert id=%1 could not be reloaded.").arg(id));
        case InsertKind::Node:
            break;
        }
        throw StateError(QStringLiteral("Inserted node id=%1 could not be reloaded.").arg(id));
    }
    if (!parentId) {
        m_index.roots().push_back(stored);
    } else if (owner) {
        owner->children.push_back(stored);
        m_index.markParent(*owner->id);
        if (!owner->isExpanded) {
            owner->isExpanded = true;
            co_await m_repository->setExpanded(*owner->id, true);
        }
    } else {
        // Nothing is loaded yet: the store alone holds the node, and the load will show it.
        co_await m_repository->setExpanded(*parentId, true);
    }
    m_index.add(stored);
    Q_EMIT changed();
    co_return stored;
}

NodePtr TreeProvider::findInbox() const
{
    if (m_inboxNode)
        return m_inboxNode;
    const QString inboxTitle = QString::fromLatin1(kInboxTitle);
    for (const NodePtr &root : m_index.roots()) {
        if (!root->parentId && root->title == inboxTitle)
            return root;
    }
    return nullptr;
}

QCoro::Task<NodePtr> TreeProvider::ensureInbox()
{
    if (NodePtr found = findInbox()) {
        m_inboxNode = found;
        co_return found;
    }
    auto inbox = TreeNode::create(QString::fromLatin1(kInboxTitle));
    NodePtr stored = co_await insertChild(nullptr, inbox, QString(), InsertKind::Inbox);
    m_inboxNode = stored;
    co_return stored;
}

QString TreeProvider::captureTitle(const QString &text)
{
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    QString line = (lineEnd < 0 ? text : text.left(lineEnd)).trimmed();
    if (line.size() <= kCaptureTitleMax)
        return line;
    qsizetype keep = kCaptureTitleMax - 3;
    // Never cut a surrogate pair in half: half a character would be stored as a broken one.
    if (line.at(keep - 1).isHighSurrogate())
        --keep;
    return line.left(keep) + kEllipsis;
}

QCoro::Task<NodePtr> TreeProvider::captureToInbox(QString text, bool isTask)
{
    removeControlCharacters(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw ArgumentError(QStringLiteral("captureToInbox requires non-empty text."));
    NodePtr inbox = co_await ensureInbox();
    co_await ensureChildren(inbox);
    auto node = TreeNode::create(captureTitle(trimmed));
    node->parentId = inbox->id;
    node->content = trimmed;
    node->isTask = isTask;
    co_return co_await insertChild(inbox, node, trimmed, InsertKind::Capture);
}

QCoro::Task<> TreeProvider::writeFields(NodePtr node, NodePtr draft, std::optional<QString> plainText)
{
    // Only the fields an edit changes: a position read earlier must never move the node back.
    co_await m_repository->updateNodeFields(draft, std::move(plainText));
    node->title = draft->title;
    node->content = draft->content;
    node->isCode = draft->isCode;
    node->isTask = draft->isTask;
    node->completed = draft->completed;
    node->dueDate = draft->dueDate;
}

NodePtr TreeProvider::draftOf(const NodePtr &node)
{
    // The row's values without the loaded children: what `updateNodeFields` writes from.
    auto draft = std::make_shared<TreeNode>(node->title);
    draft->id = node->id;
    draft->parentId = node->parentId;
    draft->content = node->content;
    draft->sortOrder = node->sortOrder;
    draft->createdAt = node->createdAt;
    draft->updatedAt = node->updatedAt;
    draft->isExpanded = node->isExpanded;
    draft->isCode = node->isCode;
    draft->isTask = node->isTask;
    draft->completed = node->completed;
    draft->dueDate = node->dueDate;
    draft->repeatRule = node->repeatRule;
    draft->syncId = node->syncId;
    draft->syncDeleted = node->syncDeleted;
    return draft;
}

QCoro::Task<> TreeProvider::rename(NodePtr node, QString newTitle)
{
    if (!node || !node->id)
        co_return;
    removeControlCharacters(newTitle);
    const QString title = newTitle.trimmed();
    if (title.isEmpty() || title == node->title)
        co_return;
    NodePtr draft = draftOf(node);
    draft->title = title;
    co_await writeFields(node, draft, std::nullopt);
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::updateNodeText(NodePtr node, TextUpdate update)
{
    if (!node || !node->id)
        co_return;
    NodePtr copy = m_index.workingCopy(node);
    NodePtr draft = draftOf(copy);
    // Whatever reached the editor (a paste, a stray key), the store gets text without them.
    for (std::optional<QString> *text : {&update.title, &update.content, &update.plainText}) {
        if (*text)
            removeControlCharacters(**text);
    }
    if (update.title) {
        const QString title = update.title->trimmed();
        if (!title.isEmpty())
            draft->title = title;
    }
    if (update.content)
        draft->content = *update.content;
    if (update.isCode)
        draft->isCode = *update.isCode;
    if (update.isTask)
        draft->isTask = *update.isTask;
    if (update.completed)
        draft->completed = *update.completed;
    if (update.clearDueDate)
        draft->dueDate.reset();
    co_await writeFields(copy, draft, update.plainText);
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::toggleTaskComplete(NodePtr node)
{
    if (!node || !node->id || !node->isTask)
        co_return;
    NodePtr copy = m_index.workingCopy(node);
    NodePtr draft = draftOf(copy);
    const QDate today = m_today ? m_today() : QDate::currentDate();
    const bool movedOn = tickDraft(*draft, today);
    // A repeating task's page gained a line: the search text follows it. Named before the await:
    // GCC 12 mishandles temporaries inside an awaited expression.
    std::optional<QString> plainText;
    if (movedOn)
        plainText = draft->content.value_or(QString());
    auto pendingWrite = writeFields(copy, draft, std::move(plainText));
    co_await std::move(pendingWrite);
    Q_EMIT changed();
}

bool TreeProvider::tickDraft(TreeNode &draft, QDate today)
{
    if (draft.completed || !draft.repeatRule) {
        draft.completed = !draft.completed;
        return false;
    }
    const std::optional<QDate> due = draft.dueDate ? std::optional<QDate>(draft.dueDate->localDate()) : std::nullopt;
    const std::optional<QDate> next = recurrence::nextDue(*draft.repeatRule, due, today);
    if (!next) {
        // A rule that cannot be read (written by hand into the file) ticks like a plain task.
        draft.completed = true;
        return false;
    }
    QString content = draft.content.value_or(QString());
    if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    //: A line a repeating task's page gets when it is ticked off; %1 is the day (2027-03-03).
    content += QCoreApplication::translate("TreeProvider", "✓ Done %1").arg(today.toString(Qt::ISODate));
    draft.content = content;
    draft.dueDate = DateTime::localMidnight(*next).toUtc();
    draft.completed = false;
    return true;
}

QCoro::Task<> TreeProvider::setRepeatRule(NodePtr node, std::optional<QString> rule)
{
    if (!node || !node->id)
        co_return;
    std::optional<QString> text;
    if (rule && !rule->trimmed().isEmpty()) {
        QString why;
        const auto parsed = recurrence::parse(*rule, &why);
        if (!parsed)
            throw ArgumentError(why);
        text = recurrence::toText(*parsed);
    }
    NodePtr copy = m_index.workingCopy(node);
    co_await m_repository->setRepeatRule(*node->id, text);
    copy->repeatRule = text;
    if (copy != node)
        node->repeatRule = text;
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::setDueDate(NodePtr node, DateTime date)
{
    if (!node || !node->id)
        co_return;
    NodePtr copy = m_index.workingCopy(node);
    NodePtr draft = draftOf(copy);
    draft->dueDate = date;
    co_await writeFields(copy, draft, std::nullopt);
    Q_EMIT changed();
}

QCoro::Task<std::optional<DeletedSnapshot>> TreeProvider::deleteNode(NodePtr node)
{
    if (!node || !node->id)
        co_return std::nullopt;
    const qint64 id = *node->id;
    const std::optional<QVariantMap> subtree = co_await m_repository->getSubtreeRaw(id);
    const std::optional<qint64> parentId = node->parentId;
    const NodePtr parent = parentId ? nodeById(*parentId) : NodePtr();
    const NodePtr indexed = nodeById(id);

    co_await m_repository->deleteNode(id);

    // Zoomed into the deleted branch: out to the deleted node's parent, which stays.
    if (const NodePtr top = indexed ? indexed : node)
        zoomOutOfRemoved([&top](qint64 zoomed) { return TreeIndex::isInSubtree(top, zoomed); });
    std::vector<NodePtr> &list = parent ? parent->children : m_index.roots();
    std::erase_if(list, [id](const NodePtr &n) { return n->id == id; });
    m_index.remove(node);
    if (indexed && indexed != node)
        m_index.remove(indexed);

    // Forget the Inbox when it went with this delete, also when it lay somewhere inside the
    // deleted subtree: captures written under a deleted parent would never be seen again.
    if (m_inboxNode && m_inboxNode->id) {
        const qint64 inboxId = *m_inboxNode->id;
        bool gone = inboxId == id || !m_index.nodesById().count(inboxId);
        if (!gone) {
            // Awaited into a local, not inside the condition (GCC 12 rule, CONTRIBUTING.md).
            const NodePtr stored = co_await m_repository->getNode(inboxId);
            if (!stored) {
                // The store moved it under the deleted node behind this tree's back (another
                // device, before the reload): take the stale object out of view as well, or the
                // next capture would find it again by its title.
                if (std::vector<NodePtr> *holder = m_index.childList(m_inboxNode->parentId))
                    std::erase(*holder, m_inboxNode);
                m_index.remove(m_inboxNode);
                gone = true;
            }
        }
        if (gone)
            m_inboxNode.reset();
    }

    co_await refreshParentIds();
    Q_EMIT changed();
    if (!subtree)
        co_return std::nullopt;
    co_return DeletedSnapshot{*subtree, parentId};
}

QCoro::Task<NodePtr> TreeProvider::restoreSnapshot(DeletedSnapshot snapshot)
{
    SqliteConnection *db = co_await m_repository->helper().database();
    qint64 id = 0;
    {
        // One transaction for the whole subtree: fast for large subtrees, and a failure part-way
        // leaves no half-restored subtree behind.
        Transaction transaction(*db);
        id = co_await m_repository->insertSubtree(snapshot.subtree, snapshot.parentId);
        transaction.commit();
    }
    NodePtr stored = co_await m_repository->getNode(id);
    if (!stored)
        co_return NodePtr();
    if (!snapshot.parentId) {
        m_index.roots().push_back(stored);
    } else if (NodePtr parent = nodeById(*snapshot.parentId); parent && m_index.isChildrenLoaded(*snapshot.parentId)) {
        parent->children.push_back(stored);
    }
    m_index.add(stored);
    if (stored->isExpanded)
        co_await ensureChildren(stored);
    co_await refreshParentIds();
    Q_EMIT changed();
    co_return stored;
}

// ---------------------------------------------------------------------------------------------
// Moving and sorting

bool TreeProvider::wouldBeCycle(const NodePtr &node, qint64 targetId) const
{
    return m_index.wouldBeCycle(node, targetId);
}

QCoro::Task<> TreeProvider::writePositions(std::vector<NodePtr> changed)
{
    if (changed.empty())
        co_return;
    std::exception_ptr failure;
    try {
        // One write for the whole list, whatever its length.
        co_await m_repository->moveNodes(placementsOf(changed));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await restoreAfterFailedWrite(failure);
}

QCoro::Task<> TreeProvider::restoreAfterFailedWrite(std::exception_ptr failure)
{
    // The lists in memory were rearranged before the write; the transaction rolled the store back,
    // so the tree is read back from it and matches it again.
    co_await reload();
    std::rethrow_exception(failure);
}

QCoro::Task<NodePtr> TreeProvider::loadPathTo(qint64 id)
{
    // The destination's chain of live ancestors, root first; each level's children are read so
    // that the next one becomes a loaded node.
    const QList<NodePtr> chain = co_await m_repository->getBreadcrumb(id);
    if (chain.isEmpty() || chain.first()->parentId || !chain.first()->id)
        throw StateError(QCoreApplication::translate("TreeProvider", kMissingDestination));
    NodePtr current = nodeById(*chain.first()->id);
    for (qsizetype i = 1; current && i < chain.size(); ++i) {
        co_await ensureChildren(current);
        current = nodeById(*chain.at(i)->id);
    }
    if (!current || current->id != id)
        throw StateError(QCoreApplication::translate("TreeProvider", kMissingDestination));
    co_return current;
}

QCoro::Task<NodePtr> TreeProvider::loadedCopy(NodePtr node)
{
    if (!node || !node->id)
        co_return NodePtr();
    if (NodePtr indexed = nodeById(*node->id))
        co_return indexed;
    if (!m_isLoaded)
        co_return NodePtr();
    NodePtr loaded;
    try {
        loaded = co_await loadPathTo(*node->id);
    } catch (const StateError &) {
        // Gone from the store, or below a deleted ancestor: not part of the tree any more.
    }
    co_return loaded;
}

QCoro::Task<> TreeProvider::moveTo(NodePtr node, std::optional<qint64> newParentId)
{
    if (!node || !node->id)
        co_return;
    if (newParentId && *newParentId == *node->id)
        co_return;
    if (newParentId == node->parentId)
        co_return;
    // A node from outside the loaded tree (tasks, search) joins it first, so its old sibling
    // list is the one renumbered below.
    NodePtr copy = co_await loadedCopy(node);
    if (!copy)
        copy = node;
    const qint64 id = *copy->id;

    NodePtr destination;
    if (newParentId) {
        if (TreeIndex::isInSubtree(copy, *newParentId))
            throw StateError(QCoreApplication::translate("TreeProvider", kCycleMessage));
        // The loaded children do not show everything: ask the stored parent links as well.
        const bool storedCycle = co_await m_repository->isInSubtree(id, *newParentId);
        if (storedCycle)
            throw StateError(QCoreApplication::translate("TreeProvider", kCycleMessage));
        destination = nodeById(*newParentId);
        if (!destination)
            destination = co_await loadPathTo(*newParentId);
        co_await ensureChildren(destination);
    }
    std::vector<NodePtr> &target = destination ? destination->children : m_index.roots();
    const std::optional<qint64> oldParentId = copy->parentId;
    std::vector<NodePtr> *old = m_index.childList(oldParentId);

    SqliteConnection *db = co_await m_repository->helper().database();
    std::exception_ptr failure;
    try {
        Transaction transaction(*db);
        std::vector<NodeRepository::Placement> placements;
        if (old) {
            std::erase_if(*old, [id](const NodePtr &n) { return n->id == id; });
            placements = placementsOf(TreeIndex::renumber(*old));
        }
        copy->parentId = newParentId;
        copy->sortOrder = qint64(target.size());
        target.push_back(copy);
        m_index.add(copy);
        placements.push_back({id, newParentId, copy->sortOrder});
        co_await m_repository->moveNodes(std::move(placements));
        if (destination && !destination->isExpanded) {
            destination->isExpanded = true;
            co_await m_repository->setExpanded(*destination->id, true);
        }
        transaction.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await restoreAfterFailedWrite(failure);

    // Only the two parents can have gained or lost their last child.
    std::vector<qint64> parents;
    for (const std::optional<qint64> &parent : {oldParentId, newParentId}) {
        if (parent)
            parents.push_back(*parent);
    }
    co_await refreshParentIdsOf(std::move(parents));
    Q_EMIT changed();
}

QCoro::Task<> TreeProvider::reorderSibling(NodePtr node, NodePtr anchor, bool after)
{
    if (!node || !anchor || !node->id || !anchor->id || *node->id == *anchor->id)
        co_return;
    if (node->parentId != anchor->parentId)
        co_return;
    const NodePtr moved = nodeById(*node->id);
    const NodePtr target = nodeById(*anchor->id);
    if (!moved || !target)
        co_return;
    std::vector<NodePtr> *list = m_index.childList(node->parentId);
    if (!list)
        co_return;
    const auto from = std::find(list->begin(), list->end(), moved);
    if (from == list->end())
        co_return;
    const auto fromIndex = from - list->begin();
    list->erase(from);
    const auto at = std::find(list->begin(), list->end(), target);
    if (at == list->end()) {
        list->insert(list->begin() + fromIndex, moved);
        co_return;
    }
    list->insert(after ? at + 1 : at, moved);
    std::vector<NodePtr> changedNodes = TreeIndex::renumber(*list);
    // The outline shows the new order before anything is written.
    Q_EMIT changed();
    co_await writePositions(std::move(changedNodes));
}

QCoro::Task<std::optional<MoveSnapshot>> TreeProvider::moveAndPositionAt(NodePtr anchor, bool after, NodePtr node)
{
    if (!anchor || !node || !anchor->id || !node->id || *anchor->id == *node->id)
        co_return std::nullopt;
    NodePtr copy = m_index.workingCopy(node);
    const std::optional<qint64> newParent = anchor->parentId;
    if (newParent && TreeIndex::isInSubtree(copy, *newParent))
        throw StateError(QCoreApplication::translate("TreeProvider", kCycleMessage));
    MoveSnapshot snapshot{*node->id, node->parentId, node->sortOrder, node->title};
    if (copy->parentId != newParent)
        co_await moveTo(copy, newParent);
    co_await reorderSibling(copy, anchor, after);
    co_return snapshot;
}

QCoro::Task<std::optional<MoveSnapshot>> TreeProvider::moveAsLastChild(NodePtr newParent, NodePtr node)
{
    if (!node || !node->id || !newParent || !newParent->id)
        co_return std::nullopt;
    if (*newParent->id == *node->id || node->parentId == newParent->id)
        co_return std::nullopt;
    NodePtr copy = m_index.workingCopy(node);
    if (TreeIndex::isInSubtree(copy, *newParent->id))
        throw StateError(QCoreApplication::translate("TreeProvider", kCycleMessage));
    MoveSnapshot snapshot{*node->id, node->parentId, node->sortOrder, node->title};
    co_await moveTo(copy, newParent->id);
    co_return snapshot;
}

QCoro::Task<> TreeProvider::undoMove(MoveSnapshot snapshot)
{
    NodePtr node = nodeById(snapshot.nodeId);
    if (!node)
        co_return;
    co_await moveTo(node, snapshot.oldParentId);
    std::vector<NodePtr> *list = snapshot.oldParentId ? m_index.childList(snapshot.oldParentId) : &m_index.roots();
    if (!list)
        list = &m_index.roots();
    const auto at = std::find_if(list->begin(), list->end(), [&](const NodePtr &n) { return sameId(n, node); });
    if (at == list->end())
        co_return;
    const qint64 current = at - list->begin();
    const qint64 target = std::clamp<qint64>(snapshot.oldSortOrder, 0, qint64(list->size()) - 1);
    if (current == target)
        co_return;
    const NodePtr moving = *at;
    list->erase(at);
    list->insert(list->begin() + target, moving);
    std::vector<NodePtr> changedNodes = TreeIndex::renumber(*list);
    Q_EMIT changed();
    co_await writePositions(std::move(changedNodes));
}

QCoro::Task<> TreeProvider::sortChildren(NodePtr parent, SortMode mode)
{
    std::vector<NodePtr> *list = &m_index.roots();
    if (parent) {
        if (!parent->id)
            throw ArgumentError(QStringLiteral("sortChildren requires a parent with a non-null id"));
        NodePtr owner = co_await loadedCopy(parent);
        if (!owner)
            throw StateError(kMissingDestination);
        co_await ensureChildren(owner);
        list = &owner->children;
    }
    if (list->size() < 2)
        co_return;

    switch (mode) {
    case SortMode::titleAsc: {
        // Lower-case each title once rather than in every comparison.
        std::vector<std::pair<QString, NodePtr>> keyed;
        keyed.reserve(list->size());
        for (const NodePtr &node : *list)
            keyed.emplace_back(node->title.toLower(), node);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            (*list)[i] = std::move(keyed[i].second);
        break;
    }
    case SortMode::oldestFirst:
        std::stable_sort(list->begin(), list->end(),
                         [](const NodePtr &a, const NodePtr &b) { return a->createdAt < b->createdAt; });
        break;
    case SortMode::newestFirst:
        std::stable_sort(list->begin(), list->end(),
                         [](const NodePtr &a, const NodePtr &b) { return a->createdAt > b->createdAt; });
        break;
    }
    std::vector<NodePtr> changedNodes = TreeIndex::renumber(*list);
    Q_EMIT changed();
    co_await writePositions(std::move(changedNodes));
}

// ---------------------------------------------------------------------------------------------
// QML conveniences

void TreeProvider::startInitialize()
{
    detachTask(initialize(), lcTree, "TreeProvider.initialize failed:");
}

void TreeProvider::startReload()
{
    detachTask(reload(), lcTree, "TreeProvider.reload failed:");
}

void TreeProvider::toggleExpandedById(qint64 id)
{
    if (NodePtr node = nodeById(id))
        detachTask(toggleExpanded(node), lcTree, "TreeProvider.toggleExpanded failed:");
}

void TreeProvider::toggleTaskCompleteById(qint64 id)
{
    if (NodePtr node = nodeById(id))
        detachTask(toggleTaskComplete(node), lcTree, "TreeProvider.toggleTaskComplete failed:");
}

bool TreeProvider::hasChildrenById(qint64 id) const
{
    return m_index.hasChildren(id);
}

bool TreeProvider::wouldBeCycleById(qint64 nodeId, qint64 targetId) const
{
    const NodePtr node = nodeById(nodeId);
    return node && TreeIndex::isInSubtree(node, targetId);
}

} // namespace twiglore

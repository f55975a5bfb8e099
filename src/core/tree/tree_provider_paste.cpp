#include "tree_provider.h"

#include "model/text_cleaning.h"

#include <algorithm>

#include "model/errors.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/sqlite.h"

namespace twiglore {

namespace {

// Pastes of at least this many lines leave their rows to the search index's catch-up.
constexpr size_t kBulkPaste = 1'000;

} // namespace

QCoro::Task<std::vector<NodePtr>> TreeProvider::insertOutline(NodePtr anchor, std::vector<PastedLine> lines, bool intoAnchor)
{
    if (lines.empty())
        co_return std::vector<NodePtr>();
    const NodePtr found = anchor && anchor->id ? nodeById(*anchor->id) : NodePtr();
    // Pasted into a node: its first children, placed before the rest.
    const NodePtr at = intoAnchor ? NodePtr() : found;
    if (intoAnchor && anchor && !found)
        co_return std::vector<NodePtr>();
    const std::optional<qint64> parentId = intoAnchor ? (found ? found->id : std::nullopt) : at ? at->parentId
                                                                                                : std::nullopt;
    NodePtr parent;
    if (parentId) {
        parent = nodeById(*parentId);
        if (!parent)
            parent = co_await loadPathTo(*parentId);
        // The list must be complete before the new nodes are placed in it.
        co_await ensureChildren(parent);
    }
    std::vector<NodePtr> &siblings = parent ? parent->children : m_index.roots();

    std::vector<NodePtr> roots;
    SqliteConnection *db = co_await m_repository->helper().database();
    {
        // One transaction for the whole outline and the new positions of the siblings after the
        // anchor: a failure part-way leaves no half-pasted outline behind.
        Transaction transaction(*db);
        // A long outline is indexed for search after it is stored, in steps, not row by row here.
        const bool bulk = lines.size() >= kBulkPaste;
        if (bulk)
            m_repository->helper().deferSearchIndex();
        // Ids of the latest node at each depth: the parents of the lines that follow.
        std::vector<qint64> path;
        std::vector<qint64> rootIds;
        for (size_t i = 0; i < lines.size(); ++i) {
            const PastedLine &line = lines[i];
            const size_t depth = std::min<size_t>(size_t(std::max(line.depth, 0)), path.size());
            path.resize(depth);
            QString title = line.title;
            removeControlCharacters(title);
            auto node = TreeNode::create(title);
            node->parentId = depth == 0 ? parentId : std::optional<qint64>(path.back());
            node->isTask = line.isTask;
            node->completed = line.isTask && line.completed;
            // Opened where it has children, so the pasted outline shows as it was written.
            node->isExpanded = i + 1 < lines.size() && lines[i + 1].depth > line.depth;
            const qint64 id = co_await m_repository->insertNode(node);
            path.push_back(id);
            if (depth == 0)
                rootIds.push_back(id);
        }
        for (const qint64 id : rootIds) {
            NodePtr stored = co_await m_repository->getNode(id);
            if (!stored)
                throw StateError(QStringLiteral("Inserted node id=%1 could not be reloaded.").arg(id));
            roots.push_back(stored);
        }

        // The new nodes were appended; they belong right after the anchor. The list in memory
        // changes only once everything is stored.
        std::vector<NodePtr> placed = siblings;
        auto position = intoAnchor ? placed.begin() : placed.end();
        if (at) {
            const auto found = std::find(placed.begin(), placed.end(), at);
            if (found != placed.end())
                position = found + 1;
        }
        placed.insert(position, roots.begin(), roots.end());
        for (const NodePtr &node : TreeIndex::renumber(placed))
            co_await m_repository->moveNode(*node->id, node->parentId, node->sortOrder);
        transaction.commit();
        if (bulk)
            m_repository->helper().resumeSearchIndex();
        siblings = std::move(placed);
    }
    if (parent && !roots.empty())
        m_index.markParent(*parent->id);
    for (const NodePtr &root : roots) {
        m_index.add(root);
        if (root->isExpanded)
            co_await ensureChildren(root);
    }
    co_await refreshParentIds();
    Q_EMIT changed();
    co_return roots;
}

} // namespace twiglore

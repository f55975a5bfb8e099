#include "tree_provider.h"

#include "store/node_repository.h"

namespace twiglore {

QCoro::Task<> TreeProvider::expandToLevel(int levels)
{
    if (!m_repository || !m_isLoaded)
        co_return;
    // Zoomed in: only the zoomed branch changes; the rows outside it keep their state.
    const NodePtr zoomed = zoomNode();
    if (levels <= 0) {
        // Everything open: one statement for the flags, then the tree loads what they show.
        if (zoomed) {
            // A local rather than a braced list in the awaited call (GCC 12 rule, CONTRIBUTING.md).
            std::vector<qint64> none;
            auto pendingFlags = m_repository->setSubtreeExpansion(*zoomed->id, std::move(none), true);
            co_await std::move(pendingFlags);
        } else {
            co_await m_repository->setOutlineExpansion({}, true);
        }
        co_await reload();
        co_return;
    }
    // Shown first, stored after (as a single expand is): the loaded nodes down to the last
    // level shown are opened, everything else closed.
    std::vector<qint64> opened;
    struct Step
    {
        NodePtr node;
        int depth;
    };
    std::vector<Step> stack;
    for (const NodePtr &root : zoomed ? zoomed->children : m_index.roots())
        stack.push_back({root, 0});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const bool open = step.depth < levels - 1 && step.node->id && hasChildren(step.node);
        if (open) {
            co_await ensureChildren(step.node, NodeRepository::Read::Now);
            opened.push_back(*step.node->id);
        }
        step.node->isExpanded = open;
        for (const NodePtr &child : step.node->children)
            stack.push_back({child, step.depth + 1});
    }
    Q_EMIT changed();
    if (zoomed) {
        auto pendingFlags = m_repository->setSubtreeExpansion(*zoomed->id, std::move(opened));
        co_await std::move(pendingFlags);
    } else {
        co_await m_repository->setOutlineExpansion(std::move(opened));
    }
}

} // namespace twiglore

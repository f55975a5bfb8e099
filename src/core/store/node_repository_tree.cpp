// Reads the tree state needs beyond the plain node queries.

#include "node_repository.h"

#include "database_helper.h"

namespace twiglore {

namespace {
// Walks up from the node through its ancestors; UNION (not UNION ALL) ends a cycle of parent links.
const QString kIsInSubtree = QStringLiteral(
    "WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT n.parent_id FROM nodes n JOIN up ON n.id = up.id "
    "WHERE n.parent_id IS NOT NULL) SELECT 1 FROM up WHERE id = ? LIMIT 1");
} // namespace

QCoro::Task<bool> NodeRepository::isInSubtree(qint64 rootId, qint64 nodeId)
{
    co_await m_helper->database();
    co_return m_helper->connection().scalar(kIsInSubtree, {nodeId, rootId}).isValid();
}

} // namespace twiglore

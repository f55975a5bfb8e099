/*
 * Searches through the repository alone, without consulting the nodes loaded in memory.
 */
#include "tree_provider.h"

#include "store/node_repository.h"

namespace twiglore {

QCoro::Task<QList<SearchResult>> TreeProvider::search(QString query)
{
    co_return co_await m_repository->search(std::move(query));
}

} // namespace twiglore

/*
 * Joins the arguments into one query, runs it through TreeProvider on a NodeRepository and prints
 * the hits in the order they come back, one tab-separated line each. It changes no nodes and
 * claims no data folder. A search without hits prints nothing and still returns 0.
 */
#include "cli.h"

#include "store/database_helper.h"
#include "store/node_repository.h"
#include "tree/tree_provider.h"

namespace twiglore::cli {

Command searchCommand()
{
    return {QStringLiteral("search"), QStringLiteral("Search titles and page texts"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] search QUERY...\n\n"
                           "Searches as the app's search page does (the words of QUERY joined by blanks, at\n"
                           "most 50 hits, title hits first) and prints one line per hit: the node id, a tab,\n"
                           "the title, a tab and the snippet, with the match between <mark> and </mark>\n"
                           "and line breaks shown as spaces.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                // Every argument becomes part of the query, so words starting with "--" are
                // searched for and not treated as options.
                const QString query = ctx.args.join(QLatin1Char(' '));
                if (query.trimmed().isEmpty()) {
                    ctx.err << "search needs a query" << Qt::endl;
                    co_return 2;
                }
                NodeRepository repository(&DatabaseHelper::instance());
                TreeProvider tree(&repository);
                const QList<SearchResult> results = co_await tree.search(query);
                for (const SearchResult &result : results) {
                    // A node without an id prints -1, which keeps the column filled. Title and
                    // snippet both go through oneLine, since a tab or line break inside them would
                    // break the three columns.
                    ctx.out << result.node->id.value_or(-1) << '\t' << oneLine(result.node->title) << '\t'
                            << oneLine(result.snippet) << '\n';
                }
                co_return 0;
            }};
}

} // namespace twiglore::cli

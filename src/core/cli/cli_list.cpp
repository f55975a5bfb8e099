/*
 * Prints the tree as an indented outline in two passes. The repository first hands over one
 * heading per node, and a callback files each under its parent's id or among the roots. A stack
 * then walks down from the roots, holding pointers into those vectors, so nothing may be added to
 * them once the walk has begun. Siblings keep the order in which the repository delivered them.
 */
#include "cli.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include "store/database_helper.h"
#include "store/node_repository.h"

namespace twiglore::cli {

Command listCommand()
{
    return {QStringLiteral("list"), QStringLiteral("Print the outline"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] list [--all]\n\n"
                           "Prints the outline as the app shows it: the top-level nodes and the children of\n"
                           "expanded nodes, one line per node, indented by two spaces per level, as the node\n"
                           "id, a tab and the title.\n\n"
                           "Options:\n"
                           "  --all   print every node, expanded or not\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                bool all = false;
                for (const QString &arg : ctx.args) {
                    // Giving --all twice is harmless; whatever else is given ends the command
                    // before the database is read.
                    if (arg == QLatin1String("--all")) {
                        all = true;
                    } else {
                        ctx.err << "Unknown argument: " << arg << Qt::endl;
                        co_return 2;
                    }
                }

                // Only what a line shows of each node (no pages): a million-node tree fits in
                // little memory.
                struct Line
                {
                    qint64 id;
                    QString title;
                    bool expanded;
                };
                std::vector<Line> roots;
                // Keyed by parent id, so a child may arrive before its parent. A node whose parent
                // never arrives is not printed, since the walk reaches nodes only from the roots.
                std::unordered_map<qint64, std::vector<Line>> children;
                NodeRepository repository(&DatabaseHelper::instance());
                // The captured references stay valid while the call is awaited, because the
                // coroutine's frame keeps both containers alive.
                std::function<void(const NodeRepository::NodeHeading &)> keep =
                    [&](const NodeRepository::NodeHeading &heading) {
                        Line line{heading.id, heading.title, heading.isExpanded};
                        if (heading.parentId)
                            children[*heading.parentId].push_back(std::move(line));
                        else
                            roots.push_back(std::move(line));
                    };
                co_await repository.forEachHeading(std::move(keep));

                // Depth first with an explicit stack (deep outlines do not exhaust the call stack);
                // siblings are pushed in reverse so they come out in order.
                std::vector<std::pair<const Line *, int>> stack;
                // With roots A and B and an expanded A holding C, the stack starts as B, A. A is
                // popped and printed, C is pushed on top of B, and the output is A, C, B.
                for (auto it = roots.rbegin(); it != roots.rend(); ++it)
                    stack.emplace_back(&*it, 0);
                while (!stack.empty()) {
                    // Copies the pair, as a reference to the top entry would dangle after the pop.
                    const auto [line, depth] = stack.back();
                    stack.pop_back();
                    ctx.out << QString(qsizetype(depth) * 2, QLatin1Char(' ')) << line->id << '\t' << oneLine(line->title) << '\n';
                    // A collapsed node is printed itself, but its whole subtree is skipped, even
                    // expanded nodes further down.
                    if (!all && !line->expanded)
                        continue;
                    // A lookup with [] would add an empty entry to the map for every leaf.
                    const auto found = children.find(line->id);
                    if (found == children.end())
                        continue;
                    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
                        stack.emplace_back(&*it, depth + 1);
                }
                co_return 0;
            }};
}

} // namespace twiglore::cli

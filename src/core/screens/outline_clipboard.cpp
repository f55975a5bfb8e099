/*
 * Reads one branch of the outline through the export code and puts it on the clipboard as text and
 * OPML, deleting the branch afterwards for a cut. copySubtree awaits copiedSubtree, stops on a
 * failed or empty result, and then hands the data to the clipboard. For a cut, the deletion runs
 * between the history's beginDelete and commit, which makes it a single undo step.
 */
#include "outline_clipboard.h"

#include <memory>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include "main_screen.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "store/node_repository.h"
#include "transfer/data_io.h"
#include "transfer/opml_writer.h"
#include "transfer/outline_text.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore {

QMimeData *CopiedOutline::toMimeData() const
{
    auto *mime = new QMimeData;
    mime->setText(text);
    mime->setData(QString::fromLatin1(kOpmlMimeType), opml);
    return mime;
}

QCoro::Task<QByteArray> copiedSubtreeJson(MainScreen *screen, NodePtr node)
{
    TreeProvider *tree = screen ? screen->tree() : nullptr;
    if (!tree || !tree->repository() || !node || !node->id)
        co_return QByteArray();
    // The exporter lives in the coroutine's frame, so it is still there while the read is
    // suspended.
    auto io = std::make_unique<DataIO>(&tree->repository()->helper());
    auto pendingJson = io->exportSubtreeJsonUtf8(*node->id);
    co_return co_await std::move(pendingJson);
}

QCoro::Task<CopiedOutline> copiedSubtree(MainScreen *screen, NodePtr node)
{
    TreeProvider *tree = screen ? screen->tree() : nullptr;
    if (!tree || !tree->repository() || !node || !node->id)
        co_return CopiedOutline{};
    // The export's own read, on its worker: collapsed branches that the outline never loaded
    // are copied as well.
    auto io = std::make_unique<DataIO>(&tree->repository()->helper());
    const QByteArray json = co_await io->exportSubtreeJsonUtf8(*node->id);
    // The ordered variant keeps object keys in the order the export wrote them. Malformed input
    // makes parse throw, and the exception reaches whoever awaits this task.
    const auto document = nlohmann::ordered_json::parse(json.constData(), json.constData() + json.size());
    co_return CopiedOutline{writeOutlineText(document), writeOpml(document)};
}

QCoro::Task<> copySubtree(MainScreen *screen, NodePtr node, bool cut)
{
    if (!screen || !screen->tree() || !node || !node->id)
        co_return;
    const auto alive = screen->liveness();
    TreeProvider *tree = screen->tree();
    auto pendingCopy = attemptOrSnack(screen, copiedSubtree(screen, node),
                                      failedWith(QCoreApplication::translate("MainScreen", "Copy failed: ")));
    const Attempt<CopiedOutline> copied = co_await std::move(pendingCopy);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (copied.failed() || copied.value->text.isEmpty() || !clipboard)
        co_return;
    // The clipboard takes ownership of the object, so it is not deleted here.
    clipboard->setMimeData(copied.value->toMimeData());
    if (!cut)
        co_return;
    // The branch is on the clipboard before anything is deleted.
    auto draft = co_await tree->history()->beginDelete(node);
    auto pendingDelete = tree->deleteNode(node);
    const auto snapshot = co_await std::move(pendingDelete);
    const qint64 step = co_await tree->history()->commit(std::move(draft));
    // The step is already committed at this point: a screen that has gone meanwhile costs the
    // message, not the undo step.
    if (!snapshot || !alive)
        co_return;
    showUndoSnack(screen, tree, QCoreApplication::translate("MainScreen", "Cut %1").arg(screentext::quoted(snapshot->title())), step);
}

} // namespace twiglore

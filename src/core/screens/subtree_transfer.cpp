#include "subtree_transfer.h"

#include <memory>

#include <QCoreApplication>
#include <QPointer>

#include "export_flow.h"
#include "model/errors.h"
#include "store/node_repository.h"
#include "transfer/data_io.h"
#include "transfer/transfer_format.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore {

QCoro::Task<> exportSubtree(ScreenState *screen, TreeProvider *tree, NodePtr node, ExportSharer *sharer)
{
    if (!screen || !tree || !tree->repository() || !node || !node->id)
        co_return;
    const auto alive = screen->liveness();
    const QPointer<SnackbarMessenger> messenger = screen->messenger();
    DialogHost *host = screen->host();
    if (!host)
        co_return;
    if (!sharer)
        sharer = &DesktopExportSharer::instance();
    // Export only reads; its own repository keeps it apart from the tree's announcements all the same.
    auto io = std::make_unique<DataIO>(&tree->repository()->helper());
    const qint64 rootId = *node->id;
    bool done = false;
    bool failed = false;
    QString failure;
    try {
        const QByteArray json = co_await io->exportSubtreeJsonUtf8(rootId);
        if (!alive)
            co_return;
        const QString title = node->title;
        done = co_await runExportFlow(host, sharer, subtreeExportFileName(title), json, subtreeExportSubject(title), alive);
    } catch (const std::exception &e) {
        failed = true;
        failure = errorText(e);
    }
    // Told through the window's messenger, which outlives the screen: a file already chosen has
    // been written (or has failed) even if the screen closed meanwhile.
    if (failed)
        SnackbarUtils::showSnackOnce(messenger, {.text = QCoreApplication::translate("ExportFlow", "Export failed: ") + failure});
    else if (done)
        SnackbarUtils::showSnackOnce(messenger, {.text = QCoreApplication::translate("ExportFlow", "Subtree exported.")});
}

QCoro::Task<> importSubtree(ScreenState *screen, TreeProvider *tree, NodePtr node, std::optional<QString> file)
{
    if (!screen || !tree || !tree->repository() || !node || !node->id)
        co_return;
    const auto alive = screen->liveness();
    DialogHost *host = screen->host();
    if (!host)
        co_return;
    const QPointer<TreeProvider> treeGuard(tree);
    auto io = std::make_unique<DataIO>(&tree->repository()->helper());
    const qint64 parentId = *node->id;
    bool failed = false;
    QString details;
    try {
        std::optional<QString> path = std::move(file);
        if (!path)
            path = co_await pickImportFile(host);
        if (!path || !alive)
            co_return;
        const QByteArray bytes = readImportFile(*path);
        const int count = co_await importInFormat(*io, bytes, formatForPath(*path), parentId, false);
        // Reloaded even if the screen went away meanwhile, so the tree state matches the store.
        bool historyCleared = false;
        if (treeGuard) {
            co_await treeGuard->reload();
            historyCleared = treeGuard->history()->clear();
        }
        if (!alive)
            co_return;
        screen->showSnack({.text = importedUnderMessage(count, node->title)
                                   + (historyCleared ? QCoreApplication::translate("ExportFlow", kImportClearedHistory) : QString())});
    } catch (const std::exception &e) {
        failed = true;
        details = importErrorDetails(e);
    }
    if (failed && alive)
        co_await host->showImportErrorDialog(details);
}

} // namespace twiglore

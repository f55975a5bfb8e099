#include "subtree_transfer.h"

#include <memory>

#include <QCoreApplication>
#include <QPointer>

#include "export_flow.h"
#include "model/errors.h"
#include "screen_flows.h"
#include "store/node_repository.h"
#include "transfer/data_io.h"
#include "transfer/transfer_format.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

namespace twiglore {

namespace {

/// The subtree under `node` as a ".tree" file, saved or shared.
QCoro::Task<ExportOutcome> exportSubtreeFile(DialogHost *host, ExportSharer *sharer, std::unique_ptr<DataIO> io,
                                             NodePtr node, ScreenState::Liveness alive)
{
    // The rows are read before anything is asked; the file is written in the format chosen.
    PreparedExport prepared = co_await io->prepareExport(*node->id);
    if (!alive)
        co_return ExportOutcome();
    const QString title = node->title;
    co_return co_await runExportFlowTo(host, sharer, subtreeExportFileName(title), std::move(prepared),
                                       subtreeExportSubject(title), alive);
}

/// The import under `node` of the file at `path` (asked for when none is given), and its message.
QCoro::Task<> importSubtreeFile(ScreenState *screen, DialogHost *host, std::unique_ptr<DataIO> io, QPointer<TreeProvider> tree,
                                NodePtr node, std::optional<QString> path)
{
    const auto alive = screen->liveness();
    if (!path)
        path = co_await pickImportFile(host);
    if (!path || !alive)
        co_return;
    // Handed over, not copied: the import frees the file's bytes once they are parsed.
    QByteArray bytes = readImportFile(*path);
    const ImportReport report = co_await importInFormatReported(*io, std::move(bytes), formatForPath(*path), *node->id, false);
    // Reloaded even if the screen went away meanwhile, so the tree state matches the store.
    bool historyCleared = false;
    if (tree) {
        co_await tree->reload();
        historyCleared = tree->history()->clear();
    }
    if (!alive)
        co_return;
    const qint64 removed = io->removedControlCharacters();
    screen->showSnack({.text = importedUnderMessage(report, node->title)
                           + (removed > 0 ? QCoreApplication::translate("ExportFlow", kImportRemovedControls).arg(removed) : QString())
                           + (historyCleared ? QCoreApplication::translate("ExportFlow", kImportClearedHistory) : QString())});
}

} // namespace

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
    auto pendingExport = attemptOrSnack(screen, exportSubtreeFile(host, sharer, std::move(io), node, alive),
                                        failedWith(QCoreApplication::translate("ExportFlow", "Export failed: ")),
                                        TellFailure::EvenAfterClose);
    const Attempt<ExportOutcome> exported = co_await std::move(pendingExport);
    if (exported.value && exported.value->done) {
        QString text = QCoreApplication::translate("ExportFlow", "Subtree exported.");
        text += sharedFileMessage(*exported.value);
        SnackbarUtils::showSnackOnce(messenger, {.text = text});
    }
}

QCoro::Task<> importSubtree(ScreenState *screen, TreeProvider *tree, NodePtr node, std::optional<QString> file)
{
    if (!screen || !tree || !tree->repository() || !node || !node->id)
        co_return;
    const auto alive = screen->liveness();
    DialogHost *host = screen->host();
    if (!host)
        co_return;
    auto io = std::make_unique<DataIO>(&tree->repository()->helper());
    auto pendingImport = attempt(importSubtreeFile(screen, host, std::move(io), tree, node, std::move(file)), importErrorDetails);
    const Attempt<void> imported = co_await std::move(pendingImport);
    if (imported.failed() && alive)
        co_await host->showImportErrorDialog(*imported.failure);
}

} // namespace twiglore

#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include "import_report.h"
#include "model/progress.h"
#include "model/tree_node.h"
#include "store/node_repository.h"
#include "transfer_format.h"

namespace twiglore {

class DatabaseHelper;
class ByteSink;
class ExportWalk;
class ExportedTree;

/// The nodes of an export as a ".tree" document, as they are walked: exactly the text one
/// `dump(2)` of the whole document by the JSON library gives, "exportedAt" the time of writing.
QByteArray writeTreeDocument(const ExportWalk &walk);
/// The same, appended to `out`.
void writeTreeDocument(const ExportWalk &walk, ByteSink &out);

/// An export whose rows have been read, to be written in a format chosen afterwards (the export
/// flow reads first, so that a failing read is told before anything is asked, then asks for the
/// format). Holds the rows compactly; copies share them.
class PreparedExport
{
public:
    PreparedExport() = default;
    /// The file in `format` (UTF-8), written on a thread of its own; the progress is told to the
    /// listener of the `DataIO` that read it, as nodes written.
    QCoro::Task<QByteArray> write(TransferFormat format) const;
    /// The same file written to `path` as it is made (see `DataIO::exportToFile`).
    QCoro::Task<> writeTo(QString path, TransferFormat format) const;

private:
    friend class DataIO;
    std::shared_ptr<const ExportedTree> m_tree;
    ProgressListener m_progress;
    CancelToken m_cancel;
};

/// Writes the tree, or one subtree, as a ".tree" document and reads such documents back.
///
/// Every user of this class makes its own instance. The heavy part of an import (parsing, checking,
/// writing the rows) and of an export (reading, writing the text) runs on a worker thread with a
/// connection of its own to the same file, so the window keeps drawing; its repository announces
/// no local changes, so an import starts no sync by itself (the rows are dirty and go out with the
/// next run). Callers reload the tree state after an import.
///
/// The document: an object with "version" (1), "exportedAt" (UTC, canonical form), "subtreeRoot"
/// (subtree exports only) and "tree" (the root node objects), two spaces of indentation per level.
/// A node object holds, in this order, "title", "content", "isExpanded", "isCode", "isTask",
/// "completed", "dueDate", "createdAt", "updatedAt" and "children".
class DataIO
{
public:
    static constexpr int kFormatVersion = 1;

    explicit DataIO(DatabaseHelper *helper);

    NodeRepository &repository() { return m_repo; }

    /// Told how far an export (`LongWork::Export`, nodes written) or an import (`LongWork::Import`,
    /// nodes inserted of the document's nodes) has come.
    void setProgressListener(ProgressListener listener) { m_progress = std::move(listener); }
    /// Set while an import or an export runs: it stops before anything is committed or returned,
    /// with `CancelledError`. Cleared when the next one starts.
    void setCancelToken(CancelToken token) { m_cancel = std::move(token); }
    /// How many control characters (NUL and the other C0 controls but tab and newline) the last
    /// import left out of its titles and pages.
    qint64 removedControlCharacters() const { return m_removedControls->load(); }

    /// The whole live tree as document text.
    QCoro::Task<QString> exportJson();
    /// The live subtree below (and including) `rootId` as document text. Throws `ArgumentError`
    /// "Subtree root id=<id> not found." when there is no such live node.
    QCoro::Task<QString> exportSubtreeJson(qint64 rootId);
    /// The same documents as UTF-8 bytes, the form files take (half the memory of the text of
    /// a large tree; prefer these on the way to a file).
    QCoro::Task<QByteArray> exportJsonUtf8();
    QCoro::Task<QByteArray> exportSubtreeJsonUtf8(qint64 rootId);
    /// The whole tree, or the subtree of `rootId`, as a file in `format` (UTF-8): the rows are read
    /// once and written straight in that format, the same bytes as `convertExport` of the document.
    /// Throws as the document's export does.
    QCoro::Task<QByteArray> exportUtf8(TransferFormat format, std::optional<qint64> rootId = std::nullopt);
    /// The same file written to `path` as it is made, without holding it in memory; a file there is
    /// replaced only once the whole file is written (a failure, a full disk, a cancel leave it as it
    /// was). Throws `Error` "Cannot write <path>: <reason>" when the file cannot be written.
    QCoro::Task<> exportToFile(QString path, TransferFormat format, std::optional<qint64> rootId = std::nullopt);
    /// Reads the rows of the whole tree, or of the subtree of `rootId`, to write them later in any
    /// format (`PreparedExport::write`). Throws as the document's export does, while reading.
    QCoro::Task<PreparedExport> prepareExport(std::optional<qint64> rootId = std::nullopt);

    /// Inserts the document's nodes under `parentId` (or as roots), after any children already
    /// there; with `replace`, the outline is cleared first (`NodeRepository::replaceAllNodes`: the
    /// rows go to the trash, their pages keep a revision, and rows a sync server has seen are
    /// tombstones to push, so the replacement reaches every device). Yields the number of nodes
    /// inserted. The format checks run before anything is touched, and the whole import runs in
    /// one transaction: when it fails, the store is exactly as it was and the error propagates.
    QCoro::Task<int> importJson(QString json, std::optional<qint64> parentId = std::nullopt, bool replace = false);
    /// The same for UTF-8 bytes as read from a file (spares a copy of large documents).
    QCoro::Task<int> importJsonUtf8(QByteArray json, std::optional<qint64> parentId = std::nullopt,
                                    bool replace = false);
    /// The same for the bytes of an OPML file, read (`readOpml`) on the worker like a document's
    /// text: a file the reader refuses throws its `FormatError` before anything is touched.
    QCoro::Task<int> importOpmlUtf8(QByteArray opml, std::optional<qint64> parentId = std::nullopt,
                                    bool replace = false);
    /// What an import's bytes are read as.
    enum class Reader {
        TreeDocument,
        Opml,
        Markdown
    };
    /// The import of the bytes of a file read as `reader`, as the others do (same checks, same
    /// single transaction), telling also how many values it had to leave out (an unreadable due
    /// date, an outline of an unknown type): those nodes still go in. A file the reader refuses
    /// throws its `FormatError` before anything is touched.
    QCoro::Task<ImportReport> importReported(QByteArray bytes, Reader reader,
                                             std::optional<qint64> parentId = std::nullopt, bool replace = false);
    /// The same for a document already parsed, or built by the reader of another format: the
    /// import's checks, its transaction and its node rules are those of `importJsonUtf8`.
    QCoro::Task<int> importDocument(nlohmann::ordered_json document, std::optional<qint64> parentId = std::nullopt,
                                    bool replace = false);

private:
    friend class PreparedExport;
    /// What an import reads: document text (or an OPML file) still to be parsed, or a document
    /// already parsed.
    struct ImportSource
    {
        QByteArray json;
        Reader reader = Reader::TreeDocument;
        std::unique_ptr<nlohmann::ordered_json> document;
    };

    /// Runs the export on a worker thread: the whole tree, or the subtree of `rootId`.
    QCoro::Task<QByteArray> exportOnWorker(TransferFormat format, std::optional<qint64> rootId);
    /// The export itself, on `repo`'s connection.
    static QCoro::Task<QByteArray> exportRows(NodeRepository *repo, TransferFormat format, std::optional<qint64> rootId,
                                              ProgressListener progress, CancelToken cancel);
    /// Writes `tree` in `format` into the file at `path` as it is made; throws `Error` when the file
    /// cannot be written, leaving a file that was there as it was.
    static void writeRowsToFile(const ExportedTree &tree, const QString &path, TransferFormat format,
                                const ProgressListener &progress, const CancelToken &cancel);
    /// The export to a file, on `repo`'s connection.
    static QCoro::Task<bool> exportRowsToFile(NodeRepository *repo, QString path, TransferFormat format,
                                              std::optional<qint64> rootId, ProgressListener progress, CancelToken cancel);
    /// The rows of an export, read on `repo`'s connection; throws when the subtree's root is not there.
    static QCoro::Task<std::shared_ptr<const ExportedTree>> readRows(NodeRepository *repo, std::optional<qint64> rootId,
                                                                     CancelToken cancel);
    /// Writes `tree` in `format` to `out`, telling the progress and checking `cancel` at each node.
    static void writeRows(const ExportedTree &tree, TransferFormat format, ByteSink &out, const ProgressListener &progress,
                          const CancelToken &cancel);
    static QByteArray writeRows(const ExportedTree &tree, TransferFormat format, const ProgressListener &progress,
                                const CancelToken &cancel);
    /// Runs the import on a worker thread.
    QCoro::Task<ImportReport> importOnWorker(std::shared_ptr<ImportSource> source, std::optional<qint64> parentId,
                                             bool replace);
    /// The import itself, on `repo`'s connection: parses, checks, writes in one transaction.
    static QCoro::Task<ImportReport> importRows(NodeRepository *repo, std::shared_ptr<ImportSource> source,
                                                std::optional<qint64> parentId, bool replace, ProgressListener progress,
                                                CancelToken cancel, std::shared_ptr<std::atomic<qint64>> removedControls = {});
    NodeRepository m_repo;
    ProgressListener m_progress;
    CancelToken m_cancel;
    std::shared_ptr<std::atomic<qint64>> m_removedControls = std::make_shared<std::atomic<qint64>>(0);
};

} // namespace twiglore

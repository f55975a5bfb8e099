#include "data_io.h"

#include "model/text_cleaning.h"

#include <array>

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <nlohmann/json.hpp>

#include "model/node_columns.h"
#include "model/errors.h"
#include "store/backups.h"
#include "store/database_helper.h"
#include "store/sqlite.h"
#include "store/worker_store.h"
#include "import_tree.h"
#include "markdown_reader.h"
#include "opml_reader.h"
#include "tree_document.h"
#include "exported_tree.h"

namespace twiglore {

using nlohmann::ordered_json;

namespace {

/// `task`'s result. When it fails, the progress shown for `kind` is ended first: no last report
/// will end it.
template <typename T>
QCoro::Task<T> endingProgressOnFailure(QCoro::Task<T> task, ProgressListener listener, LongWork kind)
{
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (listener)
            listener(kind, 0, 0);
        std::rethrow_exception(failure);
    }
    co_return std::move(*value);
}

std::string utf8(const QString &text)
{
    // Through a scratch buffer (on the stack for most texts): the encoder needs room for the worst
    // case of three bytes per unit, and the string that is kept should hold only what it needs.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QVarLengthArray<char, 1024> buffer(encoder.requiredSpace(text.size()));
    const char *end = encoder.appendToBuffer(buffer.data(), text);
    return std::string(buffer.constData(), end);
}

// ---- Reading node members -------------------------------------------------------------------

/// A member that must be a string or null/missing: its UTF-8 as the document holds it (the
/// parser has checked it), without a copy.
std::optional<std::string_view> readUtf8(const ImportTree &tree, const ImportTree::Text &text, const char *key)
{
    using Kind = ImportTree::Kind;
    if (text.kind == Kind::Missing || text.kind == Kind::Null)
        return std::nullopt;
    if (text.kind != Kind::String)
        throw TypeError(QStringLiteral("\"%1\" must be a string or null, not %2.")
                            .arg(QLatin1String(key), QLatin1String(ImportTree::typeName(text.kind))));
    return tree.text(text);
}

/// A member that must be a boolean or null/missing (which reads as false).
bool readFlag(const ImportTree::Flag &flag, const char *key)
{
    using Kind = ImportTree::Kind;
    if (flag.kind == Kind::Missing || flag.kind == Kind::Null)
        return false;
    if (flag.kind != Kind::Boolean)
        throw TypeError(QStringLiteral("\"%1\" must be true, false or null, not %2.")
                            .arg(QLatin1String(key), QLatin1String(ImportTree::typeName(flag.kind))));
    return flag.value;
}

/// `kMaxDocumentDepth` in JSON nesting: the document and its "tree" array, then an object and its
/// "children" array per level.
constexpr int kMaxJsonDepth = 2 + 2 * kMaxDocumentDepth;

/// Refuses a document that nests deeper than `kMaxJsonDepth` before it is parsed: a hostile file
/// of a million levels would otherwise be built up in memory first. A linear scan that knows only
/// brackets and strings; the parser checks everything else. Yields how many objects the text
/// opens: no fewer than its nodes.
qint64 checkNesting(const QByteArray &json)
{
    int depth = 0;
    qint64 objects = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                refuseTooDeepDocument();
            objects += c == '{';
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return objects;
}

/// The text form of a value for a message, cut short when long. (The nesting check has bounded
/// the depth that `dump` walks.)
QString shortForm(const ordered_json &value)
{
    QString text = QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return text;
}

// Page cache of the connection while an import runs, in KiB (a negative cache_size counts KiB).
const QString kReadCacheSize = QStringLiteral("PRAGMA cache_size");
const QString kSetCacheSize = QStringLiteral("PRAGMA cache_size = %1");
constexpr int kImportCacheKiB = 32 * 1024;

/// Enlarges the connection's page cache for the life of the object, then restores it. A large
/// import in one transaction otherwise spills the default cache (a few MB) to the write-ahead log
/// again and again: the sync id index takes its entries at random places, so hot pages keep being
/// evicted and written. 32 MB holds the indexes of a few hundred thousand rows; the table's own
/// pages are filled one after the other and written once whether they spill early or at the
/// commit, so a cache the size of the whole import would only cost memory (and time to map it).
class LargeCache
{
public:
    explicit LargeCache(SqliteConnection &db) : m_db(db), m_previous(db.scalar(kReadCacheSize).toLongLong())
    {
        m_db.exec(kSetCacheSize.arg(-kImportCacheKiB));
    }
    ~LargeCache()
    {
        try {
            m_db.exec(kSetCacheSize.arg(m_previous));
        } catch (...) {
            // Only a tuning value; the import's own outcome is what matters.
        }
    }
    LargeCache(const LargeCache &) = delete;
    LargeCache &operator=(const LargeCache &) = delete;

private:
    SqliteConnection &m_db;
    qint64 m_previous;
};

} // namespace

DataIO::DataIO(DatabaseHelper *helper) : m_repo(helper)
{
    // Nobody listens to this private repository, and an import of many nodes would queue one
    // event per row for nothing.
    m_repo.closeLocalChanges();
}

namespace {

constexpr std::string_view kEmptyArrayClose = "[]\n}";

// Texts from the store are valid UTF-8 already; "replace" only guards against surprises.
std::string dumped(const ordered_json &value)
{
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

/// The bytes a JSON string escapes (quote, backslash, the controls).
constexpr std::array<bool, 256> kJsonEscaped = [] {
    std::array<bool, 256> escaped{};
    for (int c = 0; c < 0x20; ++c)
        escaped[size_t(c)] = true;
    escaped['"'] = true;
    escaped['\\'] = true;
    return escaped;
}();

/// Appends `text` as a JSON string exactly as the JSON library's `dump` writes it: the short
/// escapes for quote, backslash, \b \f \n \r \t, "\u00xx" for the other control characters, every
/// other byte as it is (the texts are valid UTF-8 already).
void appendJsonString(ByteSink &out, std::string_view text)
{
    out.append('"');
    const char *copied = text.data();
    const char *const end = text.data() + text.size();
    for (const char *at = copied; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (!kJsonEscaped[c])
            continue;
        out.append(std::string_view(copied, size_t(at - copied)));
        copied = at + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
            out.append(std::string_view(escaped, sizeof escaped));
        }
        }
    }
    out.append(std::string_view(copied, size_t(end - copied)));
    out.append('"');
}

/// The walk of an export, telling the progress and checking the cancel token at each node.
class CountedWalk : public ExportWalk
{
public:
    CountedWalk(const ExportWalk &inner, ProgressCounter &progress, const CancelToken &cancel)
        : m_inner(inner), m_progress(progress), m_cancel(cancel)
    {
    }
    void walk(const Enter &enter, const Leave &leave) const override
    {
        m_inner.walk(
            [this, &enter](const ExportNode &node, int depth, bool children) {
                throwIfCancelled(m_cancel);
                m_progress.advance();
                enter(node, depth, children);
            },
            leave);
    }
    std::optional<std::string_view> subtreeRoot() const override { return m_inner.subtreeRoot(); }
    qint64 nodeCount() const override { return m_inner.nodeCount(); }
    qint64 textBytes() const override { return m_inner.textBytes(); }
    qint64 depthSum() const override { return m_inner.depthSum(); }

private:
    const ExportWalk &m_inner;
    ProgressCounter &m_progress;
    const CancelToken &m_cancel;
};

} // namespace

// A new node column: is it part of the `.tree` format (a new member, optional for readers)?
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the .tree writer (writeTreeDocument, transfer/data_io.cpp) and reader (transfer/import_tree.cpp)");
QByteArray writeTreeDocument(const ExportWalk &walk)
{
    ByteSink out(qint64(0));
    writeTreeDocument(walk, out);
    return out.take();
}

void writeTreeDocument(const ExportWalk &walk, ByteSink &out)
{
    // Exactly the layout of one `dump(2)` of the whole document (two spaces per level, "[]" for
    // empty lists), written one node object at a time: each up to its "children" list, which is
    // "[]" or is opened and holds its children, written in between.
    ordered_json document = ordered_json::object();
    document["version"] = DataIO::kFormatVersion;
    document["exportedAt"] = utf8(DateTime::nowUtc().toUtcIso());
    if (const std::optional<std::string_view> root = walk.subtreeRoot())
        document["subtreeRoot"] = std::string(*root);
    document["tree"] = ordered_json::array();
    const std::string frame = dumped(document);
    if (walk.nodeCount() == 0) {
        out.append(frame);
        return;
    }

    // Room for about the whole text at once: per node about 200 bytes of members, punctuation and
    // time stamps and thirteen lines indented by its depth, plus its texts (a little more escaped).
    const qint64 estimate = qint64(frame.size()) + walk.nodeCount() * (200 + 13 * 6) + walk.depthSum() * 13 * 4
        + walk.textBytes() + walk.textBytes() / 16;
    out.reserve(estimate);
    Q_ASSERT(std::string_view(frame).ends_with(kEmptyArrayClose));
    out.append(std::string_view(frame).substr(0, frame.size() - kEmptyArrayClose.size()));
    out.append("[\n");

    // Whether the list at each depth has had an element yet.
    std::vector<bool> started;
    // Each member's line start ("\n", the indentation, the quoted name and ": "), per depth: one
    // piece to copy instead of five.
    enum Member {
        Title,
        Content,
        IsExpanded,
        IsCode,
        IsTask,
        Completed,
        DueDate,
        Repeat,
        CreatedAt,
        UpdatedAt,
        Children,
        Members
    };
    static constexpr std::array<std::string_view, Members> kNames{"title", "content", "isExpanded", "isCode", "isTask",
                                                                  "completed", "dueDate", "repeat", "createdAt",
                                                                  "updatedAt", "children"};
    std::vector<std::array<std::string, Members>> starts;
    const auto startsAt = [&starts](int depth) -> const std::array<std::string, Members> & {
        while (starts.size() <= size_t(depth)) {
            const size_t indent = 4 + 4 * starts.size();
            std::array<std::string, Members> lines;
            for (int m = 0; m < Members; ++m)
                lines[size_t(m)] = "\n" + std::string(indent + 2, ' ') + '"' + std::string(kNames[size_t(m)]) + "\": ";
            starts.push_back(std::move(lines));
        }
        return starts[size_t(depth)];
    };
    const auto flag = [&out](bool value) { out.append(value ? std::string_view("true,") : std::string_view("false,")); };
    const auto optional = [&out](const std::optional<std::string_view> &text) {
        if (text)
            appendJsonString(out, *text);
        else
            out.append("null");
        out.append(',');
    };
    walk.walk(
        [&](const ExportNode &node, int depth, bool children) {
            const qint64 indent = 4 + 4 * qint64(depth);
            if (size_t(depth) >= started.size())
                started.resize(size_t(depth) + 1, false);
            if (started[size_t(depth)])
                out.append(",\n");
            started[size_t(depth)] = true;
            out.appendSpaces(indent);
            out.append('{');
            const std::array<std::string, Members> &member = startsAt(depth);
            out.append(member[Title]);
            appendJsonString(out, node.title);
            out.append(',');
            out.append(member[Content]);
            optional(node.content);
            out.append(member[IsExpanded]);
            flag(node.isExpanded);
            out.append(member[IsCode]);
            flag(node.isCode);
            out.append(member[IsTask]);
            flag(node.isTask);
            out.append(member[Completed]);
            flag(node.completed);
            out.append(member[DueDate]);
            optional(node.dueDate);
            // Only for repeating tasks: files without one stay exactly as before, and readers that
            // do not know the member pass over it.
            if (node.repeat) {
                out.append(member[Repeat]);
                optional(node.repeat);
            }
            // Held as read: a stored text that did not parse became the local time of reading,
            // and is written without the "Z".
            out.append(member[CreatedAt]);
            optional(node.createdAt);
            out.append(member[UpdatedAt]);
            optional(node.updatedAt);
            out.append(member[Children]);
            if (children) {
                out.append("[\n");
                if (size_t(depth) + 1 < started.size())
                    started[size_t(depth) + 1] = false;
            } else {
                out.append("[]\n");
                out.appendSpaces(indent);
                out.append('}');
            }
        },
        [&](int depth) {
            // Only a node with children has its list still open.
            const size_t inner = size_t(depth) + 1;
            if (inner >= started.size() || !started[inner])
                return;
            started[inner] = false;
            const qint64 indent = 4 + 4 * qint64(depth);
            out.append('\n');
            out.appendSpaces(indent + 2);
            out.append(']');
            out.append('\n');
            out.appendSpaces(indent);
            out.append('}');
        });
    // The "tree" list and the document.
    out.append("\n  ]\n}");
}

QCoro::Task<QByteArray> DataIO::exportJsonUtf8()
{
    co_return co_await exportOnWorker(TransferFormat::Tree, std::nullopt);
}

QCoro::Task<QByteArray> DataIO::exportSubtreeJsonUtf8(qint64 rootId)
{
    co_return co_await exportOnWorker(TransferFormat::Tree, rootId);
}

QCoro::Task<QByteArray> DataIO::exportUtf8(TransferFormat format, std::optional<qint64> rootId)
{
    co_return co_await exportOnWorker(format, rootId);
}

QCoro::Task<QByteArray> DataIO::exportOnWorker(TransferFormat format, std::optional<qint64> rootId)
{
    co_await m_repo.helper().database();
    if (m_cancel)
        m_cancel->store(false);
    m_removedControls->store(0);
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<QByteArray>(NodeRepository &)> work =
        [format, rootId, progress = queuedListener(m_progress), cancel = m_cancel](NodeRepository &repo) {
            return exportRows(&repo, format, rootId, progress, cancel);
        };
    auto pendingText = endingProgressOnFailure(onWorkerStore(&m_repo.helper(), std::move(work)), m_progress, LongWork::Export);
    co_return co_await std::move(pendingText);
}

QCoro::Task<std::shared_ptr<const ExportedTree>> DataIO::readRows(NodeRepository *repo, std::optional<qint64> rootId,
                                                                  CancelToken cancel)
{
    co_await repo->helper().database();
    auto tree = std::make_shared<const ExportedTree>(ExportedTree::read(repo->helper().connection(), rootId, cancel));
    if (rootId && !tree->hasRoot())
        throw ArgumentError(QCoreApplication::translate("DataIO", "Subtree root id=%1 not found.").arg(*rootId));
    co_return tree;
}

void DataIO::writeRows(const ExportedTree &tree, TransferFormat format, ByteSink &out, const ProgressListener &listener,
                       const CancelToken &cancel)
{
    ProgressCounter progress(listener, LongWork::Export, tree.nodeCount());
    const CountedWalk walk(tree, progress, cancel);
    writeInFormat(walk, format, out);
    throwIfCancelled(cancel);
    progress.finish();
}

QByteArray DataIO::writeRows(const ExportedTree &tree, TransferFormat format, const ProgressListener &listener,
                             const CancelToken &cancel)
{
    ByteSink out(qint64(0));
    writeRows(tree, format, out, listener, cancel);
    return out.take();
}

QCoro::Task<> DataIO::exportToFile(QString path, TransferFormat format, std::optional<qint64> rootId)
{
    co_await m_repo.helper().database();
    if (m_cancel)
        m_cancel->store(false);
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<bool>(NodeRepository &)> work =
        [path, format, rootId, progress = queuedListener(m_progress), cancel = m_cancel](NodeRepository &repo) {
            return exportRowsToFile(&repo, path, format, rootId, progress, cancel);
        };
    auto pendingWrite = endingProgressOnFailure(onWorkerStore(&m_repo.helper(), std::move(work)), m_progress, LongWork::Export);
    co_await std::move(pendingWrite);
}

QCoro::Task<bool> DataIO::exportRowsToFile(NodeRepository *repo, QString path, TransferFormat format,
                                           std::optional<qint64> rootId, ProgressListener listener, CancelToken cancel)
{
    const std::shared_ptr<const ExportedTree> tree = co_await readRows(repo, rootId, cancel);
    writeRowsToFile(*tree, path, format, listener, cancel);
    co_return true;
}

void DataIO::writeRowsToFile(const ExportedTree &tree, const QString &path, TransferFormat format,
                             const ProgressListener &listener, const CancelToken &cancel)
{
    // Written beside the file and put in its place at the end: until then a file that is there
    // stays as it was, and when anything fails it is all that is there.
    QSaveFile file(path);
    const auto failed = [&file, &path] {
        return Error(QCoreApplication::translate("ExportShare", "Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    ByteSink out(&file);
    writeRows(tree, format, out, listener, cancel);
    if (!out.flush() || !file.commit())
        throw failed();
}

QCoro::Task<> PreparedExport::writeTo(QString path, TransferFormat format) const
{
    if (!m_tree)
        throw ArgumentError(QStringLiteral("Nothing was read for this export."));
    const ProgressListener listener = m_progress;
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<bool()> work = [tree = m_tree, path, format, progress = queuedListener(m_progress), cancel = m_cancel] {
        DataIO::writeRowsToFile(*tree, path, format, progress, cancel);
        return true;
    };
    auto pendingWrite = endingProgressOnFailure(detail::onOwnThread(std::move(work)), listener, LongWork::Export);
    co_await std::move(pendingWrite);
}

QCoro::Task<QByteArray> DataIO::exportRows(NodeRepository *repo, TransferFormat format, std::optional<qint64> rootId,
                                           ProgressListener listener, CancelToken cancel)
{
    const std::shared_ptr<const ExportedTree> tree = co_await readRows(repo, rootId, cancel);
    co_return writeRows(*tree, format, listener, cancel);
}

QCoro::Task<PreparedExport> DataIO::prepareExport(std::optional<qint64> rootId)
{
    co_await m_repo.helper().database();
    if (m_cancel)
        m_cancel->store(false);
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<std::shared_ptr<const ExportedTree>>(NodeRepository &)> work =
        [rootId, cancel = m_cancel](NodeRepository &repo) { return readRows(&repo, rootId, cancel); };
    PreparedExport prepared;
    auto pendingRead = endingProgressOnFailure(onWorkerStore(&m_repo.helper(), std::move(work)), m_progress, LongWork::Export);
    prepared.m_tree = co_await std::move(pendingRead);
    prepared.m_progress = m_progress;
    prepared.m_cancel = m_cancel;
    co_return prepared;
}

QCoro::Task<QByteArray> PreparedExport::write(TransferFormat format) const
{
    if (!m_tree)
        throw ArgumentError(QStringLiteral("Nothing was read for this export."));
    // Copied before the await: the task must not depend on this object living on.
    const ProgressListener listener = m_progress;
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QByteArray()> work = [tree = m_tree, format, progress = queuedListener(m_progress), cancel = m_cancel] {
        return DataIO::writeRows(*tree, format, progress, cancel);
    };
    auto pendingBytes = endingProgressOnFailure(detail::onOwnThread(std::move(work)), listener, LongWork::Export);
    co_return co_await std::move(pendingBytes);
}

QCoro::Task<QString> DataIO::exportJson()
{
    const QByteArray bytes = co_await exportJsonUtf8();
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<QString> DataIO::exportSubtreeJson(qint64 rootId)
{
    const QByteArray bytes = co_await exportSubtreeJsonUtf8(rootId);
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<int> DataIO::importJson(QString json, std::optional<qint64> parentId, bool replace)
{
    QByteArray bytes = json.toUtf8();
    json.clear();
    co_return co_await importJsonUtf8(std::move(bytes), parentId, replace);
}

QCoro::Task<int> DataIO::importJsonUtf8(QByteArray json, std::optional<qint64> parentId, bool replace)
{
    const ImportReport report = co_await importReported(std::move(json), Reader::TreeDocument, parentId, replace);
    co_return report.nodes;
}

QCoro::Task<int> DataIO::importOpmlUtf8(QByteArray opml, std::optional<qint64> parentId, bool replace)
{
    const ImportReport report = co_await importReported(std::move(opml), Reader::Opml, parentId, replace);
    co_return report.nodes;
}

QCoro::Task<ImportReport> DataIO::importReported(QByteArray bytes, Reader reader, std::optional<qint64> parentId,
                                                 bool replace)
{
    auto source = std::make_shared<ImportSource>();
    source->json = std::move(bytes);
    source->reader = reader;
    co_return co_await importOnWorker(std::move(source), parentId, replace);
}

QCoro::Task<int> DataIO::importDocument(ordered_json document, std::optional<qint64> parentId, bool replace)
{
    auto source = std::make_shared<ImportSource>();
    source->document = std::make_unique<ordered_json>(std::move(document));
    const ImportReport report = co_await importOnWorker(std::move(source), parentId, replace);
    co_return report.nodes;
}

QCoro::Task<ImportReport> DataIO::importOnWorker(std::shared_ptr<ImportSource> source, std::optional<qint64> parentId,
                                                 bool replace)
{
    co_await m_repo.helper().database();
    if (m_cancel)
        m_cancel->store(false);
    m_removedControls->store(0);
    // Named before the await (GCC 12 rule, CONTRIBUTING.md).
    std::function<QCoro::Task<ImportReport>(NodeRepository &)> work =
        [source = std::move(source), parentId, replace, progress = queuedListener(m_progress), cancel = m_cancel,
         removed = m_removedControls](NodeRepository &repo) {
            return importRows(&repo, source, parentId, replace, progress, cancel, removed);
        };
    auto pendingReport = endingProgressOnFailure(onWorkerStore(&m_repo.helper(), std::move(work)), m_progress, LongWork::Import);
    co_return co_await std::move(pendingReport);
}

QCoro::Task<ImportReport> DataIO::importRows(NodeRepository *repo, std::shared_ptr<ImportSource> source,
                                             std::optional<qint64> parentId, bool replace, ProgressListener listener,
                                             CancelToken cancel, std::shared_ptr<std::atomic<qint64>> removedControls)
{
    // Document text is read straight into the compact nodes; a document given (or made from
    // OPML or Markdown) as JSON values has its nodes taken over once its shape has passed the checks.
    std::optional<ImportTree> nodes;
    // What the reader of another format had to leave out.
    ImportReport report;
    if (!source->document && source->reader != Reader::TreeDocument) {
        source->document = std::make_unique<ordered_json>(source->reader == Reader::Opml ? readOpml(source->json, &report)
                                                                                         : readMarkdown(source->json));
        source->json.clear();
        source->json.squeeze();
    } else if (!source->document) {
        const qint64 objects = checkNesting(source->json);
        try {
            nodes = ImportTree::parse(source->json, objects);
        } catch (const ordered_json::exception &e) {
            // A syntax error, or a number too large for a double ("1e400", an out-of-range error).
            // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
            QString message = QString::fromUtf8(e.what());
            if (message.startsWith(QLatin1Char('[')))
                message = message.mid(message.indexOf(QLatin1Char(']')) + 1).trimmed();
            throw FormatError(message);
        }
        source->json.clear();
        source->json.squeeze();
    }
    throwIfCancelled(cancel);
    const ordered_json &document = nodes ? nodes->head() : *source->document;

    // The three checks of the document's shape come before anything is deleted or inserted.
    if (!document.is_object())
        throw FormatError(QCoreApplication::translate("DataIo", "Top-level value must be a JSON object."));
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number() || version->get<double>() != kFormatVersion) {
        const QString found = version == document.end() ? QStringLiteral("null") : shortForm(*version);
        throw FormatError(QCoreApplication::translate("DataIo", "Unsupported export version: ") + found);
    }
    const auto tree = document.find("tree");
    if (tree == document.end() || !tree->is_array())
        throw FormatError(QCoreApplication::translate("DataIo", "Missing or invalid \"tree\" array."));
    if (!nodes) {
        nodes = ImportTree::fromTreeArray(*tree);
        source->document.reset();
    }

    // One transaction for the whole import, the replacing delete included: a failure part-way
    // (a wrong value type, a full disk) rolls everything back, so the user never keeps half a tree
    // or an emptied store. The per-row writes of the repository join it as savepoints. Every store
    // call below completes without returning to the event loop, so no other write can slip into
    // this transaction; the program's other connection waits for it, or reads what was there.
    co_await repo->helper().database();
    SqliteConnection &connection = repo->helper().connection();
    // The tree about to be replaced is kept as a backup first; without one, nothing is replaced.
    if (replace)
        Backups(&repo->helper()).makeDaily(true);
    const LargeCache cache(connection);
    Transaction transaction(connection);

    if (replace)
        co_await repo->replaceAllNodes();
    // The new rows are indexed for search all at once at the end, not row by row as they go in.
    repo->helper().deferSearchIndex();

    // The nodes come depth first, a parent before its children, siblings in document order. The
    // siblings of the top level go after what is there; a node just written has no children yet
    // (AUTOINCREMENT never gives out an id twice), so its children count from 0.
    const qint64 firstTopLevel = repo->nextSortOrderNow(parentId);
    const std::vector<ImportTree::Node> &all = nodes->nodes();
    std::vector<qint64> ids;
    ids.reserve(all.size());
    ProgressCounter progress(listener, LongWork::Import, qint64(all.size()));
    qint64 removed = 0;
    for (const ImportTree::Node &node : all) {
        throwIfCancelled(cancel);
        NodeRepository::ImportedRow row;
        row.parentId = node.parent < 0 ? parentId : std::optional(ids[std::size_t(node.parent)]);
        row.title = readUtf8(*nodes, node.title, "title").value_or(std::string_view("Untitled"));
        row.content = readUtf8(*nodes, node.content, "content");
        // Control characters are left out; the texts are copied only when they hold any.
        std::string cleanTitle;
        std::string cleanContent;
        if (hasControlCharacters(row.title)) {
            cleanTitle.assign(row.title);
            removed += removeControlCharacters(cleanTitle);
            row.title = cleanTitle;
        }
        if (row.content && hasControlCharacters(*row.content)) {
            cleanContent.assign(*row.content);
            removed += removeControlCharacters(cleanContent);
            row.content = std::string_view(cleanContent);
        }
        row.isExpanded = readFlag(node.flags[ImportTree::IsExpanded], "isExpanded");
        row.isCode = readFlag(node.flags[ImportTree::IsCode], "isCode");
        row.isTask = readFlag(node.flags[ImportTree::IsTask], "isTask");
        row.completed = readFlag(node.flags[ImportTree::Completed], "completed");
        row.dueDate = node.dueDate;
        row.repeat = readUtf8(*nodes, node.repeat, "repeat");
        row.createdAt = node.createdAt;
        row.updatedAt = node.updatedAt;

        const qint64 sortOrder = node.parent < 0 ? firstTopLevel + node.sibling : node.sibling;
        ids.push_back(repo->insertImportedNow(row, sortOrder));
        progress.advance();
    }

    throwIfCancelled(cancel);
    repo->helper().indexDeferredRows();
    transaction.commit();
    progress.finish();
    repo->helper().resumeSearchIndex();
    if (removedControls)
        removedControls->store(removed);
    report.nodes = int(all.size());
    report.unreadableDueDates += nodes->unreadableDueDates();
    report.unreadableTimes += nodes->unreadableTimes();
    co_return report;
}

} // namespace twiglore

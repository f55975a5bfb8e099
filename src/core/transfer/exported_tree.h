#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include "model/progress.h"

namespace twiglore {

class SqliteConnection;

/// One node as the export writers take it: every field any of the formats writes, the texts in
/// UTF-8, the time stamps in their document form (`DateTime::toIsoString` of what a `TreeNode`
/// holds). Views into storage of whoever hands it over: valid only during that call.
struct ExportNode
{
    std::string_view title;
    std::optional<std::string_view> content;
    bool isExpanded = false;
    bool isCode = false;
    bool isTask = false;
    bool completed = false;
    std::optional<std::string_view> dueDate;
    /// A repeating task's rule text; only when there is one (never empty).
    std::optional<std::string_view> repeat;
    std::string_view createdAt;
    std::string_view updatedAt;
};

/// What the writers walk: the nodes of one export, depth first, parents before their children,
/// siblings in order.
class ExportWalk
{
public:
    using Enter = std::function<void(const ExportNode &node, int depth, bool hasChildren)>;
    using Leave = std::function<void(int depth)>;
    virtual ~ExportWalk() = default;

    /// `enter` for each node (depth 0 for the export's roots), `leave` once its children are done
    /// (right after `enter` for a node without children).
    virtual void walk(const Enter &enter, const Leave &leave) const = 0;
    /// The title of the subtree's root, for the export of a subtree.
    virtual std::optional<std::string_view> subtreeRoot() const = 0;
    /// How many nodes the walk visits.
    virtual qint64 nodeCount() const = 0;
    /// About how large the output will be, to reserve it at once: the bytes of the nodes' texts and
    /// the sum of the nodes' depths (each level indents every line of a node).
    virtual qint64 textBytes() const = 0;
    virtual qint64 depthSum() const = 0;
};

/// The live nodes of the store, or of one subtree, read once for an export: every column the
/// writers need (`ExportNode`), held compactly (one block of text per row, no object per node).
///
/// Rows are taken as stored wherever their bytes are already what a `TreeNode` would give back
/// (valid UTF-8, time stamps in the canonical UTC form, integers where integers belong); any other
/// row goes through a `TreeNode`, so an export says exactly what the tree shows, and a damaged row
/// fails the export as it fails a read of the tree.
class ExportedTree : public ExportWalk
{
public:
    /// How rows are read: `AsStored` is the export's way; `ThroughNodes` takes every row through a
    /// `TreeNode`, the slow way that the fast one must agree with.
    enum class Read {
        AsStored,
        ThroughNodes
    };

    /// Reads the live rows of `db`; with `root`, only that node and what lies below it (check
    /// `hasRoot`). Cancelled through `cancel` with `CancelledError`.
    static ExportedTree read(SqliteConnection &db, std::optional<qint64> root, const CancelToken &cancel,
                             Read how = Read::AsStored);

    ExportedTree(ExportedTree &&) noexcept;
    ExportedTree &operator=(ExportedTree &&) noexcept;
    ~ExportedTree() override;

    /// For a subtree read: whether the root is a live node.
    bool hasRoot() const { return m_root.has_value(); }

    void walk(const Enter &enter, const Leave &leave) const override;
    std::optional<std::string_view> subtreeRoot() const override;
    qint64 nodeCount() const override { return m_count; }
    qint64 textBytes() const override { return m_textBytes; }
    qint64 depthSum() const override { return m_depthSum; }

private:
    ExportedTree();
    struct Row;
    struct Run;
    struct Texts;
    /// The node held at `index`, its texts viewed in place.
    ExportNode nodeAt(std::uint32_t index) const;
    /// Links each node to its children and counts what `walk` will visit.
    void link();
    /// The walk itself: `enter(index, depth, hasChildren)`, `leave(depth)`.
    template <typename OnEnter, typename OnLeave>
    void traverse(OnEnter enter, OnLeave leave) const;

    std::vector<Row> m_rows;
    std::unique_ptr<Texts> m_texts;
    /// The subtree's root, as an index into `m_rows`.
    std::optional<std::uint32_t> m_root;
    bool m_subtree = false;
    /// The roots, for the export of the whole tree: the rows [m_rootsBegin, m_rootsEnd).
    std::uint32_t m_rootsBegin = 0;
    std::uint32_t m_rootsEnd = 0;
    qint64 m_count = 0;
    qint64 m_textBytes = 0;
    qint64 m_depthSum = 0;
};

/// The nodes of a ".tree" document already parsed, as the writers of other formats take them.
/// Values of an unexpected type read as absent (the documents come from this program's export):
/// a title that is not text is "Untitled", a due date is read as `DateTime::parse` reads it.
class DocumentWalk : public ExportWalk
{
public:
    explicit DocumentWalk(const nlohmann::ordered_json &document);
    ~DocumentWalk() override;

    void walk(const Enter &enter, const Leave &leave) const override;
    std::optional<std::string_view> subtreeRoot() const override;
    qint64 nodeCount() const override { return m_count; }
    qint64 textBytes() const override { return m_textBytes; }
    qint64 depthSum() const override { return m_depthSum; }

private:
    const nlohmann::ordered_json &m_document;
    std::optional<std::string> m_subtreeRoot;
    qint64 m_count = 0;
    qint64 m_textBytes = 0;
    qint64 m_depthSum = 0;
};

/// Output built by appending, faster than `QByteArray::append` for many small pieces: one check of
/// room per piece, the bytes copied in place. Held in memory (`take` hands the bytes over), or
/// written to a device each time its buffer fills, so a file of any size needs only the buffer.
class ByteSink
{
public:
    /// Output held in memory, with room for `reserve` bytes made at once.
    explicit ByteSink(qint64 reserve);
    /// Output written to `device` (open for writing) as it comes.
    explicit ByteSink(QIODevice *device);

    /// Room for about `bytes` more made at once, for output held in memory (a device's buffer
    /// stays as it is).
    void reserve(qint64 bytes)
    {
        if (!m_device && bytes > m_capacity - m_used)
            grow(bytes);
    }
    void append(std::string_view bytes)
    {
        if (bytes.empty())
            return;
        if (qint64(bytes.size()) > m_capacity - m_used)
            grow(qint64(bytes.size()));
        std::memcpy(m_data + m_used, bytes.data(), bytes.size());
        m_used += qint64(bytes.size());
    }
    void append(char c)
    {
        if (m_used == m_capacity)
            grow(1);
        m_data[m_used++] = c;
    }
    void appendSpaces(qint64 count)
    {
        if (count > m_capacity - m_used)
            grow(count);
        std::memset(m_data + m_used, ' ', size_t(count));
        m_used += count;
    }
    /// For output to a device: writes what is buffered. False once a write has failed (what
    /// follows is dropped); the device tells why.
    bool flush();
    /// For output held in memory: the bytes.
    QByteArray take();

private:
    void grow(qint64 more);
    QByteArray m_bytes;
    char *m_data = nullptr;
    qint64 m_used = 0;
    qint64 m_capacity = 0;
    QIODevice *m_device = nullptr;
    bool m_failed = false;
};

} // namespace twiglore

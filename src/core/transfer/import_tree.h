#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

#include <nlohmann/json.hpp>

#include "model/timestamps.h"

namespace twiglore {

/// The nodes of a ".tree" document as an import writes them: depth first, a parent before its
/// children, siblings in document order, each with what its object says of the members the import
/// reads. Read straight from the text (`parse`), the document's tree is never built as JSON values:
/// at a million nodes those take well over a gigabyte, these nodes a fifth of it.
///
/// A member read means what it means in the parsed document: the last of repeated keys counts
/// (the earlier "children" of a node are dropped with it), elements that are not objects are no
/// nodes and take no place among their siblings, a "children" that is not an array holds none.
/// Values of the wrong type are kept as their type: the import turns them into its errors.
class ImportTree
{
public:
    /// What a member held: its JSON type, or that it was missing.
    enum class Kind : std::uint8_t {
        Missing,
        Null,
        String,
        Boolean,
        Number,
        Object,
        Array
    };

    /// A text member ("title", "content").
    struct Text
    {
        Kind kind = Kind::Missing;
        std::uint32_t length = 0;
        std::size_t offset = 0;
    };
    /// A flag member ("isExpanded", ...).
    struct Flag
    {
        Kind kind = Kind::Missing;
        bool value = false;
    };
    enum FlagIndex {
        IsExpanded,
        IsCode,
        IsTask,
        Completed,
        FlagCount
    };

    struct Node
    {
        /// Index of the parent in `nodes()`, or -1 for the document's roots.
        qint64 parent = -1;
        /// Place among the node's siblings (objects only).
        qint64 sibling = 0;
        Text title;
        Text content;
        Flag flags[FlagCount];
        /// A timestamp member that is a non-empty string, as `DateTime::parse` reads it.
        std::optional<DateTime> dueDate;
        /// A repeating task's rule text (the optional "repeat" member).
        Text repeat;
        std::optional<DateTime> createdAt;
        std::optional<DateTime> updatedAt;
    };

    /// Parses document text. Throws the parser's exception on a syntax error. `head()` is then the
    /// document without its nodes: the top-level value with an empty "tree" array in place of
    /// the array that held them (any other "tree" value stays as it was). `objectsAtMost` (no
    /// fewer than the nodes, when known) spares the node list its growing, and the moments it is
    /// held twice meanwhile.
    static ImportTree parse(const QByteArray &json, qint64 objectsAtMost = 0);
    /// The nodes below the "tree" array of a document already parsed (`head()` stays empty).
    static ImportTree fromTreeArray(const nlohmann::ordered_json &tree);

    const nlohmann::ordered_json &head() const { return m_head; }
    const std::vector<Node> &nodes() const { return m_nodes; }
    std::string_view text(const Text &text) const { return {m_texts.data() + text.offset, text.length}; }

    /// The name the parsed document's value type has in messages ("number", "object", ...).
    static const char *typeName(Kind kind);

    /// How many of the nodes' due dates, and creation or change times, were given but could not
    /// be read (text that is no date, or a value of another type): those nodes have none.
    qint64 unreadableDueDates() const;
    qint64 unreadableTimes() const;

private:
    class Reader;

    /// Bits of `m_lost`: which of a node's timestamp members were given but unreadable.
    enum Lost : std::uint8_t {
        LostDueDate = 1,
        LostCreatedAt = 2,
        LostUpdatedAt = 4
    };

    Text keep(std::string_view text);
    /// Adds a node (and its entry in `m_lost`).
    void append(Node node, std::uint8_t lost = 0);
    /// Keeps the first `count` nodes.
    void truncate(std::size_t count);
    qint64 countLost(std::uint8_t bit) const;

    nlohmann::ordered_json m_head;
    std::vector<Node> m_nodes;
    /// Per node, the `Lost` bits (kept apart: one byte a node, rather than a larger `Node`).
    std::vector<std::uint8_t> m_lost;
    /// Every kept text, one after the other.
    std::string m_texts;
};

} // namespace twiglore

#include "import_tree.h"

#include <algorithm>

#include <QString>

namespace twiglore {

using nlohmann::ordered_json;

namespace {

/// The members of a node object the import reads.
enum class Member {
    Other,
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
    Children
};

Member memberNamed(std::string_view key)
{
    static const std::pair<std::string_view, Member> names[] = {
        {"title", Member::Title},
        {"content", Member::Content},
        {"isExpanded", Member::IsExpanded},
        {"isCode", Member::IsCode},
        {"isTask", Member::IsTask},
        {"completed", Member::Completed},
        {"dueDate", Member::DueDate},
        {"repeat", Member::Repeat},
        {"createdAt", Member::CreatedAt},
        {"updatedAt", Member::UpdatedAt},
        {"children", Member::Children},
    };
    for (const auto &[name, member] : names) {
        if (key == name)
            return member;
    }
    return Member::Other;
}

std::optional<DateTime> timestampFrom(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return DateTime::parse(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

/// A timestamp member of `kind` (its text when a string): the instant, and whether a value was
/// given that could not be read. Null, a missing member and an empty text mean "none".
std::optional<DateTime> timestampMember(ImportTree::Kind kind, std::string_view text, bool *unreadable)
{
    using Kind = ImportTree::Kind;
    if (kind != Kind::String) {
        *unreadable = kind != Kind::Null && kind != Kind::Missing;
        return std::nullopt;
    }
    std::optional<DateTime> parsed = timestampFrom(text);
    *unreadable = !parsed && !text.empty();
    return parsed;
}

ImportTree::Kind kindOf(const ordered_json &value)
{
    using Kind = ImportTree::Kind;
    if (value.is_null())
        return Kind::Null;
    if (value.is_string())
        return Kind::String;
    if (value.is_boolean())
        return Kind::Boolean;
    if (value.is_number())
        return Kind::Number;
    if (value.is_object())
        return Kind::Object;
    return Kind::Array;
}

} // namespace

/// The parser's events for one document: the nodes below the top-level "tree" array go into the
/// tree's compact nodes, everything else into `head` as the library's own parser would build it.
class ImportTree::Reader
{
public:
    // The builder `ordered_json::parse` itself uses (from the library's detail namespace): the head
    // comes out exactly as a parsed document would, repeated keys and all.
    using Dom = nlohmann::detail::json_sax_dom_parser<ordered_json>;

    explicit Reader(ImportTree &tree) : m_tree(tree), m_dom(tree.m_head) {}

    bool null() { return m_levels.empty() ? headValue(m_dom.null()) : scalar(Kind::Null); }
    bool boolean(bool value) { return m_levels.empty() ? headValue(m_dom.boolean(value)) : scalar(Kind::Boolean, value); }
    bool number_integer(ordered_json::number_integer_t value)
    {
        return m_levels.empty() ? headValue(m_dom.number_integer(value)) : scalar(Kind::Number);
    }
    bool number_unsigned(ordered_json::number_unsigned_t value)
    {
        return m_levels.empty() ? headValue(m_dom.number_unsigned(value)) : scalar(Kind::Number);
    }
    bool number_float(ordered_json::number_float_t value, const std::string &text)
    {
        return m_levels.empty() ? headValue(m_dom.number_float(value, text)) : scalar(Kind::Number);
    }
    // JSON text never yields one; only the parser's interface asks for it.
    bool binary(ordered_json::binary_t &value) { return m_levels.empty() ? headValue(m_dom.binary(value)) : true; }
    bool string(std::string &value)
    {
        if (m_levels.empty())
            return headValue(m_dom.string(value));
        return scalar(Kind::String, false, value);
    }

    bool start_object(std::size_t elements)
    {
        if (m_levels.empty()) {
            m_treeNext = false;
            ++m_headDepth;
            return m_dom.start_object(elements);
        }
        Level &level = m_levels.back();
        if (level.frame == Frame::List) {
            Node node;
            node.parent = level.node;
            node.sibling = level.count++;
            m_tree.append(node);
            m_levels.push_back({Frame::Node, qint64(m_tree.m_nodes.size()) - 1});
            return true;
        }
        if (level.frame == Frame::Node)
            setMember(Kind::Object);
        m_levels.push_back({Frame::Skip});
        return true;
    }
    bool key(std::string &name)
    {
        if (m_levels.empty()) {
            // The top-level "tree" again: the last one counts, as in a parsed document.
            m_treeNext = m_headDepth == 1 && name == "tree";
            if (m_treeNext)
                m_tree.truncate(0);
            return m_dom.key(name);
        }
        Level &level = m_levels.back();
        if (level.frame == Frame::Node) {
            m_member = memberNamed(name);
            // A later "children" replaces the earlier: its nodes, the last ones added, go.
            if (m_member == Member::Children)
                m_tree.truncate(std::size_t(level.node) + 1);
        }
        return true;
    }
    bool end_object()
    {
        if (m_levels.empty()) {
            --m_headDepth;
            return m_dom.end_object();
        }
        m_levels.pop_back();
        return true;
    }
    bool start_array(std::size_t elements)
    {
        if (m_levels.empty()) {
            if (std::exchange(m_treeNext, false)) {
                // The head keeps an empty array where the nodes were.
                m_levels.push_back({Frame::List, -1});
                return m_dom.start_array(0) && m_dom.end_array();
            }
            ++m_headDepth;
            return m_dom.start_array(elements);
        }
        Level &level = m_levels.back();
        if (level.frame == Frame::Node && m_member == Member::Children) {
            m_levels.push_back({Frame::List, level.node});
            return true;
        }
        if (level.frame == Frame::Node)
            setMember(Kind::Array);
        m_levels.push_back({Frame::Skip});
        return true;
    }
    bool end_array()
    {
        if (m_levels.empty()) {
            --m_headDepth;
            return m_dom.end_array();
        }
        m_levels.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    enum class Frame : std::uint8_t {
        List,
        Node,
        Skip
    };
    struct Level
    {
        Frame frame;
        /// List: the node whose children these are (-1: the roots). Node: the node itself.
        qint64 node = -1;
        /// List: the nodes among its elements so far.
        qint64 count = 0;
    };

    bool headValue(bool accepted)
    {
        m_treeNext = false;
        return accepted;
    }

    bool scalar(Kind kind, bool flag = false, std::string_view text = {})
    {
        if (m_levels.back().frame == Frame::Node)
            setMember(kind, flag, text);
        return true;
    }

    void setMember(Kind kind, bool flag = false, std::string_view text = {})
    {
        const std::size_t index = std::size_t(m_levels.back().node);
        Node &node = m_tree.m_nodes[index];
        // The last of repeated members counts, for what was lost too.
        const auto timestamp = [this, kind, text, index](std::uint8_t bit) {
            bool unreadable = false;
            std::optional<DateTime> parsed = timestampMember(kind, text, &unreadable);
            std::uint8_t &lost = m_tree.m_lost[index];
            lost = unreadable ? lost | bit : lost & ~bit;
            return parsed;
        };
        switch (m_member) {
        case Member::Title:
            node.title = kind == Kind::String ? m_tree.keep(text) : Text{kind};
            break;
        case Member::Content:
            node.content = kind == Kind::String ? m_tree.keep(text) : Text{kind};
            break;
        case Member::IsExpanded:
            node.flags[IsExpanded] = {kind, flag};
            break;
        case Member::IsCode:
            node.flags[IsCode] = {kind, flag};
            break;
        case Member::IsTask:
            node.flags[IsTask] = {kind, flag};
            break;
        case Member::Completed:
            node.flags[Completed] = {kind, flag};
            break;
        case Member::DueDate:
            node.dueDate = timestamp(LostDueDate);
            break;
        case Member::Repeat:
            node.repeat = kind == Kind::String ? m_tree.keep(text) : Text{kind};
            break;
        case Member::CreatedAt:
            node.createdAt = timestamp(LostCreatedAt);
            break;
        case Member::UpdatedAt:
            node.updatedAt = timestamp(LostUpdatedAt);
            break;
        case Member::Children:
        case Member::Other:
            break;
        }
    }

    ImportTree &m_tree;
    Dom m_dom;
    /// Inside the "tree" array: where the parser is, from that array inward.
    std::vector<Level> m_levels;
    /// Outside it: how deep in the head the parser is (1: among the top-level object's members).
    int m_headDepth = 0;
    /// The value about to come is that of the top-level "tree".
    bool m_treeNext = false;
    /// Inside a node object: the member whose value comes next.
    Member m_member = Member::Other;
};

ImportTree ImportTree::parse(const QByteArray &json, qint64 objectsAtMost)
{
    ImportTree tree;
    tree.m_nodes.reserve(std::size_t(objectsAtMost));
    tree.m_lost.reserve(std::size_t(objectsAtMost));
    // The texts are parts of the document: never more than its length. Pages reserved but never
    // written to take no memory.
    tree.m_texts.reserve(std::size_t(json.size()));
    Reader reader(tree);
    ordered_json::sax_parse(json.constBegin(), json.constEnd(), &reader);
    return tree;
}

ImportTree ImportTree::fromTreeArray(const ordered_json &tree)
{
    ImportTree result;
    struct Level
    {
        const ordered_json *elements;
        std::size_t next;
        qint64 parent;
        qint64 count;
    };
    std::vector<Level> stack{{&tree, 0, -1, 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.elements->size()) {
            stack.pop_back();
            continue;
        }
        const ordered_json &element = (*level.elements)[level.next++];
        if (!element.is_object())
            continue;
        Node node;
        node.parent = level.parent;
        node.sibling = level.count++;
        const auto text = [&result, &element](const char *key) {
            const auto it = element.find(key);
            if (it == element.end())
                return Text{};
            return it->is_string() ? result.keep(it->get_ref<const std::string &>()) : Text{kindOf(*it)};
        };
        const auto flag = [&element](const char *key) {
            const auto it = element.find(key);
            if (it == element.end())
                return Flag{};
            return Flag{kindOf(*it), it->is_boolean() && it->get<bool>()};
        };
        std::uint8_t lost = 0;
        const auto timestamp = [&element, &lost](const char *key, std::uint8_t bit) -> std::optional<DateTime> {
            const auto it = element.find(key);
            if (it == element.end())
                return std::nullopt;
            bool unreadable = false;
            std::optional<DateTime> parsed =
                timestampMember(kindOf(*it), it->is_string() ? std::string_view(it->get_ref<const std::string &>()) : std::string_view(), &unreadable);
            if (unreadable)
                lost |= bit;
            return parsed;
        };
        node.title = text("title");
        node.content = text("content");
        node.flags[IsExpanded] = flag("isExpanded");
        node.flags[IsCode] = flag("isCode");
        node.flags[IsTask] = flag("isTask");
        node.flags[Completed] = flag("completed");
        node.dueDate = timestamp("dueDate", LostDueDate);
        node.repeat = text("repeat");
        node.createdAt = timestamp("createdAt", LostCreatedAt);
        node.updatedAt = timestamp("updatedAt", LostUpdatedAt);
        result.append(node, lost);

        const auto children = element.find("children");
        if (children != element.end() && children->is_array() && !children->empty())
            stack.push_back({&*children, 0, qint64(result.m_nodes.size()) - 1, 0});
    }
    return result;
}

const char *ImportTree::typeName(Kind kind)
{
    switch (kind) {
    case Kind::Missing:
    case Kind::Null:
        return "null";
    case Kind::String:
        return "string";
    case Kind::Boolean:
        return "boolean";
    case Kind::Number:
        return "number";
    case Kind::Object:
        return "object";
    case Kind::Array:
        return "array";
    }
    return "null";
}

void ImportTree::append(Node node, std::uint8_t lost)
{
    m_nodes.push_back(node);
    m_lost.push_back(lost);
}

void ImportTree::truncate(std::size_t count)
{
    m_nodes.resize(std::min(count, m_nodes.size()));
    m_lost.resize(m_nodes.size());
}

qint64 ImportTree::countLost(std::uint8_t bit) const
{
    return qint64(std::count_if(m_lost.begin(), m_lost.end(), [bit](std::uint8_t lost) { return (lost & bit) != 0; }));
}

qint64 ImportTree::unreadableDueDates() const
{
    return countLost(LostDueDate);
}

qint64 ImportTree::unreadableTimes() const
{
    return countLost(LostCreatedAt) + countLost(LostUpdatedAt);
}

ImportTree::Text ImportTree::keep(std::string_view text)
{
    Text kept{Kind::String, std::uint32_t(text.size()), m_texts.size()};
    m_texts.append(text);
    return kept;
}

} // namespace twiglore

#include "exported_tree.h"

#include <algorithm>
#include <array>
#include <limits>

#include <sqlite3.h>

#include <QList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "model/node_columns.h"
#include "model/timestamps.h"
#include "model/tree_node.h"
#include "store/sqlite.h"

namespace twiglore {

using nlohmann::ordered_json;

namespace {

// ---- What a row holds as stored ---------------------------------------------------------------

/// How the export takes each node column when its bytes are read as they are stored.
enum class Kind {
    /// An integer column: INTEGER or NULL, anything else goes through a `TreeNode` (which refuses it).
    Integer,
    /// A text column the export writes: TEXT of plain UTF-8, or NULL.
    Text,
    /// A text column only checked for its kind (`TreeNode` keeps it, the export does not write it).
    AnyText,
    /// A required time stamp: TEXT in the canonical UTC form.
    Stamp,
    /// An optional time stamp: the same, or NULL.
    OptionalStamp,
};

// A new node column: what does the export do with it? Add it here (the switch does not compile
// without it), to the row the export holds (`ExportedTree::Row`, `ExportNode`) if a format writes it,
// and to each writer (transfer/data_io.cpp, opml_writer.cpp, markdown_writer.cpp).
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the export's row reader (transfer/exported_tree.cpp)");
constexpr Kind kindOf(NodeColumn column)
{
    switch (column) {
    case NodeColumn::Id:
    case NodeColumn::ParentId:
    case NodeColumn::SortOrder:
    case NodeColumn::IsExpanded:
    case NodeColumn::IsCode:
    case NodeColumn::IsTask:
    case NodeColumn::Completed:
    case NodeColumn::SyncRevision:
    case NodeColumn::SyncDeleted:
    case NodeColumn::SyncDirty:
        return Kind::Integer;
    case NodeColumn::Title:
    case NodeColumn::Content:
    case NodeColumn::RepeatRule:
        return Kind::Text;
    case NodeColumn::SyncId:
        return Kind::AnyText;
    case NodeColumn::CreatedAt:
    case NodeColumn::UpdatedAt:
        return Kind::Stamp;
    case NodeColumn::DueDate:
        return Kind::OptionalStamp;
    case NodeColumn::Count:
        break;
    }
    return Kind::Integer;
}

constexpr std::array<Kind, kNodeColumnCount> kKinds = [] {
    std::array<Kind, kNodeColumnCount> kinds{};
    for (int c = 0; c < kNodeColumnCount; ++c)
        kinds[size_t(c)] = kindOf(NodeColumn(c));
    return kinds;
}();

/// Whether `text` is UTF-8 that QString takes and gives back byte for byte: well-formed, no
/// surrogates, no overlong forms, nothing past U+10FFFF, no byte order mark in front.
bool isPlainUtf8(const unsigned char *at, size_t size)
{
    const unsigned char *const end = at + size;
    if (size >= 3 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF)
        return false;
    while (at != end) {
        // Eight ASCII bytes at a time: nearly all text.
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            if (word & 0x8080808080808080ULL)
                break;
            at += 8;
        }
        if (at == end)
            break;
        const unsigned char c = *at;
        if (c < 0x80) {
            ++at;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - at <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += more + 1;
    }
    return true;
}

/// Whether `text` is a time stamp in the canonical UTC form ("YYYY-MM-DDTHH:MM:SS.mmmZ", or with
/// three more digits when the microseconds are not all zero) of a real instant: the text that
/// reading it and writing it again gives back.
bool isCanonicalUtc(std::string_view text)
{
    if (text.size() != 24 && text.size() != 27)
        return false;
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd";
    for (size_t i = 0; i < kShape.size(); ++i) {
        const char want = kShape[i];
        if (want == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != want)
            return false;
    }
    for (size_t i = kShape.size(); i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    if (text.back() != 'Z' || (text.size() == 27 && text.substr(23, 3) == "000"))
        return false;
    const auto number = [&text](size_t from, size_t length) {
        int value = 0;
        for (size_t i = from; i < from + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    return year >= 1 && QDate::isValid(year, number(5, 2), number(8, 2)) && number(11, 2) < 24
        && number(14, 2) < 60 && number(17, 2) < 60;
}

/// The columns of the current row as SQLite hands them over, each asked for once: every call
/// into a row takes the connection's mutex.
struct StoredRow
{
    std::array<int, kNodeColumnCount> type{};
    std::array<std::string_view, kNodeColumnCount> text;
    std::array<qint64, kNodeColumnCount> integer{};

    explicit StoredRow(sqlite3_stmt *stmt)
    {
        // One call per column that takes the connection's mutex (held by the read throughout, so the
        // value stays protected); the value's own accessors take none.
        for (int c = 0; c < kNodeColumnCount; ++c) {
            sqlite3_value *value = sqlite3_column_value(stmt, c);
            const int kind = sqlite3_value_type(value);
            type[size_t(c)] = kind;
            if (kind == SQLITE_INTEGER) {
                integer[size_t(c)] = sqlite3_value_int64(value);
            } else if (kind == SQLITE_TEXT && kKinds[size_t(c)] != Kind::AnyText) {
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
                text[size_t(c)] = bytes ? std::string_view(bytes, size_t(sqlite3_value_bytes(value))) : std::string_view();
            }
        }
    }

    bool isNull(NodeColumn c) const { return type[size_t(c)] == SQLITE_NULL; }
    /// A flag as a node reads it: true exactly for the integer 1.
    bool flag(NodeColumn c) const { return type[size_t(c)] == SQLITE_INTEGER && integer[size_t(c)] == 1; }

    /// Whether every column can be taken as it is stored.
    bool isPlain() const
    {
        for (int c = 0; c < kNodeColumnCount; ++c) {
            const int kind = type[size_t(c)];
            switch (kKinds[size_t(c)]) {
            case Kind::Integer:
                if (kind != SQLITE_INTEGER && kind != SQLITE_NULL)
                    return false;
                break;
            case Kind::Text:
                if (kind == SQLITE_NULL)
                    break;
                if (kind != SQLITE_TEXT
                    || !isPlainUtf8(reinterpret_cast<const unsigned char *>(text[size_t(c)].data()), text[size_t(c)].size()))
                    return false;
                break;
            case Kind::AnyText:
                if (kind != SQLITE_TEXT && kind != SQLITE_NULL)
                    return false;
                break;
            case Kind::OptionalStamp:
                if (kind == SQLITE_NULL)
                    break;
                [[fallthrough]];
            case Kind::Stamp:
                if (kind != SQLITE_TEXT || !isCanonicalUtc(text[size_t(c)]))
                    return false;
                break;
            }
        }
        // The id is the node's own: a row without one is read through a node.
        return type[size_t(NodeColumn::Id)] == SQLITE_INTEGER;
    }
};

/// The statement of the read, finalized however the read ends.
struct Statement
{
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

/// The connection's own mutex, held once for the whole read: every column access takes it
/// otherwise, which on a million rows costs about as much as the reading itself. (It is
/// recursive; without one, as on a connection opened without mutexes, this does nothing.)
struct HeldMutex
{
    sqlite3_mutex *mutex;
    explicit HeldMutex(sqlite3 *db) : mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex); }
    ~HeldMutex() { sqlite3_mutex_leave(mutex); }
    HeldMutex(const HeldMutex &) = delete;
    HeldMutex &operator=(const HeldMutex &) = delete;
};

constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

/// The texts of a row, in the order they are kept.
enum TextSlot {
    TitleText,
    ContentText,
    DueText,
    RepeatText,
    CreatedText,
    UpdatedText,
    TextSlots
};

constexpr std::uint8_t kExpanded = 1;
constexpr std::uint8_t kCode = 2;
constexpr std::uint8_t kTask = 4;
constexpr std::uint8_t kCompleted = 8;

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// ---- The tree as held ------------------------------------------------------------------------

struct ExportedTree::Row
{
    qint64 id = 0;
    qint64 parentId = 0;
    /// The row's texts one after the other (`TextSlot` order), `length` each, `kAbsent` for none.
    const char *texts = nullptr;
    std::array<std::uint32_t, TextSlots> length{};
    std::uint8_t flags = 0;
    bool hasParent = false;
    /// Its children: the rows [childBegin, childEnd) (they are read one after the other).
    std::uint32_t childBegin = 0;
    std::uint32_t childEnd = 0;
};

/// Siblings read one after the other: the rows whose parent is `parentId`.
struct ExportedTree::Run
{
    qint64 parentId;
    std::uint32_t begin;
    std::uint32_t end;
};

/// The rows' texts, in large blocks: one allocation per block, not per text.
struct ExportedTree::Texts
{
    static constexpr size_t kBlock = size_t(8) << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    char *at = nullptr;
    size_t left = 0;

    char *take(size_t size)
    {
        if (size > left) {
            const size_t block = std::max(size, kBlock);
            blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
            at = blocks.back().get();
            left = block;
        }
        char *start = at;
        at += size;
        left -= size;
        return start;
    }
};

ExportedTree::ExportedTree() : m_texts(std::make_unique<Texts>()) {}
ExportedTree::ExportedTree(ExportedTree &&) noexcept = default;
ExportedTree &ExportedTree::operator=(ExportedTree &&) noexcept = default;
ExportedTree::~ExportedTree() = default;

ExportedTree ExportedTree::read(SqliteConnection &db, std::optional<qint64> root, const CancelToken &cancel, Read how)
{
    static const QByteArray sql = QStringLiteral("SELECT %1 FROM nodes WHERE sync_deleted = 0 "
                                                 "ORDER BY parent_id, sort_order ASC, id ASC")
                                      .arg(nodeColumnList())
                                      .toUtf8();
    ExportedTree tree;
    tree.m_subtree = root.has_value();
    sqlite3 *handle = db.handle();
    const HeldMutex held(handle);
    Statement statement;
    if (const int rc = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &statement.stmt, nullptr);
        rc != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Cannot read the nodes for the export: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
    sqlite3_stmt *stmt = statement.stmt;

    std::optional<NodeColumns> columns;
    std::array<std::string_view, TextSlots> texts;
    // The texts of a row that went through a node.
    std::array<std::string, TextSlots> converted;
    for (qint64 rows = 0;; ++rows) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw DatabaseError(QStringLiteral("Cannot read the nodes for the export: %1").arg(QString::fromUtf8(sqlite3_errmsg(handle))));
        if ((rows & 4095) == 0)
            throwIfCancelled(cancel);
        Row row;
        std::array<bool, TextSlots> present{};
        const StoredRow stored(stmt);
        if (how == Read::AsStored && stored.isPlain()) {
            using enum NodeColumn;
            const auto optionalText = [&stored, &texts, &present](NodeColumn c, TextSlot slot) {
                if (stored.isNull(c))
                    return;
                texts[slot] = stored.text[size_t(c)];
                present[slot] = true;
            };
            row.id = stored.integer[size_t(Id)];
            row.hasParent = !stored.isNull(ParentId);
            row.parentId = row.hasParent ? stored.integer[size_t(ParentId)] : 0;
            row.flags = std::uint8_t((stored.flag(IsExpanded) ? kExpanded : 0) | (stored.flag(IsCode) ? kCode : 0)
                                     | (stored.flag(IsTask) ? kTask : 0) | (stored.flag(Completed) ? kCompleted : 0));
            texts[TitleText] = stored.isNull(Title) ? std::string_view("New Page") : stored.text[size_t(Title)];
            present[TitleText] = true;
            optionalText(Content, ContentText);
            optionalText(DueDate, DueText);
            optionalText(RepeatRule, RepeatText);
            if (present[RepeatText] && texts[RepeatText].empty())
                present[RepeatText] = false;
            optionalText(CreatedAt, CreatedText);
            optionalText(UpdatedAt, UpdatedText);
        } else {
            if (!columns) {
                QList<QString> names;
                for (const char *name : kNodeColumnNames)
                    names << QLatin1String(name);
                columns.emplace(names);
            }
            const NodePtr node = TreeNode::fromColumns(*columns, [stmt](int index) { return columnValue(stmt, index); });
            row.id = node->id.value_or(0);
            row.hasParent = node->parentId.has_value();
            row.parentId = node->parentId.value_or(0);
            row.flags = std::uint8_t((node->isExpanded ? kExpanded : 0) | (node->isCode ? kCode : 0)
                                     | (node->isTask ? kTask : 0) | (node->completed ? kCompleted : 0));
            const auto keep = [&converted, &texts, &present](TextSlot slot, std::string text) {
                converted[slot] = std::move(text);
                texts[slot] = converted[slot];
                present[slot] = true;
            };
            keep(TitleText, utf8(node->title));
            if (node->content)
                keep(ContentText, utf8(*node->content));
            if (node->dueDate)
                keep(DueText, utf8(node->dueDate->toIsoString()));
            if (node->repeatRule && !node->repeatRule->isEmpty())
                keep(RepeatText, utf8(*node->repeatRule));
            keep(CreatedText, utf8(node->createdAt.toIsoString()));
            keep(UpdatedText, utf8(node->updatedAt.toIsoString()));
        }
        size_t size = 0;
        for (int slot = 0; slot < TextSlots; ++slot)
            size += present[size_t(slot)] ? texts[size_t(slot)].size() : 0;
        char *at = tree.m_texts->take(size);
        row.texts = at;
        for (int slot = 0; slot < TextSlots; ++slot) {
            if (!present[size_t(slot)]) {
                row.length[size_t(slot)] = kAbsent;
                continue;
            }
            const std::string_view text = texts[size_t(slot)];
            if (!text.empty())
                std::memcpy(at, text.data(), text.size());
            at += text.size();
            row.length[size_t(slot)] = std::uint32_t(text.size());
        }
        if (root && row.id == *root)
            tree.m_root = std::uint32_t(tree.m_rows.size());
        tree.m_rows.push_back(row);
    }
    throwIfCancelled(cancel);
    tree.link();
    return tree;
}

void ExportedTree::link()
{
    // The rows come sorted by parent, so each parent's children stand together: one run per parent,
    // the runs in ascending order of parent id (the roots first).
    std::vector<Run> runs;
    std::uint32_t rootsBegin = 0;
    std::uint32_t roots = 0;
    for (std::uint32_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        if (!row.hasParent) {
            if (roots == 0)
                rootsBegin = i;
            roots = i + 1;
            continue;
        }
        if (runs.empty() || runs.back().parentId != row.parentId)
            runs.push_back({row.parentId, i, i + 1});
        else
            runs.back().end = i + 1;
    }
    const bool sorted = std::is_sorted(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.parentId < b.parentId; });
    if (!sorted)
        std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.parentId < b.parentId; });
    for (Row &row : m_rows) {
        const auto it = std::lower_bound(runs.begin(), runs.end(), row.id,
                                         [](const Run &run, qint64 id) { return run.parentId < id; });
        if (it != runs.end() && it->parentId == row.id) {
            row.childBegin = it->begin;
            row.childEnd = it->end;
        }
    }
    m_rootsBegin = rootsBegin;
    m_rootsEnd = roots;
    // What the walk visits, counted the way it walks.
    m_count = 0;
    m_textBytes = 0;
    m_depthSum = 0;
    traverse([this](std::uint32_t index, int depth, bool) {
        ++m_count;
        m_depthSum += depth;
        for (const std::uint32_t length : m_rows[index].length)
            m_textBytes += length == kAbsent ? 0 : length; }, [](int) {});
}

template <typename OnEnter, typename OnLeave>
void ExportedTree::traverse(OnEnter enter, OnLeave leave) const
{
    // An explicit stack, so no nesting depth can exhaust the call stack. In a subtree export, a
    // damaged file can link the root back below itself through a parent cycle; its own entry among
    // its parent's children is the only way back to it, so skipping that entry ends the walk.
    const std::uint32_t skip = m_root.value_or(kAbsent);
    const auto childCount = [this, skip](const Row &row) {
        const std::uint32_t count = row.childEnd - row.childBegin;
        return skip >= row.childBegin && skip < row.childEnd ? count - 1 : count;
    };
    struct Level
    {
        std::uint32_t next;
        std::uint32_t end;
    };
    std::vector<Level> stack;
    if (m_subtree) {
        if (!m_root)
            return;
        const Row &row = m_rows[*m_root];
        const bool children = childCount(row) > 0;
        enter(*m_root, 0, children);
        if (!children) {
            leave(0);
            return;
        }
        stack.push_back({row.childBegin, row.childEnd});
    } else {
        stack.push_back({m_rootsBegin, m_rootsEnd});
    }
    const int base = m_subtree ? 1 : 0;
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next == level.end) {
            stack.pop_back();
            const int depth = int(stack.size()) + base - 1;
            if (depth >= 0)
                leave(depth);
            continue;
        }
        const std::uint32_t index = level.next++;
        if (index == skip)
            continue;
        const Row &row = m_rows[index];
        const int depth = int(stack.size()) - 1 + base;
        const bool children = childCount(row) > 0;
        enter(index, depth, children);
        if (children)
            stack.push_back({row.childBegin, row.childEnd});
        else
            leave(depth);
    }
}

ExportNode ExportedTree::nodeAt(std::uint32_t index) const
{
    const Row &row = m_rows[index];
    ExportNode node;
    const char *at = row.texts;
    std::array<std::optional<std::string_view>, TextSlots> texts;
    for (int slot = 0; slot < TextSlots; ++slot) {
        const std::uint32_t length = row.length[size_t(slot)];
        if (length == kAbsent)
            continue;
        texts[size_t(slot)] = std::string_view(at, length);
        at += length;
    }
    node.title = texts[TitleText].value_or(std::string_view());
    node.content = texts[ContentText];
    node.dueDate = texts[DueText];
    node.repeat = texts[RepeatText];
    node.createdAt = texts[CreatedText].value_or(std::string_view());
    node.updatedAt = texts[UpdatedText].value_or(std::string_view());
    node.isExpanded = row.flags & kExpanded;
    node.isCode = row.flags & kCode;
    node.isTask = row.flags & kTask;
    node.completed = row.flags & kCompleted;
    return node;
}

void ExportedTree::walk(const Enter &enter, const Leave &leave) const
{
    traverse([this, &enter](std::uint32_t index, int depth, bool children) { enter(nodeAt(index), depth, children); },
             [&leave](int depth) {
                 if (leave)
                     leave(depth);
             });
}

std::optional<std::string_view> ExportedTree::subtreeRoot() const
{
    if (!m_subtree || !m_root)
        return std::nullopt;
    return nodeAt(*m_root).title;
}

// ---- A parsed document -----------------------------------------------------------------------

namespace {

const std::string *textMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string &>() : nullptr;
}

bool flagMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const ordered_json *childrenOf(const ordered_json &object)
{
    const auto it = object.find("children");
    return it != object.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

const ordered_json *treeOf(const ordered_json &document)
{
    if (!document.is_object())
        return nullptr;
    const auto tree = document.find("tree");
    return tree != document.end() && tree->is_array() ? &*tree : nullptr;
}

/// Walks the node objects of `document` as `walkTreeDocument` does.
template <typename Enter, typename Leave>
void walkObjects(const ordered_json &document, Enter enter, Leave leave)
{
    const ordered_json *tree = treeOf(document);
    if (!tree)
        return;
    struct Level
    {
        const ordered_json *elements;
        size_t next;
    };
    std::vector<Level> stack{{tree, 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.elements->size()) {
            stack.pop_back();
            if (!stack.empty())
                leave(int(stack.size()) - 1);
            continue;
        }
        const ordered_json &element = (*level.elements)[level.next++];
        if (!element.is_object())
            continue;
        const int depth = int(stack.size()) - 1;
        const ordered_json *children = childrenOf(element);
        enter(element, depth, children != nullptr);
        if (children)
            stack.push_back({children, 0});
        else
            leave(depth);
    }
}

} // namespace

DocumentWalk::DocumentWalk(const ordered_json &document) : m_document(document)
{
    if (document.is_object()) {
        const auto root = document.find("subtreeRoot");
        if (root != document.end() && root->is_string())
            m_subtreeRoot = root->get<std::string>();
    }
    walkObjects(
        document,
        [this](const ordered_json &object, int depth, bool) {
            ++m_count;
            m_depthSum += depth;
            for (const char *key : {"title", "content"}) {
                if (const std::string *text = textMember(object, key))
                    m_textBytes += qint64(text->size());
            }
        },
        [](int) {});
}

DocumentWalk::~DocumentWalk() = default;

void DocumentWalk::walk(const Enter &enter, const Leave &leave) const
{
    static const std::string untitled = "Untitled";
    std::string due;
    walkObjects(
        m_document,
        [&enter, &due](const ordered_json &object, int depth, bool children) {
            ExportNode node;
            const std::string *title = textMember(object, "title");
            node.title = title ? std::string_view(*title) : std::string_view(untitled);
            if (const std::string *content = textMember(object, "content"))
                node.content = *content;
            node.isExpanded = flagMember(object, "isExpanded");
            node.isCode = flagMember(object, "isCode");
            node.isTask = flagMember(object, "isTask");
            node.completed = flagMember(object, "completed");
            if (const std::string *text = textMember(object, "dueDate"); text && !text->empty()) {
                if (const std::optional<DateTime> parsed =
                        DateTime::parse(QString::fromUtf8(text->data(), qsizetype(text->size())))) {
                    due = utf8(parsed->toIsoString());
                    node.dueDate = due;
                }
            }
            if (const std::string *repeat = textMember(object, "repeat"); repeat && !repeat->empty())
                node.repeat = *repeat;
            if (const std::string *created = textMember(object, "createdAt"))
                node.createdAt = *created;
            if (const std::string *updated = textMember(object, "updatedAt"))
                node.updatedAt = *updated;
            enter(node, depth, children);
        },
        [&leave](int depth) {
            if (leave)
                leave(depth);
        });
}

std::optional<std::string_view> DocumentWalk::subtreeRoot() const
{
    if (!m_subtreeRoot)
        return std::nullopt;
    return std::string_view(*m_subtreeRoot);
}

// ---- Output --------------------------------------------------------------------------------

ByteSink::ByteSink(qint64 reserve)
{
    grow(std::max<qint64>(reserve, 4096));
}

ByteSink::ByteSink(QIODevice *device) : m_device(device)
{
    // Large enough that the writes to the file are few, small enough to stay in the caches.
    grow(qint64(1) << 20);
}

void ByteSink::grow(qint64 more)
{
    if (m_device && m_capacity > 0) {
        flush();
        if (more <= m_capacity)
            return;
    }
    // Room for at least twice as much: a large reservation is mapped memory that costs nothing
    // until written, and growing step by step would copy the whole text each time.
    const qint64 capacity = std::max(m_used + more, m_capacity * 2);
    m_bytes.resize(capacity);
    m_data = m_bytes.data();
    m_capacity = capacity;
}

bool ByteSink::flush()
{
    if (!m_device)
        return true;
    if (!m_failed && m_used > 0 && m_device->write(m_data, m_used) != m_used)
        m_failed = true;
    m_used = 0;
    return !m_failed;
}

QByteArray ByteSink::take()
{
    m_bytes.resize(m_used);
    QByteArray bytes = std::move(m_bytes);
    m_bytes = QByteArray();
    m_data = nullptr;
    m_used = 0;
    m_capacity = 0;
    return bytes;
}

} // namespace twiglore

#pragma once

#include <array>

#include <QString>
#include <QStringView>

namespace twiglore {

/// The columns of `nodes` that a node is read from, in one list: the enum, the names, the count,
/// the size of `NodeColumns` and the column lists of the statements that read whole nodes all come
/// from it. (`content_text`, the page's plain text for search, is the store's own and not listed.)
///
/// What cannot be derived from it is written out by hand, and each such place checks
/// `kNodeColumnCount` against the number of columns it handles, so a column added here fails the
/// build until every one of them has been looked at:
///  - the read of a node (`buildNode`, model/tree_node.cpp),
///  - the schema and its migration (store/database_helper.cpp), the backup copy (store/backups.cpp),
///  - the writes (store/node_repository.cpp, store/node_repository_sync.cpp),
///  - the sync payload and its JSON (store/sync_records.h, sync/supabase_sync_backend.cpp) and the
///    server column (server/setup.sql),
///  - the `.tree`, OPML and Markdown writers (transfer/).
/// CONTRIBUTING.md says what else a new column needs.
#define TWIGLORE_NODE_COLUMNS(X)     \
    X(Id, "id")                      \
    X(ParentId, "parent_id")         \
    X(Title, "title")                \
    X(Content, "content")            \
    X(SortOrder, "sort_order")       \
    X(CreatedAt, "created_at")       \
    X(UpdatedAt, "updated_at")       \
    X(IsExpanded, "is_expanded")     \
    X(IsCode, "is_code")             \
    X(IsTask, "is_task")             \
    X(Completed, "completed")        \
    X(DueDate, "due_date")           \
    X(SyncId, "sync_id")             \
    X(SyncRevision, "sync_revision") \
    X(SyncDeleted, "sync_deleted")   \
    X(SyncDirty, "sync_dirty")       \
    X(RepeatRule, "repeat_rule")     \
    TWIGLORE_NODE_COLUMN_FOR_GUARD_TEST(X)

// Set only by the build test (tests/CMakeLists.txt, node_columns_guard) that proves a column
// added to the list above, and to nothing else, stops the build.
#ifdef TWIGLORE_NODE_COLUMNS_GUARD_TEST
#define TWIGLORE_NODE_COLUMN_FOR_GUARD_TEST(X) X(GuardTest, "guard_test")
#else
#define TWIGLORE_NODE_COLUMN_FOR_GUARD_TEST(X)
#endif

enum class NodeColumn {
#define TWIGLORE_NODE_COLUMN_ENUM(name, column) name,
    TWIGLORE_NODE_COLUMNS(TWIGLORE_NODE_COLUMN_ENUM)
#undef TWIGLORE_NODE_COLUMN_ENUM
    Count
};

inline constexpr int kNodeColumnCount = int(NodeColumn::Count);

/// The SQL name of each column, in the order of `NodeColumn`.
inline constexpr std::array<const char *, kNodeColumnCount> kNodeColumnNames{
#define TWIGLORE_NODE_COLUMN_NAME(name, column) column,
    TWIGLORE_NODE_COLUMNS(TWIGLORE_NODE_COLUMN_NAME)
#undef TWIGLORE_NODE_COLUMN_NAME
};

/// "id, parent_id, …" in the order of `NodeColumn`, each name after `prefix` (e.g. "n.").
QString nodeColumnList(QStringView prefix = {});

} // namespace twiglore

/// In a place that handles every node column by hand: fails the build when the list above holds
/// another number of columns than `handled`, naming the place.
#define TWIGLORE_HANDLES_NODE_COLUMNS(handled, where) \
    static_assert(::twiglore::kNodeColumnCount == (handled), "a node column was added or removed: update " where)

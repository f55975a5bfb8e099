#include "database_helper.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sqlite3.h>

#include <QCoroTimer>
#include <QTimer>

#include "model/async.h"
#include "model/errors.h"
#include "model/uuid.h"
#include "model/logging.h"
#include "private_files.h"
#include "search_fold.h"
#include "search_tokenizer.h"

namespace twiglore {

namespace {

QString &configuredDirectory()
{
    static QString directory;
    return directory;
}

// The node columns (model/node_columns.h) and the store's own content_text; a new column also needs
// its step in onUpgrade.
TWIGLORE_HANDLES_NODE_COLUMNS(17, "kCreateNodes and onUpgrade (store/database_helper.cpp)");
const QString kCreateNodes = QStringLiteral(
    "CREATE TABLE nodes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "parent_id INTEGER, "
    "title TEXT NOT NULL DEFAULT 'New Page', "
    "content TEXT, "
    "content_text TEXT NOT NULL DEFAULT '', "
    "sort_order INTEGER NOT NULL DEFAULT 0, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "is_expanded INTEGER NOT NULL DEFAULT 0, "
    "is_code INTEGER NOT NULL DEFAULT 0, "
    "is_task INTEGER NOT NULL DEFAULT 0, "
    "completed INTEGER NOT NULL DEFAULT 0, "
    "due_date TEXT, "
    "sync_id TEXT, "
    "sync_revision INTEGER, "
    "sync_deleted INTEGER NOT NULL DEFAULT 0, "
    "sync_dirty INTEGER NOT NULL DEFAULT 1, "
    "repeat_rule TEXT, "
    "FOREIGN KEY (parent_id) REFERENCES nodes(id) ON DELETE CASCADE)");
// Version 7: a repeating task's schedule, an RFC 5545 recurrence rule ("FREQ=WEEKLY;BYDAY=MO"),
// or null (new files have it in the table above).
const QString kAddRepeatRule = QStringLiteral("ALTER TABLE nodes ADD COLUMN repeat_rule TEXT");
const QString kCreateParentIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_id ON nodes(parent_id)");
const QString kCreateParentSortIndex = QStringLiteral("CREATE INDEX idx_nodes_parent_sort ON nodes(parent_id, sort_order)");
// Sync looks rows up by their sync id for every row it pulls or acknowledges; without this index
// each lookup scans the table. Made on every open so files from any version get it.
// Sync's note of server parents that have not arrived here yet (see node_repository_sync.cpp).
// Bookkeeping beside the rows, so it is made on open like the indexes, not by a schema step.
const QString kCreateWaitingParents = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS sync_waiting_parents (sync_id TEXT PRIMARY KEY, parent_sync_id TEXT NOT NULL, "
    "updated_at TEXT NOT NULL)");
// Each synced row's base: the version this device last agreed with the server (pulled, or pushed
// and acknowledged) with its revision. A remote version that meets a local change is merged
// against it; a push names its revision. `known` 0: only the revision is known (rows that were
// dirty when this table came). Never exported, never pushed.
const QString kCreateSyncBases = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS sync_bases (sync_id TEXT PRIMARY KEY, revision INTEGER, parent_sync_id TEXT, "
    "title TEXT NOT NULL DEFAULT '', content TEXT, sort_order INTEGER NOT NULL DEFAULT 0, "
    "is_expanded INTEGER NOT NULL DEFAULT 0, is_code INTEGER NOT NULL DEFAULT 0, "
    "is_task INTEGER NOT NULL DEFAULT 0, completed INTEGER NOT NULL DEFAULT 0, due_date TEXT, "
    "deleted INTEGER NOT NULL DEFAULT 0, known INTEGER NOT NULL DEFAULT 1, repeat_rule TEXT)");
const QString kSeedSyncBases = QStringLiteral(
    "INSERT OR REPLACE INTO sync_bases (sync_id, revision, parent_sync_id, title, content, sort_order, "
    "is_expanded, is_code, is_task, completed, due_date, deleted, known) "
    "SELECT n.sync_id, n.sync_revision, p.sync_id, n.title, n.content, n.sort_order, n.is_expanded, n.is_code, "
    "n.is_task, n.completed, n.due_date, n.sync_deleted, CASE WHEN n.sync_dirty = 0 THEN 1 ELSE 0 END "
    "FROM nodes n LEFT JOIN nodes p ON p.id = n.parent_id "
    "WHERE n.sync_id IS NOT NULL AND n.sync_revision IS NOT NULL");
const QString kSyncBasesHaveRepeatRule = QStringLiteral(
    "SELECT COUNT(*) FROM pragma_table_info('sync_bases') WHERE name = 'repeat_rule'");
const QString kAddBaseRepeatRule = QStringLiteral("ALTER TABLE sync_bases ADD COLUMN repeat_rule TEXT");
const QString kCreateSyncIdIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idx_nodes_sync_id ON nodes(sync_id)");
// The open tasks in the tasks page's order with what that page shows of them: it reads them from
// here alone, never looking at the other rows. Plain SQL that any writer keeps current, the
// sqlite3 shell included.
const QString kCreateOpenTasksIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_nodes_open_tasks ON nodes(parent_id, sort_order, id, title, due_date, repeat_rule, is_task, completed, sync_deleted) "
    "WHERE is_task = 1 AND completed = 0 AND sync_deleted = 0");
// Search narrows its candidates through a trigram index over the folded titles and page texts
// (search_fold.h: case and accents folded as this program folds them, which no tokenizer of
// SQLite's does). It holds no copy of the text and only says which rows may hold a query's letters
// (no positions, no columns): that is all search needs, since the rows themselves decide, and it
// makes the index about three times cheaper to build. Nothing that reads `nodes` (export, sync)
// sees any difference.
//
// Only this program can fold, so the triggers on `nodes` do not write the index: they note the
// changed row in nodes_search_pending (with the text the index holds for it, which removing its
// entries needs), in plain SQL that any program writing the file runs as well. This program folds
// the noted rows into the index before it searches and at start (`indexPendingRows`); until then
// search reads them as they are, so a row written by another program is never missed.
//
// The index holds the rows with an id up to `indexed_upto` of nodes_search_state (less those
// pending); the triggers note changes to those. Bulk writers lower the mark to the largest id
// before they insert and take the insert trigger away for the length of their transaction (a
// statement that may write to the index costs time on every row and every savepoint, even when its
// trigger does nothing), so their new rows cost nothing while they are written; a worker indexes
// them at the end of its transaction (`indexDeferredRows`), else `catchUpSearchIndex` does
// afterwards in batches. The update and delete triggers stay: a bulk writer may change or remove
// rows the index already holds (a large pull does). Search uses the index only while the mark is
// at kIndexComplete.
//
// nodes_search_words keeps every word (search_fold.h's `forEachWord`) that was ever indexed, so
// that a typo can be matched against the words of the tree rather than against every row; words
// no row holds any more only cost a look.
const QString kSearchIndexSql = QStringLiteral(
    "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'nodes_search'");
const QString kSearchStateExists = QStringLiteral(
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
    "AND name IN ('nodes_search_state', 'nodes_search_pending', 'nodes_search_words')");
const QString kDropSearchInsertTrigger = QStringLiteral("DROP TRIGGER IF EXISTS nodes_search_insert");
const QString kDropSearchIndex = QStringLiteral(
    "DROP TRIGGER IF EXISTS nodes_search_insert; DROP TRIGGER IF EXISTS nodes_search_update; "
    "DROP TRIGGER IF EXISTS nodes_search_delete; DROP TABLE IF EXISTS nodes_search; "
    "DROP TABLE IF EXISTS nodes_search_state; DROP TABLE IF EXISTS nodes_search_pending; "
    "DROP TABLE IF EXISTS nodes_search_words; DROP INDEX IF EXISTS idx_nodes_title_nocase");
// "trigram" on our connections hands each trigram of a row over once (search_tokenizer.h), which
// is right only because this index keeps no positions.
const QString kCreateSearchIndex = QStringLiteral(
    "CREATE VIRTUAL TABLE nodes_search USING fts5("
    "folded, content='', tokenize='trigram', detail=none, columnsize=0)");
const QString kCreateSearchState = QStringLiteral(
    "CREATE TABLE nodes_search_state (indexed_upto INTEGER NOT NULL); "
    "INSERT INTO nodes_search_state (indexed_upto) VALUES (0); "
    // `indexed` NULL: the row is not in the index yet; else the text its entries were made from.
    "CREATE TABLE nodes_search_pending (id INTEGER PRIMARY KEY, indexed TEXT); "
    "CREATE TABLE nodes_search_words (word TEXT PRIMARY KEY) WITHOUT ROWID");
// What one row puts into the index, before folding: its title and page text as one text. The
// first line break ends the title (the index marks the title's trigrams, search_tokenizer.h), so
// one inside a title counts as a blank.
#define TWIGLORE_SEARCH_BODY(row) \
    "replace(COALESCE(" row ".title, ''), char(10), ' ') || char(10) || COALESCE(" row ".content_text, '')"
// The first note of a row wins: it says what the index holds for it, whatever came after.
const QString kCreateSearchTriggers = QStringLiteral(
    "CREATE TRIGGER IF NOT EXISTS nodes_search_insert AFTER INSERT ON nodes "
    "WHEN new.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
    "INSERT INTO nodes_search_pending (id, indexed) VALUES (new.id, NULL) ON CONFLICT DO NOTHING; END; "
    "CREATE TRIGGER IF NOT EXISTS nodes_search_delete AFTER DELETE ON nodes "
    "WHEN old.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
    "INSERT INTO nodes_search_pending (id, indexed) VALUES (old.id, " TWIGLORE_SEARCH_BODY("old") ") "
                                                                                                  "ON CONFLICT DO NOTHING; END; "
                                                                                                  "CREATE TRIGGER IF NOT EXISTS nodes_search_update AFTER UPDATE OF title, content_text ON nodes "
                                                                                                  "WHEN (old.title IS NOT new.title OR old.content_text IS NOT new.content_text) "
                                                                                                  "AND old.id <= (SELECT indexed_upto FROM nodes_search_state) BEGIN "
                                                                                                  "INSERT INTO nodes_search_pending (id, indexed) VALUES (old.id, " TWIGLORE_SEARCH_BODY("old") ") "
                                                                                                                                                                                                "ON CONFLICT DO NOTHING; END;");
const QString kIndexedUpTo = QStringLiteral("SELECT indexed_upto FROM nodes_search_state");
const QString kSetIndexedUpTo = QStringLiteral("UPDATE nodes_search_state SET indexed_upto = ?");
// Rows written from here on are left to the catch-up. AUTOINCREMENT gives every new row an id
// above any id used so far, so no row already indexed changes sides.
const QString kDeferSearchIndex = QStringLiteral(
    "UPDATE nodes_search_state SET indexed_upto = MIN(indexed_upto, (SELECT COALESCE(MAX(id), 0) FROM nodes))");
const QString kEmptySearchIndex = QStringLiteral(
    "INSERT INTO nodes_search (nodes_search) VALUES ('delete-all'); DELETE FROM nodes_search_pending; "
    "UPDATE nodes_search_state SET indexed_upto = 0");
const QString kCountFrom = QStringLiteral("SELECT COUNT(*) FROM nodes WHERE id > ?");
const QString kMaxNodeId = QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM nodes");
// Bulk indexing in one statement: the rows stream through SQLite, folded on the way by a function
// only this program's connections have (`installSearchFold`; never used by the schema, which any
// program must be able to run).
const QString kIndexRange = QStringLiteral(
    "INSERT INTO nodes_search (rowid, folded) SELECT id, twiglore_search_fold(title, content_text) "
    "FROM nodes WHERE id > ? AND id <= ?");
const QString kCountFromMark = QStringLiteral(
    "SELECT COUNT(*) FROM nodes WHERE id > (SELECT indexed_upto FROM nodes_search_state)");
const QString kAnyPending = QStringLiteral("SELECT EXISTS (SELECT 1 FROM nodes_search_pending)");
const QString kPendingRows = QStringLiteral(
    "SELECT p.id, p.indexed, n.id IS NOT NULL, n.title, n.content_text FROM nodes_search_pending p "
    "LEFT JOIN nodes n ON n.id = p.id");
const QString kForgetPending = QStringLiteral("DELETE FROM nodes_search_pending");
const QString kAddToIndex = QStringLiteral("INSERT INTO nodes_search (rowid, folded) VALUES (?, ?)");
const QString kRemoveFromIndex = QStringLiteral(
    "INSERT INTO nodes_search (nodes_search, rowid, folded) VALUES ('delete', ?, ?)");
const QString kAddWord = QStringLiteral("INSERT OR IGNORE INTO nodes_search_words (word) VALUES (?)");
#undef TWIGLORE_SEARCH_BODY
// How many bytes of new index entries FTS5 gathers in memory before it writes them out as a
// segment (its default is 1 MB). Larger segments mean less merging while a large import is
// indexed in one go. Kept in the index's own settings; small edits never come near it.
const QString kSetIndexHashSize = QStringLiteral(
    "INSERT INTO nodes_search (nodes_search, rank) VALUES ('hashsize', 16777216)");
// Each step of the catch-up runs on the window's thread; it is sized from the last one to take
// about kIndexStepTime, so the window keeps drawing between steps on slow disks and busy machines.
constexpr qint64 kFirstIndexBatch = 1'000;
constexpr qint64 kSmallestIndexBatch = 100;
constexpr qint64 kLargestIndexBatch = 20'000;
constexpr qint64 kIndexStepTime = 30; // milliseconds
// Search walks titles in their shown order when a word is too common to collect its candidates.
const QString kCreateTitleIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_nodes_title_nocase ON nodes(title COLLATE NOCASE)");

const QString kCreateSettings = QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");

// The trash and the page history are this device's own: nothing in sync or export reads them.
// One trash row per deleted subtree, named by its top node; the rows themselves stay in `nodes`
// with their deleted flag. `seq` orders deletes made within the same instant. `parent_id` and `sort_order` are where the top stood when it went;
// `path` and `node_count` may be NULL until the trash fills them in (a delete from another device
// arrives row by row).
const QString kCreateTrash = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS trash (node_id INTEGER PRIMARY KEY, deleted_at TEXT NOT NULL, "
    "origin TEXT NOT NULL, parent_id INTEGER, sort_order INTEGER, path TEXT, node_count INTEGER, "
    "seq INTEGER NOT NULL DEFAULT 0)");
const QString kCreateTrashTimeIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_trash_deleted_at ON trash(deleted_at)");
// Each new entry takes the next `seq`: a delete from another device notes every row it names,
// which without this index would read the whole trash once per row.
const QString kCreateTrashSeqIndex = QStringLiteral("CREATE INDEX IF NOT EXISTS idx_trash_seq ON trash(seq)");
// Earlier versions kept deleted rows with no way back: each deleted subtree whose parent is live
// (or gone) becomes a trash entry, stamped with the time its row was last written.
const QString kAdoptDeletedTops = QStringLiteral(
    "INSERT OR IGNORE INTO trash (node_id, deleted_at, origin, parent_id, sort_order) "
    "SELECT n.id, n.updated_at, 'device', n.parent_id, n.sort_order FROM nodes n WHERE n.sync_deleted = 1 "
    "AND NOT EXISTS (SELECT 1 FROM nodes p WHERE p.id = n.parent_id AND p.sync_deleted = 1)");
// Earlier titles and pages of a node, newest last; `reason` says what the text was saved before.
const QString kCreatePageHistory = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS page_history (id INTEGER PRIMARY KEY AUTOINCREMENT, node_id INTEGER NOT NULL, "
    "saved_at TEXT NOT NULL, reason TEXT NOT NULL, title TEXT NOT NULL, content TEXT, "
    "bytes INTEGER NOT NULL DEFAULT 0)");
const QString kCreatePageHistoryIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_page_history_node ON page_history(node_id, id)");

// TRUNCATE: the log is emptied as well, so a copy of the database file alone is complete.
const QString kCheckpoint = QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");

// Words found while folding, each once. Nearly every word of a page repeats from row to row, so
// the common case is a look-up that finds the word: an open-addressing table of hashes over one
// buffer of the words' bytes keeps that to a hash, a probe or two and one comparison.
class WordSet
{
public:
    // Two loads and a multiply: the first and last eight bytes and the length. Longer words that
    // agree there only cost a comparison more.
    static std::uint64_t hashOf(std::string_view word)
    {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        if (word.size() >= 8) {
            std::memcpy(&first, word.data(), 8);
            std::memcpy(&last, word.data() + word.size() - 8, 8);
        } else {
            std::memcpy(&first, word.data(), word.size());
        }
        std::uint64_t hash = (first ^ (last * 0x9e3779b97f4a7c15ull) ^ word.size()) * 0xff51afd7ed558ccdull;
        return hash ^ (hash >> 29);
    }

    void insert(std::string_view word) { insert(word, hashOf(word)); }
    // `hash` is hashOf(word).
    void insert(std::string_view word, std::uint64_t hash)
    {
        if (m_slots.empty())
            m_slots.resize(1024);
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (slot.length == 0)
                break;
            if (slot.hash == hash && slot.length == word.size()
                && std::string_view(m_bytes).substr(slot.offset, slot.length) == word)
                return;
        }
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        mask = m_slots.size() - 1;
        std::size_t at = std::size_t(hash) & mask;
        while (m_slots[at].length != 0)
            at = (at + 1) & mask;
        m_slots[at] = {hash, m_bytes.size(), word.size()};
        m_bytes.append(word);
        ++m_count;
    }

    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        for (const Slot &slot : m_slots)
            if (slot.length != 0)
                visit(std::string_view(m_bytes).substr(slot.offset, slot.length));
    }

    void clear()
    {
        m_slots.clear();
        m_bytes.clear();
        m_count = 0;
    }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        std::size_t offset = 0;
        std::size_t length = 0; // 0: empty (no word is empty)
    };

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.length == 0)
                continue;
            std::size_t at = std::size_t(slot.hash) & mask;
            while (m_slots[at].length != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::string m_bytes;
    std::size_t m_count = 0;
};

// Folds plain ASCII text into `out` (A-Z lower-cased, and with `lineBreaksAsBlanks` each line
// break a blank); false when some byte is beyond ASCII (`out` is then of no use).
bool foldAscii(const char *text, std::size_t size, char *out, bool lineBreaksAsBlanks = false)
{
    unsigned char seen = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        seen |= c;
        out[i] = char(c + (unsigned(c - 'A') < 26u ? 'a' - 'A' : 0));
    }
    if (lineBreaksAsBlanks)
        for (std::size_t i = 0; i < size; ++i)
            if (out[i] == '\n')
                out[i] = ' ';
    return seen < 0x80;
}

// The words of folded ASCII text, as `forEachWord` finds them.
void noteAsciiWords(WordSet &words, const char *text, std::size_t size)
{
    // 1 letter, 2 digit, 0 anything else.
    static constexpr auto kinds = [] {
        std::array<unsigned char, 256> table{};
        for (int c = 'a'; c <= 'z'; ++c)
            table[std::size_t(c)] = 1;
        for (int c = '0'; c <= '9'; ++c)
            table[std::size_t(c)] = 2;
        return table;
    }();
    std::size_t i = 0;
    while (i < size) {
        if (kinds[static_cast<unsigned char>(text[i])] == 0) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        unsigned char kind = 0;
        for (; i < size; ++i) {
            const unsigned char k = kinds[static_cast<unsigned char>(text[i])];
            if (k == 0)
                break;
            kind |= k;
        }
        const std::size_t length = i - start;
        if (kind == 1 && length >= std::size_t(kShortestWord) && length <= std::size_t(kLongestWord))
            words.insert(std::string_view(text + start, length));
    }
}

// Where `twiglore_search_fold` puts the words of what it folds, while an IndexWriter runs a bulk
// statement on this thread.
thread_local WordSet *t_foldedWords = nullptr;

// twiglore_search_fold(title, text): what a row puts into the search index, folded as search
// compares it (search_fold.h): the title (a line break in it as a blank), a line break, the text.
void searchFoldFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto *title = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const std::size_t titleSize = title ? std::size_t(sqlite3_value_bytes(values[0])) : 0;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[1]));
    const std::size_t textSize = text ? std::size_t(sqlite3_value_bytes(values[1])) : 0;
    // Plain ASCII (nearly every page): folded on the way into a buffer that SQLite takes over as
    // it is.
    const std::size_t size = titleSize + 1 + textSize;
    auto *folded = static_cast<char *>(sqlite3_malloc64(size + 1));
    if (!folded) {
        sqlite3_result_error_nomem(context);
        return;
    }
    try {
        folded[titleSize] = '\n';
        if (foldAscii(title, titleSize, folded, true) && foldAscii(text, textSize, folded + titleSize + 1)) {
            if (t_foldedWords)
                noteAsciiWords(*t_foldedWords, folded, size);
            folded[size] = 0;
            sqlite3_result_text64(context, folded, size, sqlite3_free, SQLITE_UTF8);
            return;
        }
    } catch (const std::bad_alloc &) {
        sqlite3_free(folded);
        sqlite3_result_error_nomem(context);
        return;
    }
    // Anything else as IndexWriter::add folds it.
    sqlite3_free(folded);
    try {
        QString body = foldForSearch(QString::fromUtf8(title, qsizetype(titleSize)));
        body.replace(QLatin1Char('\n'), QLatin1Char(' '));
        body += QLatin1Char('\n');
        body += foldForSearch(QString::fromUtf8(text, qsizetype(textSize)));
        if (t_foldedWords)
            forEachWord(QStringView(body), [](qsizetype, QStringView word) {
                const QByteArray utf8 = word.toUtf8();
                t_foldedWords->insert(std::string_view(utf8.constData(), std::size_t(utf8.size())));
            });
        const QByteArray utf8 = body.toUtf8();
        sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    }
}

// Folds rows into the search index, and their words into the index's word list (once each per
// batch: most words repeat from row to row).
class IndexWriter
{
public:
    explicit IndexWriter(SqliteConnection &db) : m_db(db) {}

    void add(qint64 id, QStringView title, QStringView text)
    {
        QString folded = foldForSearch(title);
        folded.replace(QLatin1Char('\n'), QLatin1Char(' '));
        folded += QLatin1Char('\n');
        folded += foldForSearch(text);
        const QByteArray utf8 = folded.toUtf8();
        write(kAddToIndex, id, std::string_view(utf8.constData(), std::size_t(utf8.size())));
        forEachWord(QStringView(folded), [this](qsizetype, QStringView word) {
            const QByteArray utf8 = word.toUtf8();
            m_words.insert(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        });
    }
    // `indexed` is the text the row's entries were made from (title, line break, page text).
    void remove(qint64 id, QStringView indexed)
    {
        const QByteArray utf8 = foldForSearch(indexed).toUtf8();
        write(kRemoveFromIndex, id, std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }

    // Indexes every row with an id in (from, to]; returns how many.
    qint64 addRows(qint64 from, qint64 to)
    {
        t_foldedWords = &m_words;
        struct Reset
        {
            ~Reset() { t_foldedWords = nullptr; }
        } reset;
        return m_db.execute(kIndexRange, {from, to});
    }

    void finish()
    {
        m_words.forEach([this](std::string_view word) {
            m_db.execute(kAddWord, {QString::fromUtf8(word.data(), qsizetype(word.size()))});
        });
        m_words.clear();
    }

private:
    void write(const QString &sql, qint64 id, std::string_view folded) { m_db.executePlain(sql, {id, folded}); }

    SqliteConnection &m_db;
    // Most words repeat from row to row: each is written once per batch.
    WordSet m_words;
};

// Folds the rows noted by the triggers into the index (the caller holds a transaction).
qint64 indexPending(SqliteConnection &db)
{
    struct Noted
    {
        qint64 id;
        QVariant indexed;
        bool exists;
        QString title;
        QString text;
    };
    std::vector<Noted> noted;
    db.forEachRow(kPendingRows, {}, [&noted](const SqliteConnection::RowView &row) {
        noted.push_back({row.value(0).toLongLong(), row.value(1), row.value(2).toLongLong() != 0,
                         row.value(3).toString(), row.value(4).toString()});
    });
    if (noted.empty())
        return 0;
    IndexWriter writer(db);
    for (const Noted &row : noted) {
        if (!row.indexed.isNull())
            writer.remove(row.id, row.indexed.toString());
        if (row.exists)
            writer.add(row.id, row.title, row.text);
    }
    writer.finish();
    db.execute(kForgetPending);
    return qint64(noted.size());
}

const QString kSelectAllIds = QStringLiteral("SELECT id FROM nodes");
const QString kBackfillSyncId = QStringLiteral("UPDATE nodes SET sync_id = ? WHERE id = ?");

} // namespace

DatabaseHelper::DatabaseHelper(QString filePath) : m_path(std::move(filePath)) {}

DatabaseHelper::DatabaseHelper(WorkerSetup setup)
    : m_path(setup.path), m_searchIndex(setup.searchIndex), m_worker(std::move(setup))
{
}

DatabaseHelper::WorkerSetup DatabaseHelper::workerSetup()
{
    SqliteConnection &db = connection();
    return WorkerSetup{m_path, m_searchIndex, db.scalar(QStringLiteral("PRAGMA query_only")).toLongLong(),
                       db.scalar(QStringLiteral("PRAGMA max_page_count")).toLongLong()};
}

DatabaseHelper::~DatabaseHelper()
{
    // Whoever still waits for the workers learns that the helper is gone (the program is ending):
    // `m_workers` resumes them as it goes.
    m_alive.reset();
    close();
}

QString DatabaseHelper::dataDirectory()
{
    if (!configuredDirectory().isEmpty())
        return configuredDirectory();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void DatabaseHelper::setDataDirectory(const QString &directory)
{
    configuredDirectory() = directory;
}

DatabaseHelper &DatabaseHelper::instance()
{
    static DatabaseHelper helper(QDir(dataDirectory()).filePath(QString::fromLatin1(kFileName)));
    static const bool closesOnQuit = [] {
        // The app and the CLI both end through their event loop; closing there (rather than in
        // the static destructor, after Qt has gone) makes sure the log is folded in.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { helper.close(); });
        return true;
    }();
    Q_UNUSED(closesOnQuit);
    return helper;
}

QCoro::Task<SqliteConnection *> DatabaseHelper::database()
{
    // A worker holds the write lock for its whole transaction (an import may take many seconds):
    // an edit made meanwhile would stop this thread on the busy timeout and could then fail with
    // "database is locked". It waits here instead, without stopping the event loop, and lands once
    // the worker has committed.
    co_await workersDone();
    co_return &connection();
}

QCoro::Task<SqliteConnection *> DatabaseHelper::readDatabase()
{
    co_return &connection();
}

QCoro::Task<> DatabaseHelper::workersDone()
{
    return m_workers.done();
}

SqliteConnection &DatabaseHelper::connection()
{
    if (!m_db) {
        if (m_worker)
            openWorker();
        else
            open();
    }
    return *m_db;
}

void DatabaseHelper::close()
{
    if (!m_db)
        return;
    // A worker's connection leaves the log to the primary, which folds it in when it closes.
    if (m_worker || !m_db->writeRefusal().isEmpty()) {
        m_db.reset();
        return;
    }
    try {
        // Another connection reading at this moment may keep part of the log; that is harmless,
        // the log is only not emptied this time.
        m_db->query(kCheckpoint);
    } catch (const std::exception &e) {
        qCWarning(lcStore) << "cannot fold the write-ahead log into the database:" << e.what();
    }
    m_db.reset();
}

QString DatabaseHelper::writeRefusal()
{
    return connection().writeRefusal();
}

std::unique_ptr<SqliteConnection> DatabaseHelper::openReadOnly() const
{
    if (!QFileInfo(m_path).isFile())
        throw DatabaseError(QCoreApplication::translate("Database", "No database in the read-only data folder: %1").arg(QDir::toNativeSeparators(m_path)));
    auto db = std::make_unique<SqliteConnection>(m_path, SqliteConnection::OpenMode::ReadOnly);
    try {
        db->scalar(QStringLiteral("PRAGMA user_version"));
        return db;
    } catch (const DatabaseError &e) {
        // A file in write-ahead-log mode needs its shared-memory file beside it, which a read-only
        // folder may not have and cannot get; nobody writes there, so SQLite may skip the locking.
        qCInfo(lcStore) << "reading" << m_path << "without locks:" << e.what();
    }
    db = std::make_unique<SqliteConnection>(m_path, SqliteConnection::OpenMode::Immutable);
    return db;
}

void DatabaseHelper::open()
{
    std::unique_ptr<SqliteConnection> db;
    QString refusal;
    const QString directory = QFileInfo(m_path).absolutePath();
    // SQLite writes its log and lock files beside the database, so a folder that cannot be
    // written makes the store read-only even where the file itself could be.
    if (QFileInfo(directory).isDir() && !QFileInfo(directory).isWritable())
        refusal = QCoreApplication::translate("Database", kReadOnlyFolderMessage).arg(QDir::toNativeSeparators(directory));
    if (refusal.isEmpty()) {
        if (!makePrivateFolder(directory))
            throw DatabaseError(QCoreApplication::translate("Database", "Cannot create the folder %1").arg(directory));
        // SQLite gives its log and shared-memory files the database file's permissions.
        makePrivateFile(m_path);
        db = std::make_unique<SqliteConnection>(m_path);
        // SQLite opens a file without write access for reading only, and says so.
        if (db->isReadOnly())
            refusal = QCoreApplication::translate("Database", "The database file is read-only. (%1)").arg(QDir::toNativeSeparators(m_path));
    } else {
        db = openReadOnly();
    }
    // Any failure below destroys `db`, which closes the connection; the next call starts over.
    onConfigure(*db, refusal.isEmpty());
    const int version = db->scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > kSchemaVersion) {
        // A newer program's file: its migrations are not ours to run again, or undo. It is read
        // as it is and never written, so the newer program finds it as it left it.
        qCInfo(lcStore) << "database at" << m_path << "is at version" << version << "above ours; reading only";
        if (refusal.isEmpty()) {
            refusal = QCoreApplication::translate("Database", kNewerSchemaMessage);
            db->exec(QStringLiteral("PRAGMA query_only = 1"));
        }
    } else if (version != kSchemaVersion) {
        if (!refusal.isEmpty())
            throw DatabaseError(refusal); // cannot be created or migrated
        Transaction tx(*db, Transaction::Mode::Exclusive);
        if (version == 0)
            onCreate(*db);
        else
            onUpgrade(*db, version, kSchemaVersion);
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        tx.commit();
        qCInfo(lcStore) << "database at" << m_path << "moved from version" << version << "to" << kSchemaVersion;
    }
    db->setWriteRefusal(refusal);
    if (!refusal.isEmpty()) {
        // Search reads every row; nothing is built or kept up in a file that is only read.
        m_searchIndex = false;
        m_db = std::move(db);
        return;
    }
    try {
        db->exec(kCreateWaitingParents);
        db->exec(kCreateSyncIdIndex);
        db->exec(kCreateOpenTasksIndex);
    } catch (const DatabaseError &e) {
        // A read-only file: reading works, and sync reports its failure to write when it tries.
        qCWarning(lcStore) << "cannot add sync bookkeeping:" << e.what();
    }
    m_searchIndex = false;
    try {
        if (searchIndexWanted()) {
            prepareSearchIndex(*db);
            m_searchIndex = true;
        } else {
            // An index that its triggers no longer keep current would hide hits the day it is
            // turned on again, so a file opened without it loses it.
            db->exec(kDropSearchIndex);
        }
    } catch (const DatabaseError &e) {
        // Search falls back to reading every row; nothing else depends on the index.
        qCWarning(lcStore) << "cannot create the search index:" << e.what();
    }
    m_db = std::move(db);
}

void DatabaseHelper::openWorker()
{
    auto db = std::make_unique<SqliteConnection>(m_path);
    onConfigure(*db);
    const auto takeOver = [&db](const QString &pragma, qint64 value) {
        const QString read = QStringLiteral("PRAGMA ") + pragma;
        if (db->scalar(read).toLongLong() != value)
            db->exec(QStringLiteral("PRAGMA %1 = %2").arg(pragma).arg(value));
    };
    takeOver(QStringLiteral("max_page_count"), m_worker->maxPageCount);
    takeOver(QStringLiteral("query_only"), m_worker->queryOnly);
    m_db = std::move(db);
}

bool DatabaseHelper::searchIndexWanted()
{
    // TWIGLORE_SEARCH_INDEX=0 leaves it out (to measure what it costs, or should it ever misbehave).
    return qEnvironmentVariable("TWIGLORE_SEARCH_INDEX") != QLatin1String("0");
}

void DatabaseHelper::setProgressListener(ProgressListener listener)
{
    m_progress = std::move(listener);
}

void DatabaseHelper::prepareSearchIndex(SqliteConnection &db)
{
    const bool current = db.scalar(kSearchIndexSql).toString() == kCreateSearchIndex
        && db.scalar(kSearchStateExists).toInt() > 0;
    Transaction tx(db, Transaction::Mode::Exclusive);
    if (!current) {
        // A file from before the index, or with an index of another shape: an empty index whose
        // mark says that every row is still to be indexed. `catchUpSearchIndex` fills it.
        db.exec(kDropSearchIndex);
        db.exec(kCreateSearchIndex);
        db.exec(kCreateSearchState);
        if (db.scalar(kMaxNodeId).toLongLong() == 0)
            db.execute(kSetIndexedUpTo, {kIndexComplete}); // nothing to index yet
    }
    db.exec(kCreateSearchTriggers);
    db.exec(kCreateTitleIndex);
    tx.commit();
}

bool DatabaseHelper::searchIndexCurrent()
{
    SqliteConnection &db = connection();
    return m_searchIndex && db.scalar(kIndexedUpTo).toLongLong() == kIndexComplete;
}

void DatabaseHelper::deferSearchIndex()
{
    if (!m_searchIndex)
        return;
    SqliteConnection &db = connection();
    db.execute(kDeferSearchIndex);
    db.exec(kDropSearchInsertTrigger);
}

void DatabaseHelper::indexDeferredRows(const ProgressListener &listener)
{
    if (!m_searchIndex || !m_worker)
        return;
    SqliteConnection &db = connection();
    const qint64 from = db.scalar(kIndexedUpTo).toLongLong();
    if (from == kIndexComplete)
        return;
    // One pass in one transaction: FTS5 keeps the new entries in memory until it commits (or the
    // hash below fills), so the index gets a few large segments instead of one per step, with less
    // merging and no commit per step; it costs less than the catch-up's steps, off the window's
    // thread.
    ProgressCounter progress(listener, LongWork::SearchIndex, db.scalar(kCountFromMark).toLongLong());
    try {
        // A savepoint: should the index fail, the bulk work still commits, and leaves its rows
        // to the catch-up as before.
        Transaction step(db);
        db.exec(kSetIndexHashSize);
        IndexWriter writer(db);
        progress.advance(writer.addRows(from, kIndexComplete));
        writer.finish();
        indexPending(db);
        db.execute(kSetIndexedUpTo, {kIndexComplete});
        db.exec(kCreateSearchTriggers);
        step.commit();
    } catch (const DatabaseError &e) {
        qCWarning(lcStore) << "cannot index the new rows for search now, leaving them to the catch-up:" << e.what();
    }
    progress.finish();
}

void DatabaseHelper::resumeSearchIndex()
{
    if (!m_searchIndex)
        return;
    SqliteConnection &db = connection();
    db.exec(kCreateSearchTriggers);
    // Nothing left over when the bulk writer indexed its rows itself (`indexDeferredRows`).
    if (db.scalar(kIndexedUpTo).toLongLong() == kIndexComplete)
        return;
    if (m_worker)
        m_catchUpWanted = true;
    else
        scheduleSearchIndexCatchUp();
}

qint64 DatabaseHelper::indexPendingRows()
{
    if (!m_searchIndex || m_worker || m_workers.running() > 0)
        return 0;
    SqliteConnection &db = connection();
    if (db.inTransaction())
        return 0;
    try {
        if (!db.scalar(kAnyPending).toBool())
            return 0;
        Transaction tx(db);
        const qint64 done = indexPending(db);
        tx.commit();
        return done;
    } catch (const DatabaseError &e) {
        // A file this program may only read, or one another program holds: search reads the
        // noted rows as they are meanwhile.
        qCDebug(lcStore) << "cannot fold the noted rows into the search index now:" << e.what();
        return 0;
    }
}

void DatabaseHelper::emptySearchIndex()
{
    if (m_searchIndex)
        connection().exec(kEmptySearchIndex);
}

void DatabaseHelper::scheduleSearchIndexCatchUp(std::chrono::milliseconds delay)
{
    std::weak_ptr<void> alive = m_alive;
    QTimer::singleShot(delay, [this, alive] {
        if (alive.expired())
            return;
        detachTask([](DatabaseHelper *helper) -> QCoro::Task<> { co_await helper->catchUpSearchIndex(); }(this),
                   lcStore, "cannot bring the search index up to date:");
    });
}

QCoro::Task<bool> DatabaseHelper::catchUpSearchIndex(ProgressListener listener)
{
    // A helper that goes away while a step waits for the event loop ends the catch-up there.
    const std::weak_ptr<void> alive = m_alive;
    co_await database();
    if (!m_searchIndex || m_catchingUp)
        co_return false;
    const ProgressListener &told = listener ? listener : m_progress;
    m_catchingUp = true;
    bool worked = false;
    try {
        SqliteConnection *const opened = m_db.get();
        SqliteConnection &db = *opened;
        worked = indexPendingRows() > 0;
        qint64 from = db.scalar(kIndexedUpTo).toLongLong();
        if (from != kIndexComplete) {
            worked = true;
            ProgressCounter progress(told, LongWork::SearchIndex, db.scalar(kCountFrom, {from}).toLongLong());
            qint64 batch = kFirstIndexBatch;
            QElapsedTimer step;
            while (true) {
                // A worker holds the store for its whole transaction; waiting for it here would
                // stop this thread (the window's) for as long.
                try {
                    co_await workersDone();
                } catch (const CancelledError &) {
                    co_return false; // the helper went away: nothing of it may be touched
                }
                if (m_db.get() != opened)
                    break;
                // Each step is a transaction of its own that reads the mark afresh: edits and
                // bulk writes made between steps are taken as they come.
                step.start();
                Transaction tx(db);
                // Bulk work that ended without `resumeSearchIndex` must not leave edits unindexed.
                db.exec(kCreateSearchTriggers);
                from = db.scalar(kIndexedUpTo).toLongLong();
                if (from == kIndexComplete)
                    break;
                const qint64 maxId = db.scalar(kMaxNodeId).toLongLong();
                const qint64 to = std::min(from + batch, std::max(from, maxId));
                IndexWriter writer(db);
                progress.advance(writer.addRows(from, to));
                writer.finish();
                const bool done = to >= maxId;
                db.execute(kSetIndexedUpTo, {done ? kIndexComplete : to});
                tx.commit();
                if (done)
                    break;
                const qint64 took = std::max<qint64>(step.elapsed(), 1);
                // At most doubled: one quick step (a cached page, a short row) says little.
                batch = std::clamp(std::min(batch * 2, batch * kIndexStepTime / took), kSmallestIndexBatch,
                                   kLargestIndexBatch);
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (alive.expired())
                    co_return false;
                if (m_db.get() != opened)
                    break; // closed meanwhile; the next open goes on from the mark
            }
            progress.finish();
            qCInfo(lcStore) << "search index caught up over" << progress.done() << "nodes";
            if (m_db.get() == opened && m_workers.running() == 0)
                indexPendingRows();
        }
    } catch (...) {
        m_catchingUp = false;
        throw;
    }
    m_catchingUp = false;
    co_return worked;
}

void DatabaseHelper::onConfigure(SqliteConnection &db, bool writable)
{
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!writable)
        return; // the file's journal is left as it is
    // WAL with synchronous=FULL: a write that has returned survives both a crash of the app and a
    // power loss, and readers never block the writer.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // The search index's entries are built faster on this connection (same entries; see there).
    if (!installSearchTokenizer(db.handle()))
        qCWarning(lcStore) << "the faster search tokenizer is not available; using SQLite's own";
    // Direct use only: no trigger, view or index may come to depend on it.
    if (sqlite3_create_function_v2(db.handle(), "twiglore_search_fold", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                   &searchFoldFunction, nullptr, nullptr, nullptr)
        != SQLITE_OK)
        qCWarning(lcStore) << "cannot register the search folding; rows written in bulk wait for search";
}

void DatabaseHelper::onCreate(SqliteConnection &db)
{
    db.exec(kCreateNodes);
    db.exec(kCreateParentIndex);
    db.exec(kCreateParentSortIndex);
    db.exec(kCreateSettings);
    db.exec(kCreateSyncBases);
    createDeviceTables(db);
}

void DatabaseHelper::createDeviceTables(SqliteConnection &db)
{
    db.exec(kCreateTrash);
    db.exec(kCreateTrashTimeIndex);
    db.exec(kCreateTrashSeqIndex);
    db.exec(kCreatePageHistory);
    db.exec(kCreatePageHistoryIndex);
}

void DatabaseHelper::onUpgrade(SqliteConnection &db, int oldVersion, int newVersion)
{
    Q_UNUSED(newVersion);
    if (oldVersion < 2)
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN is_code INTEGER NOT NULL DEFAULT 0"));
    if (oldVersion < 3) {
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN is_task INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN completed INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN due_date TEXT"));
    }
    if (oldVersion < 4) {
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_id TEXT"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_revision INTEGER"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_deleted INTEGER NOT NULL DEFAULT 0"));
        db.exec(QStringLiteral("ALTER TABLE nodes ADD COLUMN sync_dirty INTEGER NOT NULL DEFAULT 1"));
        // Every existing row gets its own identity for sync.
        const QList<Row> rows = db.query(kSelectAllIds);
        for (const Row &row : rows)
            db.execute(kBackfillSyncId, {newUuidV4(), row.value(QStringLiteral("id"))});
    }
    if (oldVersion < 5) {
        db.exec(kCreateSyncBases);
        // A clean row is the version the server holds at its revision. A dirty one changed since
        // an unknown version: only its revision is known, and a merge treats its base as unknown.
        db.exec(kSeedSyncBases);
    }
    if (oldVersion < 6) {
        createDeviceTables(db);
        db.exec(kAdoptDeletedTops);
    }
    if (oldVersion < 7) {
        db.exec(kAddRepeatRule);
        // Bases made by a version 5 or 6 file lack the rule (it was not synced then).
        if (db.scalar(kSyncBasesHaveRepeatRule).toInt() == 0)
            db.exec(kAddBaseRepeatRule);
    }
    if (oldVersion < 8) {
        // The search index now marks the trigrams of titles, which an index made before does not
        // hold: it is built afresh (`prepareSearchIndex`), and search reads every row meanwhile.
        db.exec(kDropSearchIndex);
    }
}

} // namespace twiglore

#include "search_tokenizer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <sqlite3.h>

// Where the time of indexing goes: SQLite's trigram tokenizer decodes and case-folds every
// character through its Unicode tables, and FTS5 then looks every trigram up in its table of
// pending entries, also the many that repeat within one page. For ASCII text both are cheap to do
// here: lower-casing A–Z is all the folding ASCII has, and a bitmap over the 2^21 ASCII trigrams
// says whether this document has given one already. Trigrams with a blank in them (nearly half of
// a page's distinct ones: each pair of neighbouring words makes its own) are left out, as search
// narrows by the trigrams inside words only. Everything else keeps going to SQLite's own
// tokenizer, whose entries are a superset of these.
//
// Each trigram of the title (a document's text up to its first line break) is handed over a second
// time behind a marker byte: search asks for those to learn which rows hold a query in their
// titles (the rows it must show first) without reading every row.

namespace twiglore {

namespace {

constexpr const char *kName = "trigram";
constexpr char kTitleMarker = kSearchTitleMarker;
using TokenCallback = int (*)(void *, int, const char *, int, int, int);

// SQLite's own "trigram", found on the connection before ours replaces it; freed with the connection.
struct Builtin
{
    fts5_tokenizer api;
    void *userData;
};

// One tokenizer made by a CREATE VIRTUAL TABLE's tokenize= option.
struct Instance
{
    const Builtin *builtin = nullptr;
    Fts5Tokenizer *inner = nullptr;
    // Made without arguments: case folded, like the fast path.
    bool plainDefault = false;
    // One bit per ASCII trigram (three 7-bit characters) handed over for the current document, and
    // which bits those are, to clear them afterwards. Made at the first document.
    std::vector<std::uint64_t> seen;
    std::vector<std::uint32_t> marked;
};

bool isPlainAscii(const char *text, int length)
{
    for (int at = 0; at < length; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == 0 || byte > 0x7f)
            return false;
    }
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// A token whose bytes, after the marker, are a trigram of the title (the text before the first line
// break): the same trigram again, so that search can ask which rows have it in their titles.
std::string_view titleToken(char *buffer, const char *trigram, int length)
{
    buffer[0] = kTitleMarker;
    std::memcpy(buffer + 1, trigram, std::size_t(length));
    return {buffer, std::size_t(length) + 1};
}

// Hands `trigram` over unless this document has given it already (`key` is its bit).
int once(Instance &self, std::uint32_t key, void *context, const char *trigram, int length, int at, TokenCallback token)
{
    std::uint64_t &word = self.seen[key >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (key & 63);
    if (word & bit)
        return SQLITE_OK;
    word |= bit;
    self.marked.push_back(key);
    return token(context, 0, trigram, length, at, at + 3);
}

int tokenizeAscii(Instance &self, void *context, const char *text, int length, TokenCallback token)
{
    // One bit per trigram, then one per title token (bit 2^21 + the trigram's).
    if (self.seen.empty())
        self.seen.assign((std::size_t(1) << 22) / 64, 0);
    const char *const lineBreak = static_cast<const char *>(std::memchr(text, '\n', std::size_t(length)));
    const int titleEnd = lineBreak ? int(lineBreak - text) : length;
    int rc = SQLITE_OK;
    // Run by run of characters without a blank: search never asks for a trigram with a blank
    // (search_tokenizer.h), so those are left out. `key` holds the last three characters, folded.
    int at = 0;
    while (at < length && rc == SQLITE_OK) {
        if (isBlank(text[at])) {
            ++at;
            continue;
        }
        std::uint32_t key = 0;
        int inRun = 0;
        for (; at < length && !isBlank(text[at]) && rc == SQLITE_OK; ++at) {
            key = (key << 7 | std::uint32_t(static_cast<unsigned char>(folded(text[at])))) & 0x1fffff;
            if (++inRun < 3)
                continue;
            const int start = at - 2;
            const char trigram[3] = {char(key >> 14), char(key >> 7 & 0x7f), char(key & 0x7f)};
            rc = once(self, key, context, trigram, 3, start, token);
            if (rc == SQLITE_OK && at < titleEnd) {
                char buffer[4];
                const std::string_view marked = titleToken(buffer, trigram, 3);
                rc = once(self, key | (std::uint32_t(1) << 21), context, marked.data(), int(marked.size()), start, token);
            }
        }
    }
    for (const std::uint32_t key : self.marked)
        self.seen[key >> 6] &= ~(std::uint64_t(1) << (key & 63));
    self.marked.clear();
    return rc;
}

// SQLite's own tokenizer for any other document: each of its tokens that lies in the title is
// handed over a second time as a title token.
struct TitleTokens
{
    void *context;
    TokenCallback token;
    int titleEnd;
};

int withTitleTokens(void *context, int flags, const char *text, int length, int start, int end)
{
    auto *outer = static_cast<TitleTokens *>(context);
    const int rc = outer->token(outer->context, flags, text, length, start, end);
    if (rc != SQLITE_OK || end > outer->titleEnd)
        return rc;
    // A trigram is at most three characters of four bytes.
    char buffer[16];
    if (length > int(sizeof buffer) - 1)
        return SQLITE_OK;
    const std::string_view marked = titleToken(buffer, text, length);
    return outer->token(outer->context, flags, marked.data(), int(marked.size()), start, end);
}

// A query's title token: the marker, then a trigram that SQLite's own tokenizer folds as it
// folded the document's.
int tokenizeTitleQuery(Instance &self, void *context, int flags, const char *text, int length, TokenCallback token)
{
    struct Folded
    {
        void *context;
        TokenCallback token;
    } folded{context, token};
    const auto marked = [](void *inner, int tokenFlags, const char *trigram, int trigramLength, int start, int end) {
        auto *self = static_cast<Folded *>(inner);
        char buffer[16];
        if (trigramLength > int(sizeof buffer) - 1)
            return SQLITE_OK;
        const std::string_view title = titleToken(buffer, trigram, trigramLength);
        return self->token(self->context, tokenFlags, title.data(), int(title.size()), start + 1, end + 1);
    };
    return self.builtin->api.xTokenize(self.inner, &folded, flags, text + 1, length - 1, marked);
}

int create(void *userData, const char **arguments, int count, Fts5Tokenizer **out)
{
    const auto *builtin = static_cast<const Builtin *>(userData);
    auto *self = new (std::nothrow) Instance;
    if (!self)
        return SQLITE_NOMEM;
    self->builtin = builtin;
    self->plainDefault = count == 0;
    const int rc = builtin->api.xCreate(builtin->userData, arguments, count, &self->inner);
    if (rc != SQLITE_OK) {
        delete self;
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer *>(self);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer *tokenizer)
{
    auto *self = reinterpret_cast<Instance *>(tokenizer);
    self->builtin->api.xDelete(self->inner);
    delete self;
}

int tokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text, int length, TokenCallback token)
{
    auto *self = reinterpret_cast<Instance *>(tokenizer);
    // Documents only (writing and removing a row's entries): a query's trigrams keep their order
    // and repeats, whatever FTS5 makes of them.
    if (self->plainDefault && flags == FTS5_TOKENIZE_DOCUMENT) {
        if (isPlainAscii(text, length)) {
            try {
                return tokenizeAscii(*self, context, text, length, token);
            } catch (const std::bad_alloc &) {
                return SQLITE_NOMEM;
            }
        }
        const void *lineBreak = std::memchr(text, '\n', std::size_t(length));
        TitleTokens outer{context, token, lineBreak ? int(static_cast<const char *>(lineBreak) - text) : length};
        return self->builtin->api.xTokenize(self->inner, &outer, flags, text, length, &withTitleTokens);
    }
    if (self->plainDefault && (flags & FTS5_TOKENIZE_QUERY) && length > 1 && text[0] == kTitleMarker)
        return tokenizeTitleQuery(*self, context, flags, text, length, token);
    return self->builtin->api.xTokenize(self->inner, context, flags, text, length, token);
}

void freeBuiltin(void *userData)
{
    delete static_cast<Builtin *>(userData);
}

fts5_api *fts5Of(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
        return nullptr; // a library without FTS5
    sqlite3_bind_pointer(stmt, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api && api->iVersion >= 2 ? api : nullptr;
}

} // namespace

bool hasSearchTokenizer(sqlite3 *db)
{
    fts5_api *api = fts5Of(db);
    void *userData = nullptr;
    fts5_tokenizer found{};
    return api && api->xFindTokenizer(api, kName, &userData, &found) == SQLITE_OK && found.xTokenize == &tokenize;
}

bool installSearchTokenizer(sqlite3 *db)
{
    fts5_api *api = fts5Of(db);
    if (!api)
        return false;
    auto *builtin = new (std::nothrow) Builtin{};
    if (!builtin)
        return false;
    if (api->xFindTokenizer(api, kName, &builtin->userData, &builtin->api) != SQLITE_OK) {
        delete builtin; // a library from before the trigram tokenizer
        return false;
    }
    if (builtin->api.xTokenize == &tokenize) {
        delete builtin; // in place already
        return true;
    }
    // FTS5 looks tokenizers up newest first, so this one answers to "trigram" from now on.
    fts5_tokenizer ours{&create, &destroy, &tokenize};
    return api->xCreateTokenizer(api, kName, builtin, &ours, &freeBuiltin) == SQLITE_OK;
}

} // namespace twiglore

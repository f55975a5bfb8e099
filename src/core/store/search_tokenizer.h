#pragma once

struct sqlite3;

namespace twiglore {

/// Replaces FTS5's "trigram" tokenizer on this connection with a faster one that gives the search
/// index the same entries: for a document of plain ASCII text (no byte 0, none above 0x7f) it
/// lower-cases A–Z and hands each distinct trigram over once; any other text, every query and any
/// "trigram" made with arguments go to SQLite's own tokenizer unchanged.
///
/// Handing a repeated trigram over once is only right for an index that keeps no positions
/// (detail=none), which is what the search index is; an FTS5 table with positions must not use
/// "trigram" on a connection that has this. Files stay what SQLite's own tokenizer makes of them:
/// the sqlite3 shell or any other program can read and write the same index.
///
/// Does nothing when the SQLite library has no FTS5 or no trigram tokenizer, and nothing the second
/// time. Returns whether "trigram" on `db` is this one afterwards.
bool installSearchTokenizer(sqlite3 *db);

/// Whether "trigram" on `db` is the one `installSearchTokenizer` puts in place.
bool hasSearchTokenizer(sqlite3 *db);

} // namespace twiglore

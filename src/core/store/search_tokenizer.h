#pragma once

struct sqlite3;

namespace twiglore {

/// The byte before a title token: a document's trigrams that lie in its first line (the title) are
/// also handed over as this byte followed by the trigram, and a query term of this byte followed by
/// a trigram asks for those.
constexpr char kSearchTitleMarker = '\x01';

/// Replaces FTS5's "trigram" tokenizer on this connection with a faster one for the search index:
/// for a document of plain ASCII text (no byte 0, none above 0x7f) it lower-cases A–Z and hands
/// each distinct trigram over once, leaving out those with a blank (space, tab, line break, vertical
/// tab, form feed) in them; any other document goes to SQLite's own tokenizer. Every trigram of a
/// document's first line (up to its first line break: the title) is handed over a second time as a
/// title token (kSearchTitleMarker, then the trigram). A query term that starts with the marker asks
/// for title tokens: the rest is folded by SQLite's own tokenizer and each of its trigrams comes
/// back behind the marker. Every other query and any "trigram" made with arguments go to SQLite's
/// own tokenizer unchanged.
///
/// Handing a repeated trigram over once is only right for an index that keeps no positions
/// (detail=none), and leaving out blanks only for one whose queries never ask for a blank
/// (search's never do): that is what the search index is, and an FTS5 table of another kind must
/// not use "trigram" on a connection that has this. Only this program writes the search index (the
/// triggers of any other program only note changed rows), so every entry it holds came through
/// here, and removing a row's entries takes away exactly what adding them wrote.
///
/// Does nothing when the SQLite library has no FTS5 or no trigram tokenizer, and nothing the second
/// time. Returns whether "trigram" on `db` is this one afterwards.
bool installSearchTokenizer(sqlite3 *db);

/// Whether "trigram" on `db` is the one `installSearchTokenizer` puts in place.
bool hasSearchTokenizer(sqlite3 *db);

} // namespace twiglore

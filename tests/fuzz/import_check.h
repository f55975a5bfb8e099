#pragma once

// One hostile input through the import (or the paste parser), and what must hold afterwards.
// Shared by the libFuzzer targets (fuzz_import.cpp, fuzz_paste.cpp) and the corpus replay in the
// normal tests (test_import_corpus.cpp).

#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "store/database_helper.h"
#include "store/sqlite.h"
#include "transfer/data_io.h"
#include "transfer/opml_reader.h"
#include "transfer/pasted_outline.h"
#include "transfer/transfer_format.h"
#include "transfer/tree_document.h"

namespace twiglore::fuzz {

/// What became of one input.
enum class Outcome {
    Imported,
    Refused
};

/// Reports a broken promise on stderr and ends the process, which both libFuzzer and the test
/// runner see (as a crash with the input that caused it).
[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline qint64 liveNodes(SqliteConnection &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE sync_deleted = 0")).toLongLong();
}

/// What the store holds must also go out as OPML and Markdown, and the OPML must read back with
/// every node: an import that succeeds may not leave a tree that cannot be exported again.
inline QCoro::Task<> checkExportsAgain(DatabaseHelper *helper)
{
    DataIO io(helper);
    const QByteArray json = co_await io.exportJsonUtf8();
    int outlines = 0;
    walkTreeDocument(readOpml(convertExport(json, TransferFormat::Opml)), [&outlines](const DocumentNode &, int, bool) {
        ++outlines;
    });
    if (outlines != liveNodes(helper->connection()))
        broken("the OPML export of an imported tree does not read back with every node");
    convertExport(json, TransferFormat::Markdown);
}

/// Imports `input`, read in `format`, into `helper`'s store (merge, or replace when its first byte
/// is odd, so both paths are tried) and checks the promises of the import: it ends in success or in
/// one of the program's own errors with a message, and a refused input leaves the store exactly as
/// it was. An imported tree must export again (`checkExportsAgain`).
inline QCoro::Task<Outcome> importOnce(DatabaseHelper *helper, QByteArray input,
                                       TransferFormat format = TransferFormat::Tree)
{
    SqliteConnection &db = helper->connection();
    const QString countAll = QStringLiteral("SELECT COUNT(*) || ':' || COALESCE(SUM(id), 0) FROM nodes");
    const QString before = db.scalar(countAll).toString();
    const bool replace = !input.isEmpty() && (input.at(0) & 1);
    DataIO io(helper);
    bool refused = false;
    try {
        co_await importInFormat(io, std::move(input), format, std::nullopt, replace);
    } catch (const Error &e) {
        if (e.message().trimmed().isEmpty())
            broken("the import was refused without a message");
        refused = true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import failed with a foreign exception: %s\n", e.what());
        broken("the import's error is not one of the program's own");
    }
    if (db.inTransaction())
        broken("the import left a transaction open");
    if (refused && db.scalar(countAll).toString() != before)
        broken("a refused import changed the store");
    if (!refused)
        co_await checkExportsAgain(helper);
    co_return refused ? Outcome::Refused : Outcome::Imported;
}

/// Reads `input` as pasted text and checks the parser's promises: one line per non-blank line of
/// the text, the first at depth 0, no line more than one level below the one before, titles
/// trimmed. Then an OPML title of each line must read back as that title.
inline void pasteOnce(const QByteArray &input)
{
    const QString text = QString::fromUtf8(input);
    const std::vector<PastedLine> lines = parsePastedOutline(text);
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype nonBlank = 0;
    for (const QString &line : normalized.split(QLatin1Char('\n')))
        nonBlank += line.trimmed().isEmpty() ? 0 : 1;
    if (qsizetype(lines.size()) != nonBlank)
        broken("the pasted outline has not one node per non-blank line");
    int previous = -1;
    for (const PastedLine &line : lines) {
        if (line.depth < 0 || line.depth > previous + 1)
            broken("a pasted line is more than one level below the line before");
        if (line.title != line.title.trimmed())
            broken("a pasted title is not trimmed");
        if (opmlTextToTitle(titleToOpmlText(line.title)) != line.title)
            broken("a title does not read back from its OPML text");
        previous = line.depth;
    }
    if (opmlTextToTitle(titleToOpmlText(text)) != text)
        broken("a text does not read back from its OPML text");
}

} // namespace twiglore::fuzz

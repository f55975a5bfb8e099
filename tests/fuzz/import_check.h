#pragma once

// One hostile input through the import, and what must hold afterwards. Shared by the libFuzzer
// target (fuzz_import.cpp) and the corpus replay in the normal tests (test_import_corpus.cpp).

#include <cstdlib>
#include <cstdio>

#include <QByteArray>
#include <QCoroTask>

#include "model/errors.h"
#include "store/database_helper.h"
#include "store/sqlite.h"
#include "transfer/data_io.h"

namespace twiglore::fuzz {

/// What became of one input.
enum class Outcome { Imported, Refused };

/// Imports `input` into `helper`'s store (merge, or replace when its first byte is odd, so both
/// paths are tried) and checks the promises of the import: it ends in success or in one of the
/// program's own errors, and a refused input leaves the store exactly as it was. A broken promise
/// is reported on stderr and ends the process, which both libFuzzer and the test runner see.
inline QCoro::Task<Outcome> importOnce(DatabaseHelper *helper, QByteArray input)
{
    SqliteConnection &db = helper->connection();
    const qint64 before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
    const bool replace = !input.isEmpty() && (input.at(0) & 1);
    DataIO io(helper);
    bool refused = false;
    try {
        co_await io.importJsonUtf8(input, std::nullopt, replace);
    } catch (const Error &) {
        refused = true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import failed with a foreign exception: %s\n", e.what());
        std::abort();
    }
    const qint64 after = db.scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
    if (refused && after != before) {
        std::fprintf(stderr, "a refused import changed the store: %lld rows before, %lld after\n",
                     static_cast<long long>(before), static_cast<long long>(after));
        std::abort();
    }
    if (db.inTransaction()) {
        std::fprintf(stderr, "the import left a transaction open\n");
        std::abort();
    }
    co_return refused ? Outcome::Refused : Outcome::Imported;
}

} // namespace twiglore::fuzz

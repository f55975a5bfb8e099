// Export of a whole store against the machine's limit: the time to read every row's exported
// columns back with SQLite alone (the least any export can take), then the `.tree` document, OPML
// and Markdown written straight from the rows, the last two also as converted from the `.tree`
// document (median of RUNS each), and `getAllNodes`. Goals at a million nodes: `.tree` < 1.5 s,
// OPML and Markdown < 2 s, `getAllNodes` within 1.3x the read limit; at other sizes they scale.
//
//   bench_export [NODES [RUNS]]   (default 100,000 and then 1,000,000 nodes of 100-character pages,
//                                  3 runs)

#include <cstdio>
#include <vector>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_figures.h"
#include "disk_store.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "transfer/exported_tree.h"
#include "transfer/transfer_format.h"

using namespace twiglore;

namespace {

/// Every live row's exported columns, stepped through and touched, in the export's order.
qint64 readLimit(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, parent_id, title, content, is_expanded, is_code, is_task, completed, due_date, "
                       "created_at, updated_at FROM nodes WHERE sync_deleted = 0 ORDER BY parent_id, sort_order, id",
                       -1, &stmt, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 11; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                bytes += sqlite3_column_bytes(stmt, c) + (sqlite3_column_text(stmt, c)[0] != 0);
            else
                bytes += sqlite3_column_int64(stmt, c) & 1;
        }
    }
    sqlite3_finalize(stmt);
    return bytes;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

/// Seeds a store of `count` nodes and prints every figure of the export at that size.
void measure(int count, int runs)
{
    test::DiskStore store;
    test::await(store.repo().countRows());
    QElapsedTimer seeding;
    seeding.start();
    {
        const QString page = QString(92, QLatin1Char('w')) + QStringLiteral(" \"a\" <b>");
        Transaction tx(store.db());
        // Roots of 99 children each; every seventh a task, every third expanded.
        std::optional<qint64> root;
        int sibling = 0;
        for (int i = 0; i < count; ++i) {
            const bool isRoot = i % 100 == 0;
            test::GeneratedNode node{.parent = isRoot ? std::nullopt : root,
                                     .title = QStringLiteral("Node %1 & *more*").arg(i),
                                     .content = page,
                                     .sortOrder = isRoot ? i / 100 : sibling++,
                                     .expanded = i % 3 == 0,
                                     .task = i % 7 == 0,
                                     .dueDate = i % 14 == 0 ? QVariant(QStringLiteral("2026-04-01T22:00:00.000Z")) : QVariant()};
            const qint64 id = store.add(node);
            if (isRoot) {
                root = id;
                sibling = 0;
            }
        }
        tx.commit();
    }
    store.settle();
    printf("\n== %d nodes (seeded in %lld ms)\n", count, seeding.elapsed());
    test::printMachineLoad();

    DataIO io(&store.helper());
    std::vector<double> limit, tree, opml, markdown, opmlConverted, markdownConverted, all, rowsRead;
    std::vector<double> written[3];
    std::vector<double> toFile[3];
    QTemporaryDir files;
    qint64 sizes[3] = {};
    for (int run = 0; run < runs; ++run) {
        limit.push_back(timed([&] { readLimit(store.db().handle()); }));
        tree.push_back(timed([&] { sizes[0] = test::await(io.exportJsonUtf8()).size(); }));
        opml.push_back(timed([&] { sizes[1] = test::await(io.exportUtf8(TransferFormat::Opml)).size(); }));
        markdown.push_back(timed([&] { sizes[2] = test::await(io.exportUtf8(TransferFormat::Markdown)).size(); }));
        opmlConverted.push_back(
            timed([&] { (void)convertExport(test::await(io.exportJsonUtf8()), TransferFormat::Opml).size(); }));
        markdownConverted.push_back(
            timed([&] { (void)convertExport(test::await(io.exportJsonUtf8()), TransferFormat::Markdown).size(); }));
        all.push_back(timed([&] { (void)test::await(store.repo().getAllNodes()).size(); }));
        // Into a file as it is made, as the command line exports (the file's page cache included).
        for (const TransferFormat format : {TransferFormat::Tree, TransferFormat::Opml, TransferFormat::Markdown}) {
            const QString path = files.filePath(QStringLiteral("out.") + formatExtension(format));
            toFile[int(format)].push_back(timed([&] { test::await(io.exportToFile(path, format)); }));
        }
        // Where an export's time goes: reading the rows, then writing each format from them.
        std::optional<ExportedTree> rows;
        rowsRead.push_back(timed([&] { rows.emplace(ExportedTree::read(store.db(), std::nullopt, {})); }));
        for (const TransferFormat format : {TransferFormat::Tree, TransferFormat::Opml, TransferFormat::Markdown})
            written[int(format)].push_back(timed([&] { (void)writeInFormat(*rows, format).size(); }));
    }
    // The goals hold at a million nodes; at other sizes they scale with the count.
    const double scale = double(count) / 1e6;
    const double read = test::median(limit);
    const auto line = [&](const char *name, const std::vector<double> &times, double goal, qint64 size) {
        const double ms = test::median(times);
        printf("%-34s %8.0f ms", name, ms);
        if (size > 0)
            printf(", %6.1f MB", double(size) / 1e6);
        else
            printf("          ");
        printf("  (goal < %.0f ms%s; %.1f x the read limit)%s\n", goal * scale, count == 1'000'000 ? "" : ", scaled",
               ms / read, ms < goal * scale ? "" : "  MISSED");
    };
    printf("%-34s %8.0f ms\n", "read limit (SQLite alone):", read);
    line(".tree export:", tree, 1500, sizes[0]);
    line("OPML export:", opml, 2000, sizes[1]);
    line("Markdown export:", markdown, 2000, sizes[2]);
    // A document converted, as a copied outline is; the export flow writes every format from the rows.
    printf("%-34s %8.0f ms  (a .tree document converted: no goal; %.1f x the read limit)\n",
           "OPML from the .tree document:", test::median(opmlConverted), test::median(opmlConverted) / read);
    printf("%-34s %8.0f ms  (a .tree document converted: no goal; %.1f x the read limit)\n",
           "Markdown from the .tree document:", test::median(markdownConverted), test::median(markdownConverted) / read);
    printf("%-34s %8.0f ms  (goal within 1.3 x the read limit: %.2f x)\n", "getAllNodes:", test::median(all),
           test::median(all) / read);
    printf("into a file: .tree %.0f ms, OPML %.0f ms, Markdown %.0f ms (goals as above)\n", test::median(toFile[0]),
           test::median(toFile[1]), test::median(toFile[2]));
    printf("where the time goes: reading the rows %.0f ms (%.1f x the read limit); writing them as .tree %.0f ms, "
           "OPML %.0f ms, Markdown %.0f ms\n",
           test::median(rowsRead), test::median(rowsRead) / read, test::median(written[0]), test::median(written[1]),
           test::median(written[2]));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    // Export reads no search index; a file without one seeds much faster.
    qputenv("TWIGLORE_SEARCH_INDEX", "0");
    if (argc > 1) {
        measure(QByteArray(argv[1]).toInt(), runs);
    } else {
        measure(100'000, runs);
        measure(1'000'000, runs);
    }
    return 0;
}

// Import of a generated 100,000-node document (mixed depths, 300-character pages) into a file with
// the search index, as the app has it, and its export. Goals: import < 4 s, export < 1.5 s, peak
// memory < 300 MB. Prints figures; asserts nothing. Then what the search index adds to that import:
// the same document into a file without it (up to 200,000 nodes: it imports twice more).
//
//   bench_data_io [NODES [PAGE [PAIRS]]]   (`bench_data_io 1000000 100` is the million-node
//                                   figure: goals import < 40 s, export < 15 s; PAIRS more imports
//                                   with and without the index for the median of its cost,
//                                   default 4)

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "bench_figures.h"
#include "disk_store.h"
#include "test_support.h"
#include "transfer/data_io.h"

using namespace twiglore;
using twiglore::test::peakMb;
using twiglore::test::resetPeak;
using twiglore::test::residentMb;

namespace {

/// CPU time of the process (user + system) in ms: the machine may be shared, and wall time then
/// says more about the neighbours than about this code.
qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void appendEscaped(QByteArray &out, const QByteArray &text)
{
    out += '"';
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

/// The document text, written directly (no JSON tree in memory): a forest whose depth varies
/// between 1 and 12, with fans from one to a few dozen children.
QByteArray generateDocument(int count, int pageLength)
{
    std::mt19937 random(20260307);
    std::vector<int> parent(count, -1);
    std::vector<int> depth(count, 0);
    for (int i = 0; i < count; ++i) {
        if (i == 0 || random() % 100 < 2)
            continue; // a root
        // A parent among the recent nodes keeps branches local; the depth cap keeps them bounded.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int candidate = i - 1 - int(random() % std::min(i, 40));
            if (depth[candidate] < 11) {
                parent[i] = candidate;
                depth[i] = depth[candidate] + 1;
                break;
            }
        }
    }
    std::vector<std::vector<int>> children(count);
    std::vector<int> roots;
    for (int i = 0; i < count; ++i)
        (parent[i] < 0 ? roots : children[parent[i]]).push_back(i);

    static const char *words[] = {"alpha", "branch", "leaf", "note", "task", "outline", "garden", "river",
                                  "stone", "cloud", "paper", "quick", "brown", "fox", "jumps", "over"};
    auto page = [&]() {
        QByteArray text;
        while (text.size() < pageLength) {
            text += words[random() % 16];
            text += (random() % 12 == 0) ? "\n" : " ";
        }
        text.truncate(pageLength);
        return text;
    };

    QByteArray out;
    out.reserve(qsizetype(count) * (400 + pageLength));
    out += "{\n  \"version\": 1,\n  \"exportedAt\": \"2026-03-07T14:05:09.123Z\",\n  \"tree\": [";
    // Depth first with an explicit stack of (node, next child index).
    std::vector<std::pair<int, size_t>> stack;
    auto open = [&](int node, bool first) {
        if (!first)
            out += ',';
        out += "\n{\"title\": ";
        appendEscaped(out, "Node " + QByteArray::number(node));
        out += ", \"content\": ";
        appendEscaped(out, page());
        const bool task = node % 7 == 0;
        out += ", \"isExpanded\": ";
        out += node % 3 == 0 ? "true" : "false";
        out += ", \"isCode\": false, \"isTask\": ";
        out += task ? "true" : "false";
        out += ", \"completed\": ";
        out += task && node % 2 == 0 ? "true" : "false";
        out += ", \"dueDate\": ";
        out += task ? "\"2026-04-01T22:00:00.000Z\"" : "null";
        out += ", \"createdAt\": \"2025-01-02T03:04:05.678Z\", \"updatedAt\": \"2025-06-07T08:09:10.111Z\", \"children\": [";
        stack.emplace_back(node, 0);
    };
    for (size_t r = 0; r < roots.size(); ++r) {
        open(roots[r], r == 0);
        while (!stack.empty()) {
            auto &[node, next] = stack.back();
            if (next < children[node].size()) {
                const int child = children[node][next];
                open(child, next++ == 0);
            } else {
                out += "]}";
                stack.pop_back();
            }
        }
    }
    out += "\n]\n}";
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int pageLength = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 300;
    // Pairs of imports, with the index and without, for the median of what the index adds.
    const int costRuns = argc > 3 ? std::max(0, QByteArray(argv[3]).toInt()) : 4;
    // The goals of the million-node run, and those of the 100,000-node one for anything smaller.
    const bool million = count >= 1'000'000;
    const QString importGoal = million ? QStringLiteral("40000") : QStringLiteral("4000");
    const QString exportGoal = million ? QStringLiteral("15000") : QStringLiteral("1500");
    const QString memoryGoal = million ? QString() : QStringLiteral(" (goal < 300 MB)");

    // The same document into a file without the search index: CPU and wall time.
    const auto importWithoutIndex = [&](QByteArray document) {
        qputenv("TWIGLORE_SEARCH_INDEX", "0");
        twiglore::test::DiskStore plain;
        test::await(plain.repo().countRows());
        qunsetenv("TWIGLORE_SEARCH_INDEX");
        DataIO plainIo(&plain.helper());
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = cpuMs();
        test::await(plainIo.importJsonUtf8(std::move(document)));
        return std::pair{cpuMs() - cpu, wall.elapsed()};
    };
    // The index's cost is measured up to 200,000 nodes: it imports again without the index. A
    // first import, not measured, lets neither measured one pay alone for growing the heap.
    const bool measureIndexCost = count <= 200'000;
    if (measureIndexCost)
        importWithoutIndex(generateDocument(count, pageLength));

    // The file as the app has it: with the search index, which the import fills before it commits.
    twiglore::test::DiskStore store;
    DataIO io(&store.helper());
    // Open (create) the database before measuring.
    test::await(store.repo().countRows());

    QElapsedTimer timer;
    timer.start();
    QByteArray document = generateDocument(count, pageLength);
    out << "generated " << count << " nodes (pages of " << pageLength << " characters), " << QString::number(document.size() / 1e6, 'f', 1) << " MB of text in "
        << timer.elapsed() << " ms; peak so far " << QString::number(peakMb(), 'f', 0) << " MB" << Qt::endl;

    resetPeak();
    const double importBase = residentMb();
    timer.restart();
    qint64 cpu = cpuMs();
    const int imported = test::await(io.importJsonUtf8(std::move(document)));
    const qint64 importMs = timer.elapsed();
    const qint64 importCpu = cpuMs() - cpu;
    const double importPeak = peakMb();
    // Should the import have left rows to the catch-up (on this thread, in steps), the event loop
    // runs it until it is done; it belongs to the import's cost.
    timer.restart();
    cpu = cpuMs();
    while (!store.helper().searchIndexCurrent()) {
        if (!test::await(store.helper().catchUpSearchIndex()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    const qint64 catchUpMs = timer.elapsed();
    const qint64 catchUpCpu = cpuMs() - cpu;
    out << "import: " << imported << " nodes in " << importMs << " ms wall, " << importCpu
        << " ms CPU (goal < " << importGoal << " ms); peak " << QString::number(importPeak, 'f', 0) << " MB" << memoryGoal << ", "
        << QString::number(importBase, 'f', 0) << " MB before" << Qt::endl;
    out << "search index catch-up after it: " << catchUpMs << " ms wall, " << catchUpCpu << " ms CPU" << Qt::endl;

    // Queued change events of the private repository go nowhere; let them drain outside the timings.
    QCoreApplication::processEvents();

    resetPeak();
    const double exportBase = residentMb();
    timer.restart();
    cpu = cpuMs();
    // The bytes that go to a file (save, share, the CLI).
    const QByteArray exported = test::await(io.exportJsonUtf8());
    const qint64 exportMs = timer.elapsed();
    const qint64 exportCpu = cpuMs() - cpu;
    const double exportPeak = peakMb();
    out << "export: " << QString::number(exported.size() / 1e6, 'f', 1) << " MB in " << exportMs << " ms wall, "
        << exportCpu << " ms CPU (goal < " << exportGoal << " ms); peak " << QString::number(exportPeak, 'f', 0)
        << " MB" << memoryGoal << ", " << QString::number(exportBase, 'f', 0) << " MB before" << Qt::endl;

    // For comparison: the same document as text (twice the bytes in memory).
    timer.restart();
    cpu = cpuMs();
    const qsizetype characters = test::await(io.exportJson()).size();
    out << "export as text: " << QString::number(characters / 1e6, 'f', 1) << " M characters in " << timer.elapsed()
        << " ms wall, " << cpuMs() - cpu << " ms CPU" << Qt::endl;

    // What the search index adds to an import: the same document into a file without it, CPU time
    // against the import above (with its catch-up, if any).
    if (!measureIndexCost) {
        out << "search index cost: skipped above 200,000 nodes (run with 100000 for it)" << Qt::endl;
    } else {
        const auto [plainCpu, plainMs] = importWithoutIndex(generateDocument(count, pageLength));
        const qint64 extra = importCpu + catchUpCpu - plainCpu;
        out << "import into a file without the search index: " << plainMs << " ms wall, " << plainCpu << " ms CPU"
            << Qt::endl;
        out << "the index adds " << QString::number(100.0 * double(extra) / double(plainCpu), 'f', 0)
            << " % CPU to an import, import and catch-up together (goal < 40 %)" << Qt::endl;
        // One pair says little on a shared machine: more pairs, each import with the index next
        // to one without, and the median of what the index adds.
        const auto importWithIndex = [&](QByteArray document) {
            twiglore::test::DiskStore indexed;
            test::await(indexed.repo().countRows());
            DataIO indexedIo(&indexed.helper());
            const qint64 cpu = cpuMs();
            test::await(indexedIo.importJsonUtf8(std::move(document)));
            while (!indexed.helper().searchIndexCurrent()) {
                if (!test::await(indexed.helper().catchUpSearchIndex()))
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
            }
            return cpuMs() - cpu;
        };
        std::vector<double> shares;
        std::vector<double> withCpu;
        std::vector<double> withoutCpu;
        for (int pair = 0; pair < costRuns; ++pair) {
            const qint64 with = importWithIndex(generateDocument(count, pageLength));
            const qint64 without = importWithoutIndex(generateDocument(count, pageLength)).first;
            withCpu.push_back(double(with));
            withoutCpu.push_back(double(without));
            shares.push_back(100.0 * double(with - without) / double(without));
        }
        if (!shares.empty())
            out << "over " << costRuns << " more pairs: import with the index median "
                << QString::number(twiglore::test::median(withCpu), 'f', 0) << " ms CPU, without "
                << QString::number(twiglore::test::median(withoutCpu), 'f', 0) << " ms CPU; the index adds median "
                << QString::number(twiglore::test::median(shares), 'f', 0) << " % (lowest "
                << QString::number(*std::min_element(shares.begin(), shares.end()), 'f', 0) << " %, highest "
                << QString::number(*std::max_element(shares.begin(), shares.end()), 'f', 0) << " %; goal < 40 %)"
                << Qt::endl;
    }

    test::printMachineLoad();
    return 0;
}

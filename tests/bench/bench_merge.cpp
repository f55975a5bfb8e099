// Page merge figures on this machine (printed, not asserted): a page of about 100 KB with edits
// on both sides (changed lines far apart, lines inserted, one sentence changed on each side of
// one line, and one line both sides changed alike and differently). Goal: under 20 ms per merge.
//
// Usage: bench_merge [page-kilobytes] [runs]

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>

#include "bench_figures.h"
#include "store/sync_merge.h"

using namespace twiglore;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int kilobytes = args.size() > 1 ? args.at(1).toInt() : 100;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 20;
    QTextStream out(stdout);

    QStringList base;
    qsizetype size = 0;
    for (int i = 0; size < qsizetype(kilobytes) * 1024; ++i) {
        const QString line = QStringLiteral("Line %1 of the page: some words about a topic. And a second sentence.").arg(i);
        base.append(line);
        size += line.size() + 1;
    }
    QStringList local = base;
    QStringList remote = base;
    const qsizetype n = base.size();
    for (int e = 0; e < 20; ++e) {
        local[(qsizetype(e) * 97) % n] = QStringLiteral("local edit %1").arg(e);
        remote[(e * 89 + 40) % n] = QStringLiteral("remote edit %1").arg(e);
    }
    local.insert(n / 3, QStringLiteral("a line added here"));
    remote.insert(n / 2, QStringLiteral("a line added there"));
    const qsizetype shared = n / 4 + 3;
    local[shared] = QString(base[shared]).replace(QStringLiteral("some words"), QStringLiteral("several words"));
    remote[shared] = QString(base[shared]).replace(QStringLiteral("second"), QStringLiteral("later"));
    local[n - 5] = QStringLiteral("mine");
    remote[n - 5] = QStringLiteral("theirs");
    const QString b = base.join(u'\n');
    const QString l = local.join(u'\n');
    const QString r = remote.join(u'\n');

    test::printMachineLoad();
    std::vector<double> times;
    merge::TextMerge merged;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        merged = merge::mergeText(b, l, r);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    out << "page " << b.size() / 1024 << " KB, " << n << " lines, merged " << merged.text.size() / 1024
        << " KB, kept both: " << (merged.keptBoth ? "yes" : "no") << "\n";
    out << "merge median " << QString::number(test::median(times), 'f', 2) << " ms, slowest "
        << QString::number(*std::max_element(times.begin(), times.end()), 'f', 2) << " ms (goal: under 20 ms)\n";

    // The worst case for the diff: the two sides rewrote every line differently.
    QStringList allMine;
    QStringList allTheirs;
    for (qsizetype i = 0; i < n; ++i) {
        allMine.append(QStringLiteral("mine %1").arg(i));
        allTheirs.append(QStringLiteral("theirs %1").arg(i));
    }
    QElapsedTimer timer;
    timer.start();
    const merge::TextMerge rewritten = merge::mergeText(b, allMine.join(u'\n'), allTheirs.join(u'\n'));
    out << "both sides rewrote every line: " << QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 2)
        << " ms, kept both: " << (rewritten.keptBoth ? "yes" : "no") << "\n";
    return 0;
}

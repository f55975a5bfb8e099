// A sync session against the local stand-in with faults injected: DEVICES devices on one
// account, OPS random local operations in all, sync runs that overlap, connections cut mid-push,
// mid-pull and under the live channel, programs restarted. Prints one line (devices, operations,
// faults injected, whether the trees converged); exits 1 when they did not. Run it through
// tools/cloud-dev/soak.
//
//   bench_sync_soak DEVICES OPS [SEED] [SECONDS]

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include "cloud_standin.h"
#include "sync_soak.h"

using namespace twiglore::test;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    SoakOptions options;
    bool ok = args.size() >= 2 && args.size() <= 4;
    if (ok) {
        bool a = false, b = false, c = true, d = true;
        options.devices = args[0].toInt(&a);
        options.operations = args[1].toInt(&b);
        if (args.size() > 2)
            options.seed = args[2].toUInt(&c);
        if (args.size() > 3)
            options.timeLimitSeconds = args[3].toInt(&d);
        ok = a && b && c && d && options.devices >= 1 && options.operations >= 0 && options.timeLimitSeconds > 0;
    }
    if (!ok) {
        err << "usage: bench_sync_soak DEVICES OPS [SEED] [SECONDS]" << Qt::endl;
        return 2;
    }
    // Sessions stay in memory; the faults' stack traces would drown the one line.
    qputenv("TWIGLORE_NO_KEYCHAIN", "1");
    QLoggingCategory::setFilterRules(QStringLiteral("twiglore.*.debug=false\ntwiglore.*.info=false\ntwiglore.*.warning=false"));

    CloudStandIn server;
    const QString failure = server.start();
    if (!failure.isEmpty()) {
        err << "the stand-in did not start: " << failure << Qt::endl;
        return 2;
    }
    const SoakReport report = runSyncSoak(server, options);
    out << report.line() << Qt::endl;
    return report.converged ? 0 : 1;
}

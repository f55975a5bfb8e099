// Sync end to end under faults, against the stand-in through TCP relays: three devices make
// random edits, moves and deletes while connections are cut mid-push, mid-pull and under the
// live channel and programs restart. Every session must end with identical trees and the newest
// version of every row. (tools/cloud-dev/soak runs the same session at any size.)

#include <QLoggingCategory>
#include <QTest>

#include "cloud_standin.h"
#include "sync_soak.h"

using namespace twiglore::test;

class TestSyncSoak : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudStandIn> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("twiglore.*.debug=false\ntwiglore.*.info=false"));
        startSharedStandIn(m_server);
    }

    void cleanupTestCase() { m_server.reset(); }

    void devicesConvergeUnderFaults_data()
    {
        QTest::addColumn<quint32>("seed");
        // Seeds that once ended apart (a folder deleted on one device and edited later on another).
        QTest::newRow("seed 4") << 4u;
        QTest::newRow("seed 5") << 5u;
        QTest::newRow("seed 7") << 7u;
        QTest::newRow("seed 19") << 19u;
    }

    void devicesConvergeUnderFaults()
    {
        QFETCH(quint32, seed);
        SoakOptions options;
        options.devices = 3;
        options.operations = 250;
        options.seed = seed;
        options.timeLimitSeconds = 400;
        const SoakReport report = runSyncSoak(*m_server, options);
        qInfo().noquote() << report.line();
        QCOMPARE(report.operations, options.operations);
        QVERIFY2(report.faults() > 0, qPrintable(report.line()));
        QVERIFY2(report.converged, qPrintable(report.line()));
    }
};

QTEST_GUILESS_MAIN(TestSyncSoak)
#include "test_sync_soak.moc"

// SupabaseSyncBackend: the row mapping on its own, and push, pull and the live channel against
// the local stand-in.

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <nlohmann/json.hpp>

#include "cloud_standin.h"
#include "model/errors.h"
#include "sync/supabase/supabase_client.h"
#include "sync/supabase_sync_backend.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::supabase;
using nlohmann::json;
using twiglore::test::await;
using twiglore::test::CloudStandIn;
using twiglore::test::uniqueEmail;

Q_DECLARE_METATYPE(json)

namespace {

// One password serves for every account, since the tests tell accounts apart by their generated
// addresses.
const QString kPassword = QStringLiteral("correct horse battery");

/// A backend over its own client, with the session in memory.
struct Backend
{
    // Declared before the backend, which keeps a plain pointer to the client: members are
    // destroyed in reverse order, so the backend goes first.
    std::unique_ptr<SupabaseClient> client;
    std::unique_ptr<SupabaseSyncBackend> backend;

    explicit Backend(const SupabaseConfig &config, std::optional<Session> stored = std::nullopt)
    {
        // The session has to be saved before the store is moved into the client, because the local
        // pointer is null from then on.
        auto store = std::make_unique<MemorySessionStore>();
        if (stored)
            await(store->save(stored->toStored()));
        client = std::make_unique<SupabaseClient>(config, std::move(store));
        // Picks up the saved session without a sign-in call, which is how a test can be signed in
        // against a port where nobody listens.
        if (stored)
            await(client->auth()->restoreSession());
        backend = std::make_unique<SupabaseSyncBackend>(client.get());
    }
    // Lets a Backend be used like the sync backend itself. Through the pointer that signedUp()
    // returns, the call is written (*device)->push(...), since a plain arrow on the pointer
    // reaches the struct's own members.
    SupabaseSyncBackend *operator->() const { return backend.get(); }
};

// Builds a signed-in state that no server has issued, so it serves only for what the client
// answers by itself. An unconfirmed user is one whose confirmation time is absent.
Session fakeSession(const QString &email, bool confirmed)
{
    AuthUser user{QStringLiteral("7d9f6a57-3bd4-4c39-9cf1-2a9b5f1e1c11"), email,
                  confirmed ? std::optional<QString>(QStringLiteral("2026-01-01T00:00:00Z")) : std::nullopt};
    // Counted in seconds, like the lifetime of 3600: the expiry lies an hour ahead, so the session
    // does not run out during a test.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Session{QStringLiteral("access"), QStringLiteral("refresh"), 3600, now + 3600, user};
}

SyncNodePayload payload(const QString &syncId, const QString &title, std::optional<QString> parent = std::nullopt)
{
    SyncNodePayload p;
    p.syncId = syncId;
    p.parentSyncId = std::move(parent);
    p.title = title;
    // Three fraction digits here and six in the next line: toBody() expects each time to leave
    // with the digits it came in with. Both texts are fixed and parse, which the unchecked
    // dereference relies on.
    p.createdAt = *DateTime::parse(QStringLiteral("2026-03-01T10:00:00.123Z"));
    p.updatedAt = *DateTime::parse(QStringLiteral("2026-03-02T11:30:00.456789Z"));
    return p;
}

// The ids run from bulk-0 upwards and are unique within one list but the same in each call, so two
// lists pushed from one account would overwrite each other.
QList<SyncNodePayload> bulk(int rows)
{
    QList<SyncNodePayload> many;
    for (int i = 0; i < rows; ++i)
        many << payload(QStringLiteral("bulk-%1").arg(i), QStringLiteral("Node %1").arg(i));
    return many;
}

/// Every sent row is stored exactly once and acknowledged with the revision it is stored at;
/// nothing else is acknowledged.
void verifyAcksMatchStored(const QList<SyncNodePayload> &sent, const SyncAcks &acks,
                           const QList<SyncNodePayload> &stored)
{
    // A failed check returns from this helper only. The calling test is marked as failed but runs
    // on with its next statement.
    QVERIFY(acks.superseded.isEmpty());
    QHash<QString, qint64> revisions;
    for (const SyncNodePayload &p : stored) {
        // Looked up before the insert, which would silently replace the first entry and hide a row
        // that a pull returned twice.
        QVERIFY2(!revisions.contains(p.syncId), qPrintable(p.syncId));
        QVERIFY(p.revision);
        revisions.insert(p.syncId, *p.revision);
    }
    QSet<QString> sentIds;
    for (const SyncNodePayload &p : sent) {
        sentIds.insert(p.syncId);
        // Presence is checked on both sides before the values are compared: a hash gives 0 for an
        // id it lacks, so comparing alone could hide a missing row.
        QVERIFY2(acks.contains(p.syncId), qPrintable(p.syncId + QStringLiteral(" not acknowledged")));
        QVERIFY2(revisions.contains(p.syncId), qPrintable(p.syncId + QStringLiteral(" not stored")));
        QCOMPARE(acks.value(p.syncId), revisions.value(p.syncId));
    }
    // The loop above went from sent to acknowledged and stored. These two go the other way, so
    // that the three sets of ids must be equal.
    for (auto it = acks.cbegin(); it != acks.cend(); ++it)
        QVERIFY2(sentIds.contains(it.key()), qPrintable(it.key() + QStringLiteral(" acknowledged, not sent")));
    for (auto it = revisions.cbegin(); it != revisions.cend(); ++it)
        QVERIFY2(sentIds.contains(it.key()), qPrintable(it.key() + QStringLiteral(" stored, not sent")));
}

// Runs the push to its end and gives the text of what it threw, or an empty string if it
// succeeded. The acknowledgements are dropped, so this suits only pushes that should fail.
QString failureOf(QCoro::Task<SyncAcks> &&task)
{
    try {
        await(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The servers outlive the single slots, so state on them carries over from one test to the next. A
// test that counts rows therefore needs an account of its own, which signedUp() provides.
class TestSupabaseBackend : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudStandIn> m_server;
    /// A project whose set-up predates bases (no base_revision column), started on first use.
    std::unique_ptr<CloudStandIn> m_olderServer;

    // Signs up with a new address on each call, so two calls in one test give two different users
    // and not two devices of one user.
    std::unique_ptr<Backend> signedUp()
    {
        auto backend = std::make_unique<Backend>(m_server->config());
        await(backend->backend->signUpWithPassword(uniqueEmail(), kPassword));
        return backend;
    }

private Q_SLOTS:
    void initTestCase()
    {
        startSharedStandIn(m_server);
    }

    void cleanupTestCase()
    {
        // The older server is null when its test did not run; resetting an empty pointer does
        // nothing.
        m_olderServer.reset();
        m_server.reset();
    }

    void fromRow_data()
    {
        // Each case gives a row, the payload member to look at and its expected value. An invalid
        // QVariant stands for a member that holds nothing, and the field name "error" for a row
        // that must be refused with the expected message.
        QTest::addColumn<json>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // A complete, well-formed row. The cases below change or remove one key of it, so a
        // failure points at that key alone.
        const json base = {{"user_id", "u"},
                           {"sync_id", "s-1"},
                           {"parent_sync_id", "p-1"},
                           {"title", "Title"},
                           {"content", "Body"},
                           {"sort_order", 4},
                           {"is_expanded", true},
                           {"is_code", false},
                           {"is_task", true},
                           {"completed", false},
                           {"due_date", "2026-05-01T22:00:00+00:00"},
                           {"created_at", "2026-01-02T03:04:05.37824+00:00"},
                           {"updated_at", "2026-01-02T03:04:06+00:00"},
                           {"deleted", false},
                           {"revision", 42}};
        // Works on a copy, so no case sees the change of another.
        auto with = [&base](const char *key, json value) {
            json row = base;
            row[key] = std::move(value);
            return row;
        };
        auto without = [&base](const char *key) {
            json row = base;
            row.erase(key);
            return row;
        };
        QTest::newRow("title") << base << "title" << QVariant(QStringLiteral("Title"));
        QTest::newRow("parent") << base << "parentSyncId" << QVariant(QStringLiteral("p-1"));
        // The server's five digits .37824 come back as .378240: a fraction finer than milliseconds
        // is written with six digits. The next case has no fraction and is written with three,
        // .000.
        QTest::newRow("trimmed fraction") << base << "createdAt" << QVariant(QStringLiteral("2026-01-02T03:04:05.378240Z"));
        QTest::newRow("no fraction") << base << "updatedAt" << QVariant(QStringLiteral("2026-01-02T03:04:06.000Z"));
        QTest::newRow("due date") << base << "dueDate" << QVariant(QStringLiteral("2026-05-01T22:00:00.000Z"));
        // Only the flags that are true are listed, in the order in which fromRow() collects them.
        // The base row has is_expanded and is_task set, hence "expanded task".
        QTest::newRow("flags") << base << "flags" << QVariant(QStringLiteral("expanded task"));
        QTest::newRow("revision") << base << "revision" << QVariant(qint64(42));
        // An empty text counts as none for content and for the parent, but an empty title is kept
        // as it is. Only a null or missing title gets the default.
        QTest::newRow("empty content is none") << with("content", "") << "content" << QVariant();
        QTest::newRow("null content") << with("content", nullptr) << "content" << QVariant();
        QTest::newRow("empty parent is none") << with("parent_sync_id", "") << "parentSyncId" << QVariant();
        QTest::newRow("null title") << with("title", nullptr) << "title" << QVariant(QStringLiteral("New Page"));
        QTest::newRow("missing title") << without("title") << "title" << QVariant(QStringLiteral("New Page"));
        QTest::newRow("empty title stays") << with("title", "") << "title" << QVariant(QStringLiteral(""));
        // Fractions are cut towards zero: 3.7 gives 3 and -2.9 gives -2, where rounding down would
        // give -3.
        QTest::newRow("fractional sort order") << with("sort_order", 3.7) << "sortOrder" << QVariant(qint64(3));
        QTest::newRow("negative fraction") << with("sort_order", -2.9) << "sortOrder" << QVariant(qint64(-2));
        // A number written as text is not converted. The sort order falls back to 0, and the
        // revision further down to none.
        QTest::newRow("text sort order") << with("sort_order", "5") << "sortOrder" << QVariant(qint64(0));
        QTest::newRow("missing sort order") << without("sort_order") << "sortOrder" << QVariant(qint64(0));
        // Null reads as false: is_expanded drops out of "expanded task" and "task" is left.
        QTest::newRow("null flags") << with("is_expanded", nullptr) << "flags" << QVariant(QStringLiteral("task"));
        QTest::newRow("missing revision") << without("revision") << "revision" << QVariant();
        QTest::newRow("text revision") << with("revision", "42") << "revision" << QVariant();
        // This is 2 to the 53rd plus 1, which a double cannot hold. A detour through floating
        // point would give 9007199254740992 and fail the comparison.
        QTest::newRow("big revision") << with("revision", std::int64_t(9007199254740993)) << "revision"
                                      << QVariant(qint64(9007199254740993));
        // A due date that cannot be read is dropped, while an unreadable creation or update time
        // is replaced by the current time, since those two members cannot be empty.
        QTest::newRow("unparsable due date") << with("due_date", "someday") << "dueDate" << QVariant();
        QTest::newRow("numeric due date") << with("due_date", 12) << "dueDate" << QVariant();
        // "now" is a marker and not a time; fromRow() turns it into a check against the clock.
        QTest::newRow("unparsable created_at") << with("created_at", "yesterday") << "createdAt" << QVariant(QStringLiteral("now"));
        QTest::newRow("null updated_at") << with("updated_at", nullptr) << "updatedAt" << QVariant(QStringLiteral("now"));
        QTest::newRow("deleted") << with("deleted", true) << "deleted" << QVariant(true);
        // Without a usable id the row is refused as a whole. Title and flags differ: null or
        // missing has a default there, but a value of the wrong type is an error.
        QTest::newRow("numeric sync_id") << with("sync_id", 7) << "error" << QVariant(QStringLiteral("A server row has no sync_id text."));
        QTest::newRow("missing sync_id") << without("sync_id") << "error" << QVariant(QStringLiteral("A server row has no sync_id text."));
        QTest::newRow("numeric title") << with("title", 1) << "error" << QVariant(QStringLiteral("A server row's title is not text."));
        QTest::newRow("text flag") << with("completed", "yes") << "error"
                                   << QVariant(QStringLiteral("A server row's completed is not true or false."));
        QTest::newRow("numeric deleted") << with("deleted", 1) << "error"
                                         << QVariant(QStringLiteral("A server row's deleted is not true or false."));
        QTest::newRow("not an object") << json::array() << "error" << QVariant(QStringLiteral("A server row is not an object."));
    }

    void fromRow()
    {
        QFETCH(json, row);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // Only FormatError is caught, so a row refused with another kind of exception fails the
        // case.
        if (field == QLatin1String("error")) {
            try {
                SupabaseSyncBackend::fromRow(row);
                QFAIL("the row was read");
            } catch (const FormatError &e) {
                QCOMPARE(e.message(), expected.toString());
            }
            return;
        }
        // Taken before the row is read, so that a time filled in during the call lies between this
        // one and the moment of the check.
        const DateTime before = DateTime::nowUtc();
        const SyncNodePayload p = SupabaseSyncBackend::fromRow(row);
        auto optionalText = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
        // For a case that expects "now", a time inside the window becomes that word. One outside
        // it stays a written time, so the failure message shows what came instead.
        auto instant = [&](const DateTime &d) {
            if (expected.toString() == QLatin1String("now"))
                return QVariant(d >= before && d <= DateTime::nowUtc() ? QStringLiteral("now") : d.toUtcIso());
            return QVariant(d.toUtcIso());
        };
        // Each field name used in the data needs a branch below; with none, this value stays
        // invalid and equals an expected "nothing".
        QVariant actual;
        if (field == QLatin1String("title"))
            actual = p.title;
        else if (field == QLatin1String("parentSyncId"))
            actual = optionalText(p.parentSyncId);
        else if (field == QLatin1String("content"))
            actual = optionalText(p.content);
        else if (field == QLatin1String("sortOrder"))
            actual = p.sortOrder;
        else if (field == QLatin1String("createdAt"))
            actual = instant(p.createdAt);
        else if (field == QLatin1String("updatedAt"))
            actual = instant(p.updatedAt);
        else if (field == QLatin1String("dueDate"))
            actual = p.dueDate ? QVariant(p.dueDate->toUtcIso()) : QVariant();
        else if (field == QLatin1String("revision"))
            actual = p.revision ? QVariant(*p.revision) : QVariant();
        else if (field == QLatin1String("deleted"))
            actual = p.deleted;
        else if (field == QLatin1String("flags")) {
            QStringList flags;
            if (p.isExpanded)
                flags << QStringLiteral("expanded");
            if (p.isCode)
                flags << QStringLiteral("code");
            if (p.isTask)
                flags << QStringLiteral("task");
            if (p.completed)
                flags << QStringLiteral("completed");
            actual = flags.join(QLatin1Char(' '));
        }
        QCOMPARE(actual, expected);
    }

    void toBody()
    {
        SyncNodePayload p = payload(QStringLiteral("s-1"), QStringLiteral("Title"), QStringLiteral("p-1"));
        p.content = QStringLiteral("Body");
        // Too large for a double to hold exactly, so the check below shows that the number stays
        // an integer on its way into the body.
        p.sortOrder = 9007199254740993;
        p.isTask = true;
        // Midnight in the zone of the machine that runs the test. Its UTC text varies with that
        // zone, so the check compares with toUtcIso() and not with a fixed string.
        p.dueDate = DateTime::localMidnight(QDate(2026, 5, 2));
        p.deleted = true;
        p.revision = 77;
        // Differs from the revision above so that sending the wrong one of the two would show.
        p.baseRevision = 70;
        const auto body = SupabaseSyncBackend::toBody(p, QStringLiteral("user-1"));
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The keys are compared in the order they are iterated, which is not alphabetical, so the
        // body must be of a JSON type that keeps insertion order. A new column has to be added
        // here at its place.
        QCOMPARE(keys, QStringList({"user_id", "sync_id", "parent_sync_id", "title", "content", "sort_order", "is_expanded", "is_code", "is_task", "completed", "due_date", "repeat_rule", "created_at", "updated_at", "deleted", "base_revision"}));
        // The revision is never sent; the base it was made from is.
        QCOMPARE(body["base_revision"].get<std::int64_t>(), std::int64_t(70));
        QVERIFY(body["repeat_rule"].is_null());
        QCOMPARE(body["user_id"].get<std::string>(), std::string("user-1"));
        QCOMPARE(body["sort_order"].get<std::int64_t>(), std::int64_t(9007199254740993));
        QCOMPARE(QString::fromStdString(body["due_date"].get<std::string>()), p.dueDate->toUtcIso());
        QCOMPARE(body["created_at"].get<std::string>(), std::string("2026-03-01T10:00:00.123Z"));
        QCOMPARE(body["updated_at"].get<std::string>(), std::string("2026-03-02T11:30:00.456789Z"));
        QCOMPARE(body["deleted"].get<bool>(), true);

        // Members without a value are sent as null and not left out. The operator[] on a constant
        // object also requires the key to be there.
        const auto bare = SupabaseSyncBackend::toBody(payload(QStringLiteral("s-2"), QStringLiteral("T")), QStringLiteral("u"));
        QVERIFY(bare["parent_sync_id"].is_null());
        QVERIFY(bare["content"].is_null());
        QVERIFY(bare["due_date"].is_null());
        QVERIFY(bare["base_revision"].is_null());
    }

    void accountReaders_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("email");
        QTest::newRow("signed out") << false << false << QString();
        QTest::newRow("confirmed") << true << true << QStringLiteral("a@example.com");
        QTest::newRow("unconfirmed") << true << false << QStringLiteral("b@example.com");
        // A user may be signed in without an address. The check folds a missing address into an
        // empty one, so this case and the signed-out one expect the same text and differ in the
        // user id.
        QTest::newRow("no address") << true << true << QString();
    }

    void accountReaders()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, confirmed);
        QFETCH(QString, email);
        Backend backend(m_server->config(), signedIn ? std::optional(fakeSession(email, confirmed)) : std::nullopt);
        QCOMPARE(backend->isAuthenticated(), signedIn);
        QCOMPARE(backend->currentUserId().has_value(), signedIn);
        QCOMPARE(backend->currentUserEmail().value_or(QString()), email);
        // Being confirmed takes both a session and a confirmation time; signed out, it is false.
        QCOMPARE(backend->isEmailConfirmed(), signedIn && confirmed);
    }

    void pushNeedsSignInAndSkipsEmptyLists()
    {
        // Nobody listens on this port: any request would fail with a transport error.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port has to be read while the probe still listens, since a closed server reports 0.
        const auto config = SupabaseConfig::make(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()),
                                                 QStringLiteral("key"));
        probe.close();

        Backend signedOut(config);
        QCOMPARE(failureOf(signedOut->push({payload(QStringLiteral("s"), QStringLiteral("t"))})),
                 QStringLiteral("SupabaseSyncBackend.push requires authentication"));
        // The sign-in check comes before the one for an empty list, so even a push of nothing is
        // refused when signed out.
        QCOMPARE(failureOf(signedOut->push({})), QStringLiteral("SupabaseSyncBackend.push requires authentication"));

        Backend signedIn(config, fakeSession(QStringLiteral("a@example.com"), true));
        QVERIFY(await(signedIn->push({})).isEmpty());
        // The counterpart to the empty push: one row does go out and fails on the closed port,
        // which shows that the push above got by without a request.
        QVERIFY(failureOf(signedIn->push({payload(QStringLiteral("s"), QStringLiteral("t"))}))
                    .startsWith(QStringLiteral("Could not reach the sync server")));
    }

    void pushThenPullRoundTrip()
    {
        auto device = signedUp();
        SyncNodePayload root = payload(QStringLiteral("root-1"), QStringLiteral("Root"));
        root.content = QStringLiteral("Root page");
        root.isExpanded = true;
        SyncNodePayload child = payload(QStringLiteral("child-1"), QStringLiteral("Task"), QStringLiteral("root-1"));
        child.isTask = true;
        child.sortOrder = 3;
        // Converted to UTC before it is sent, because the pulled payload is compared with this one
        // as a whole.
        child.dueDate = DateTime::localMidnight(QDate(2026, 7, 1)).toUtc();
        SyncNodePayload gone = payload(QStringLiteral("gone-1"), QStringLiteral("Deleted"), QStringLiteral("root-1"));
        gone.deleted = true;

        const SyncAcks acks = await((*device)->push({root, child, gone}));
        QCOMPARE(acks.size(), 3);
        // Revisions rise in the order of the pushed list. The loop below depends on it, as it
        // matches pulled and pushed rows by position.
        QVERIFY(acks.value(QStringLiteral("root-1")) < acks.value(QStringLiteral("child-1")));
        QVERIFY(acks.value(QStringLiteral("child-1")) < acks.value(QStringLiteral("gone-1")));

        const SyncPullResult all = await((*device)->pull(0));
        QCOMPARE(all.nodes.size(), 3);
        QCOMPARE(all.maxRevision, acks.value(QStringLiteral("gone-1")));
        const QList<SyncNodePayload> pushed{root, child, gone};
        for (int i = 0; i < 3; ++i) {
            SyncNodePayload received = all.nodes[i];
            const SyncNodePayload &sent = pushed[i];
            QCOMPARE(received.revision, std::optional<qint64>(acks.value(sent.syncId)));
            // The payloads as pushed carry no revision, so the received one is checked first and
            // then cleared before the whole payloads are compared.
            received.revision.reset();
            QVERIFY2(received == sent, qPrintable(sent.syncId));
        }

        // Above the watermark: nothing, and the watermark stays.
        const SyncPullResult none = await((*device)->pull(all.maxRevision));
        QVERIFY(none.nodes.isEmpty());
        QCOMPARE(none.maxRevision, all.maxRevision);

        // A changed row is stored over the old one with a higher revision.
        child.title = QStringLiteral("Task, renamed");
        const SyncAcks again = await((*device)->push({child}));
        // The rename left updatedAt as it was, so a push with an equal time must still be stored
        // and get a new revision.
        QVERIFY(again.value(QStringLiteral("child-1")) > all.maxRevision);
        const SyncPullResult changed = await((*device)->pull(all.maxRevision));
        QCOMPARE(changed.nodes.size(), 1);
        QCOMPARE(changed.nodes[0].title, QStringLiteral("Task, renamed"));
    }

    void largePushAndPullSpanSeveralRequests()
    {
        auto device = signedUp();
        // More batches than go out at once, the last one short.
        const int rows = SupabaseSyncBackend::kBatchRows * (SupabaseSyncBackend::kRequestsInFlight + 1) + 500;
        const QList<SyncNodePayload> many = bulk(rows);
        const SyncAcks acks = await((*device)->push(many));
        // The server answers at most 1,000 rows at a time; the pull keeps asking above the last.
        const SyncPullResult all = await((*device)->pull(0));
        // Starting from 0 also requires the first revision to be positive. The strict comparison
        // catches a row that is repeated where one answer ends and the next begins.
        qint64 previous = 0;
        for (const SyncNodePayload &p : all.nodes) {
            QVERIFY(*p.revision > previous);
            previous = *p.revision;
        }
        QCOMPARE(all.maxRevision, previous);
        verifyAcksMatchStored(many, acks, all.nodes);
    }

    void pushToServerWithoutBaseColumn_data()
    {
        // The sizes follow the backend's constants, so the cases keep their meaning when those
        // change. The first fits in one request; the second leaves no batch waiting when the
        // refusals arrive; the third has two full batches and one of 17 rows still to send.
        QTest::addColumn<int>("rows");
        const int batch = SupabaseSyncBackend::kBatchRows;
        const int inFlight = SupabaseSyncBackend::kRequestsInFlight;
        QTest::newRow("one batch") << 3;
        QTest::newRow("all batches in flight at once") << batch * inFlight;
        QTest::newRow("more batches than in flight, last one short") << batch * (inFlight + 2) + 17;
    }

    // A server set up before bases existed refuses every request that names the column. Every
    // request under way at that moment is refused; each of those batches goes again without
    // the member, and every row is acknowledged once, with the revision it is stored at.
    void pushToServerWithoutBaseColumn()
    {
        QFETCH(int, rows);
        // The set-up runs once for all the data rows: the column can be dropped only one time.
        if (!m_olderServer) {
            m_olderServer = std::make_unique<CloudStandIn>();
            // Both start() and sql() return the error text, so an empty string means success.
            const QString started = m_olderServer->start();
            QVERIFY2(started.isEmpty(), qPrintable(started));
            // The column and the trigger of the set-up before bases: the newer edit wins.
            const QString setUp = m_olderServer->sql(QStringLiteral(R"(
alter table public.nodes drop column base_revision;
create or replace function public.nodes_before_write()
returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
    if auth.uid() is not null then
        new.user_id := auth.uid();
    end if;
    if tg_op = 'UPDATE' and new.updated_at < old.updated_at then
        return old;
    end if;
    perform pg_advisory_xact_lock(1953984367, hashtext(new.user_id::text));
    new.revision := nextval('public.nodes_revision_seq');
    return new;
end
$$;)"));
            // In the trigger just installed, an update with an older time returns the old row,
            // which keeps its revision; an equal time passes. The advisory lock is held until the
            // transaction ends and is taken before nextval, so the revisions of one user rise in
            // the order in which the transactions commit.
            QVERIFY2(setUp.isEmpty(), qPrintable(setUp));
        }
        // A new backend and a new account for each data row: the first push comes from a backend
        // that has not pushed before, and the pull from 0 finds this run's rows only.
        Backend device(m_olderServer->config());
        await(device->signUpWithPassword(uniqueEmail(), kPassword));

        QList<SyncNodePayload> many = bulk(rows);
        // Some rows name a base, as edits of acknowledged rows do; the member goes all the same.
        for (qsizetype i = 0; i < many.size(); i += 7)
            many[i].baseRevision = 1;
        // The refusal has to be dealt with inside the push: an exception that reached this line
        // would fail the test.
        const SyncAcks acks = await(device->push(many));
        const SyncPullResult stored = await(device->pull(0));
        verifyAcksMatchStored(many, acks, stored.nodes);

        // Later pushes go without bases straight away and are stored over the earlier rows.
        QList<SyncNodePayload> edits{many.first(), many.last()};
        for (SyncNodePayload &edit : edits) {
            edit.title += QStringLiteral(" (edited)");
            // The base is the revision just acknowledged, as in a real edit. The time is left
            // unchanged, which the trigger accepts because it turns away only older ones.
            edit.baseRevision = acks.value(edit.syncId);
        }
        const SyncAcks again = await(device->push(edits));
        // Asks above the highest revision of the first pull, so the two edited rows come back only
        // if they were stored again with new revisions.
        const SyncPullResult changed = await(device->pull(stored.maxRevision));
        verifyAcksMatchStored(edits, again, changed.nodes);
        for (const SyncNodePayload &p : changed.nodes)
            QVERIFY2(p.title.endsWith(QStringLiteral(" (edited)")), qPrintable(p.title));
    }

    void subscribeOpensOneChannelForManyListeners()
    {
        auto device = signedUp();
        auto other = signedUp();
        QList<SyncNodePayload> first, second, foreign;
        // Attached before the first subscription, so that no join can be missed.
        QSignalSpy joined((*device)->client()->realtime(), &RealtimeClient::joined);
        // The context and the subscriptions are declared after the lists that the callbacks write
        // to, and so are destroyed before them.
        QObject context;
        SyncSubscription a = (*device)->subscribe(&context, [&](const SyncNodePayload &p) { first << p; }, {});
        SyncSubscription b = (*device)->subscribe(&context, [&](const SyncNodePayload &p) { second << p; }, {});
        SyncSubscription c = (*other)->subscribe(&context, [&](const SyncNodePayload &p) { foreign << p; }, {});
        // The channel counts as open as soon as subscribe() returns, while the server's answer to
        // the join is waited for below.
        QVERIFY((*device)->isChannelOpen());
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 10000);
        // The other user must be listening before anything is pushed; otherwise an empty list at
        // the end would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT((*other)->client()->realtime()->isJoined(QStringLiteral("public:nodes")), 10000);

        SyncNodePayload gone = payload(QStringLiteral("live-1"), QStringLiteral("Live"));
        gone.deleted = true;
        const SyncAcks acks = await((*device)->push({gone}));
        QTRY_COMPARE_WITH_TIMEOUT(first.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(second.size(), 1, 10000);
        QCOMPARE(first[0].syncId, QStringLiteral("live-1"));
        QCOMPARE(first[0].deleted, true);
        // The live row carries the revision that the push acknowledged, so a listener can set the
        // two against each other.
        QCOMPARE(first[0].revision, std::optional<qint64>(acks.value(QStringLiteral("live-1"))));

        // A cancelled view hears nothing more; the other one does; another user never does.
        b.cancel();
        await((*device)->push({payload(QStringLiteral("live-2"), QStringLiteral("Second"))}));
        // The arrival at the first listener shows that the event came through. The short wait
        // after it gives a wrong delivery to the cancelled or the foreign listener time to turn
        // up.
        QTRY_COMPARE_WITH_TIMEOUT(first.size(), 2, 10000);
        QTest::qWait(300);
        QCOMPARE(second.size(), 1);
        // Still one join: cancelling one of two listeners neither closed the channel nor opened it
        // again.
        QCOMPARE(joined.count(), 1);
        QVERIFY(foreign.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestSupabaseBackend)
#include "test_supabase_backend.moc"

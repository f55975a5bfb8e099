// NodeRepository reads and user writes against a real SQLite file: positions among live siblings,
// timestamps, dirty flags, the recursive soft delete, the subtree map for undo, and the queued
// local-change announcements.

#include <functional>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::settleAndCount;
using twiglore::test::TempStore;

namespace {

const QRegularExpression kCanonical(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));

// A node without an id becomes -1 instead of being skipped, so the list keeps its length and a
// comparison fails at the right place. The pointers themselves must not be null.
QList<qint64> idsOf(const QList<NodePtr> &nodes)
{
    QList<qint64> ids;
    for (const NodePtr &node : nodes)
        ids.append(node->id.value_or(-1));
    return ids;
}

// An empty text gives an empty list, because empty parts are skipped; the data rows rely on that
// for "no siblings" and "none deleted". "0,1,2" gives 0, 1 and 2. A part that is no number would
// silently become 0, since the conversion result is not checked.
QList<qint64> parseList(const QString &text)
{
    QList<qint64> values;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values.append(part.trimmed().toLongLong());
    return values;
}

// Writes straight to the table and past the repository, so the statement itself sets no dirty flag
// or timestamp and queues no announcement. Tests use it to build states the repository's own
// methods would not produce, such as one flagged ancestor above live children. The column name is
// pasted in because SQL cannot bind an identifier; the value and the id are bound.
void setColumn(TempStore &store, qint64 id, const QString &column, const QVariant &value)
{
    // Column names come from this file only.
    store.db().execute(QStringLiteral("UPDATE nodes SET %1 = ? WHERE id = ?").arg(column), {value, id});
}

// There is no WHERE clause, so soft-deleted rows are changed too. Tests call it after the set-up
// to put the rows on a known baseline, for example sync_dirty = 0 and updated_at = 'old', so that
// a row touched later stands out. Calling it after the operation under test would wipe the
// evidence.
void setAll(TempStore &store, const QString &assignments)
{
    store.db().execute(QStringLiteral("UPDATE nodes SET ") + assignments);
}

// The whole table, for "nothing was written" checks.
QList<Row> allRows(TempStore &store)
{
    // The fixed order by id makes two snapshots comparable with one QCOMPARE, and SELECT * lets a
    // change in a single column show up. Soft-deleted rows are part of the result, unlike in the
    // repository's reads.
    return store.db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"));
}

// True when the text has the stored form and its moment lies between the two readings. Both bounds
// are inclusive, because a fast write can fall into the same millisecond as the reading before or
// after it.
bool isNowCanonical(const QString &text, qint64 beforeUsecs, qint64 afterUsecs)
{
    if (!kCanonical.match(text).hasMatch())
        return false;
    // The shape alone does not prove a real date, so a text that fails to parse gives false here
    // instead of being dereferenced.
    const auto parsed = DateTime::parse(text);
    return parsed && parsed->usecsSinceEpoch() >= beforeUsecs && parsed->usecsSinceEpoch() <= afterUsecs;
}

// Takes a millisecond clock and scales it to the unit of usecsSinceEpoch, so 1234 ms becomes
// 1234000. The last three digits are therefore zero, and the value is rounded down to the
// millisecond.
qint64 nowUsecs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A spy on the repository's announcements that only sees what comes after it: announcements of
// the set-up writes still waiting in the event queue are delivered first.
std::unique_ptr<QSignalSpy> changeSpy(NodeRepository &repo)
{
    QCoreApplication::processEvents();
    return std::make_unique<QSignalSpy>(&repo, &NodeRepository::localChange);
}

// The smallest map insertSubtree is given here: a title and nothing else. The missing keys take
// their defaults, and a missing children key means a node without children.
QVariantMap leaf(const QString &title)
{
    return QVariantMap{{QStringLiteral("title"), title}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus _data supplies that
// one's rows. A helper added among the slots would be run as a test too, so helpers belong in the
// namespace above or in lambdas. The tests share no state: each one opens its own TempStore, so
// they can run alone or in another order.
class TestNodeRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- positions ---------------------------------------------------------------------------

    void nextPosition_data()
    {
        // The rule behind the expected numbers is the highest position among live siblings plus
        // one, or 0 when there is no live sibling. Deleted siblings do not count, and holes are
        // not filled.
        QTest::addColumn<bool>("underRoot");
        QTest::addColumn<QString>("positions"); // sort orders of the existing siblings
        QTest::addColumn<QString>("deleted");   // indexes into positions that are soft-deleted
        QTest::addColumn<qint64>("expected");

        QTest::newRow("first child") << false << ""
                                     << "" << qint64(0);
        QTest::newRow("after 0,1,2") << false << "0,1,2"
                                     << "" << qint64(3);
        // The live siblings are at 0 and 1, so the position of the deleted one is used again: 2.
        QTest::newRow("last sibling deleted") << false << "0,1,2"
                                              << "2" << qint64(2);
        // The live siblings are at 0 and 2, so the result is 3. Counting the live siblings would
        // wrongly give 2, which is what this row tells apart.
        QTest::newRow("middle sibling deleted") << false << "0,1,2"
                                                << "1" << qint64(3);
        QTest::newRow("all siblings deleted") << false << "0,1,2"
                                              << "0,1,2" << qint64(0);
        QTest::newRow("gap stays") << false << "0,5"
                                   << "" << qint64(6);
        // Positions are 0 and 7, and index 1, the sibling at 7, is deleted. Only 0 is left, so the
        // next position is 1 and not 8.
        QTest::newRow("deleted sibling far above") << false << "0,7"
                                                   << "1" << qint64(1);
        QTest::newRow("first root") << true << ""
                                    << "" << qint64(0);
        QTest::newRow("root after 0,1,2") << true << "0,1,2"
                                          << "" << qint64(3);
        QTest::newRow("root, last deleted") << true << "0,1,2"
                                            << "2" << qint64(2);
        QTest::newRow("root, middle deleted") << true << "0,1,2"
                                              << "1" << qint64(3);
        QTest::newRow("roots all deleted") << true << "0,1"
                                           << "0,1" << qint64(0);
    }

    // Each row is checked twice, once by adding a new node and once by moving an existing one
    // without a position. Both ways must agree, or a moved node and a new node would end up at
    // different places among the same siblings.
    void nextPosition()
    {
        QFETCH(bool, underRoot);
        QFETCH(QString, positions);
        QFETCH(QString, deleted);
        QFETCH(qint64, expected);

        // Builds the siblings; yields the parent (none for the top level) and a node kept
        // elsewhere that can be moved in.
        auto build = [&](TempStore &store) {
            const qint64 holder = store.add(QStringLiteral("holder"));
            const qint64 outsider = store.add(QStringLiteral("outsider"), holder);
            std::optional<qint64> parent;
            // For the top level, holder is a root itself and would count as a live sibling at
            // position 0. It is flagged by a direct write because deleteNode would take outsider
            // down with it, and outsider must stay live to be moved later.
            if (!underRoot)
                parent = store.add(QStringLiteral("parent"), holder);
            else
                // Only the siblings of the test may be roots.
                setColumn(store, holder, QStringLiteral("sync_deleted"), 1);
            QList<qint64> siblings;
            for (qint64 position : parseList(positions)) {
                // The add gives the sibling a computed position, which the next line replaces by
                // the one from the data row. That is how gaps such as 0,5 come about.
                const qint64 id = store.add(QStringLiteral("sibling"), parent);
                setColumn(store, id, QStringLiteral("sort_order"), position);
                siblings.append(id);
            }
            // Deleting waits until the siblings are all placed, because the numbers are indexes
            // into the finished list: with "0,7" and "1" the sibling at position 7 goes.
            for (qint64 index : parseList(deleted))
                await(store.repo->deleteNode(siblings[index]));
            return std::pair{parent, outsider};
        };

        {
            TempStore store;
            const auto [parent, outsider] = build(store);
            Q_UNUSED(outsider);
            const qint64 id = store.add(QStringLiteral("new"), parent);
            QCOMPARE(store.column(id, QStringLiteral("sort_order")).toLongLong(), expected);
        }
        {
            // moveNode without a position follows the same rule.
            TempStore store;
            // A fresh store is needed here. In the first one the node just added already holds the
            // expected position, so the move would land one further on.
            const auto [parent, outsider] = build(store);
            await(store.repo->moveNode(outsider, parent));
            QCOMPARE(store.column(outsider, QStringLiteral("sort_order")).toLongLong(), expected);
            // The top level is stored as NULL, which reads back as an invalid QVariant; that is
            // what the empty QVariant stands for.
            QCOMPARE(store.column(outsider, QStringLiteral("parent_id")), parent ? QVariant::fromValue(*parent) : QVariant());
        }
    }

    void siblingOrder()
    {
        TempStore store;
        const qint64 r1 = store.add(QStringLiteral("r1"));
        const qint64 r2 = store.add(QStringLiteral("r2"));
        const qint64 c1 = store.add(QStringLiteral("c1"), r2);
        const qint64 c2 = store.add(QStringLiteral("c2"), r1);
        const qint64 c3 = store.add(QStringLiteral("c3"), r1);
        const qint64 c4 = store.add(QStringLiteral("c4"), r1);
        const qint64 gone = store.add(QStringLiteral("gone"), r1);
        // Equal positions fall back to ascending id; r2 is placed before r1.
        setColumn(store, r1, QStringLiteral("sort_order"), 3);
        // With r2 at 0 and r1 at 3, the roots come in the opposite order of their ids, so a read
        // sorted by id alone would fail. Below r1 the positions are c4 = 0 and c2 = c3 = 1, which
        // gives c4, then c2 before c3 by id.
        setColumn(store, r2, QStringLiteral("sort_order"), 0);
        setColumn(store, c2, QStringLiteral("sort_order"), 1);
        setColumn(store, c3, QStringLiteral("sort_order"), 1);
        setColumn(store, c4, QStringLiteral("sort_order"), 0);
        await(store.repo->deleteNode(gone));

        QCOMPARE(idsOf(await(store.repo->getRootNodes())), (QList<qint64>{r2, r1}));
        QCOMPARE(idsOf(await(store.repo->getChildren(r1))), (QList<qint64>{c4, c2, c3}));
        QCOMPARE(idsOf(await(store.repo->getChildren(r2))), (QList<qint64>{c1}));
        // A deleted parent and an unknown one both give an empty list and no error.
        QVERIFY(await(store.repo->getChildren(gone)).isEmpty());
        QVERIFY(await(store.repo->getChildren(12345)).isEmpty());
        // Roots first, then grouped by ascending parent id.
        QCOMPARE(idsOf(await(store.repo->getAllNodes())), (QList<qint64>{r2, r1, c4, c2, c3, c1}));
        // The streaming read hands over the same nodes in the same order.
        QList<qint64> visited;
        QStringList titles;
        // The callback gets a reference to the node, so the test copies out the two values it
        // needs instead of keeping the node.
        await(store.repo->forEachNode([&](const TreeNode &node) {
            visited.append(node.id.value_or(-1));
            titles.append(node.title);
        }));
        QCOMPARE(visited, (QList<qint64>{r2, r1, c4, c2, c3, c1}));
        QCOMPARE(titles, (QStringList{"r2", "r1", "c4", "c2", "c3", "c1"}));
        // So does the read of headings only, with each node's parent, task flag and expansion.
        setColumn(store, c3, QStringLiteral("is_task"), 1);
        setColumn(store, r1, QStringLiteral("is_expanded"), 1);
        // Turns a heading into one text, with "-" for a missing parent. Expected and actual values
        // go through the same function, so a mismatch shows the whole heading rather than a single
        // field.
        auto line = [](qint64 id, std::optional<qint64> parent, const QString &title, bool task, bool expanded) {
            return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(id)
                .arg(parent ? QString::number(*parent) : QStringLiteral("-"), title)
                .arg(task)
                .arg(expanded);
        };
        QStringList headings;
        await(store.repo->forEachHeading([&](const NodeRepository::NodeHeading &heading) {
            headings.append(line(heading.id, heading.parentId, heading.title, heading.isTask, heading.isExpanded));
        }));
        QCOMPARE(headings, (QStringList{line(r2, {}, "r2", false, false), line(r1, {}, "r1", false, true), line(c4, r1, "c4", false, false), line(c2, r1, "c2", false, false), line(c3, r1, "c3", true, false), line(c1, r2, "c1", false, false)}));
    }

    // ---- inserts -------------------------------------------------------------------------------

    void insertStoresTheNode()
    {
        TempStore store;
        const qint64 parent = store.add(QStringLiteral("parent"));
        // The quote and the SQL in the title show that it is bound as a value. If it were pasted
        // into the statement, the insert would fail or damage the table, and the title check below
        // would not hold.
        auto node = TreeNode::create(QStringLiteral("Robert'); DROP TABLE nodes;--"));
        node->id = 999;       // ignored
        node->sortOrder = 42; // ignored: the position is computed
        node->parentId = parent;
        node->content = QStringLiteral("# Heading\nbody");
        node->isExpanded = true;
        node->isCode = true;
        node->isTask = true;
        node->completed = false;
        node->dueDate = DateTime::localMidnight(QDate(2026, 4, 1));

        // The spy is made after the parent was added, so the count of 1 further down belongs to
        // this one insert.
        const auto spy = changeSpy(*store.repo);
        const qint64 id = await(store.repo->insertNode(node, QStringLiteral("Heading body")));
        QVERIFY(id != 999);
        QCOMPARE(node->id, std::optional<qint64>(999)); // the object's id is not changed
        QCOMPARE(settleAndCount(*spy), 1);

        // Asking the list for value(0) gives an empty row when nothing was found, so a lost insert
        // shows up as failed comparisons and not as an index out of range.
        const Row row = store.db().query(QStringLiteral("SELECT * FROM nodes WHERE id = ?"), {id}).value(0);
        QCOMPARE(row.value("parent_id").toLongLong(), parent);
        QCOMPARE(row.value("title").toString(), node->title);
        QCOMPARE(row.value("content").toString(), QStringLiteral("# Heading\nbody"));
        QCOMPARE(row.value("content_text").toString(), QStringLiteral("Heading body"));
        // The node is the first child of its parent and gets 0, not the 42 it carried.
        QCOMPARE(row.value("sort_order").toLongLong(), qint64(0));
        QCOMPARE(row.value("is_expanded").toLongLong(), qint64(1));
        QCOMPARE(row.value("is_code").toLongLong(), qint64(1));
        QCOMPARE(row.value("is_task").toLongLong(), qint64(1));
        QCOMPARE(row.value("completed").toLongLong(), qint64(0));
        QCOMPARE(row.value("due_date").toString(), node->dueDate->toUtcIso());
        QCOMPARE(row.value("sync_deleted").toLongLong(), qint64(0));
        // A new row starts dirty and without a revision: the flag is 1 and sync_revision is NULL.
        QCOMPARE(row.value("sync_dirty").toLongLong(), qint64(1));
        QVERIFY(!row.value("sync_revision").isValid());

        // A node without content or due date stores NULLs and an empty plain text.
        const qint64 bare = store.add(QStringLiteral("bare"));
        QVERIFY(!store.column(bare, QStringLiteral("content")).isValid());
        QVERIFY(!store.column(bare, QStringLiteral("due_date")).isValid());
        // Both checks are needed. A NULL would also read as an empty text and pass the comparison,
        // so the next line rules out NULL.
        QCOMPARE(store.column(bare, QStringLiteral("content_text")).toString(), QString(""));
        QVERIFY(!store.column(bare, QStringLiteral("content_text")).isNull());
        // The bare node is the second root after "parent" at 0, hence 1. The nested node above
        // does not count among the roots.
        QCOMPARE(store.column(bare, QStringLiteral("sort_order")).toLongLong(), qint64(1));
    }

    void insertTimestamps_data()
    {
        // A missing creation time is taken from the clock, and a missing update time copies the
        // creation time, whether that was given or read. The rows also vary the form of the input,
        // since the stored text must come out in the one canonical form whatever went in.
        QTest::addColumn<QString>("created"); // empty: not given
        QTest::addColumn<QString>("updated");

        QTest::newRow("neither given") << ""
                                       << "";
        QTest::newRow("created only") << "2025-05-01T08:00:00.000Z"
                                      << "";
        QTest::newRow("created only, server form") << "2025-05-01T08:00:00.123456+00:00"
                                                   << "";
        // This form carries no zone, so its UTC text depends on the machine's time zone. The test
        // therefore works out the expected text with the same parser instead of writing it down.
        QTest::newRow("created only, local form") << "2025-05-01 08:00:00"
                                                  << "";
        QTest::newRow("both given") << "2025-05-01T08:00:00.000Z"
                                    << "2025-06-01T09:30:00.250Z";
        QTest::newRow("updated only") << ""
                                      << "2025-06-01T09:30:00.250Z";
    }

    void insertTimestamps()
    {
        QFETCH(QString, created);
        QFETCH(QString, updated);

        // An empty cell means "do not pass this time". For a filled cell value() throws when the
        // text does not parse, so a mistyped data row fails loudly instead of turning into the
        // "not given" case.
        auto given = [](const QString &text) -> std::optional<DateTime> {
            if (text.isEmpty())
                return std::nullopt;
            return DateTime::parse(text).value();
        };
        TempStore store;
        // The readings before and after the insert bracket the moment of the write, so the test
        // can accept "now" without knowing the exact time.
        const qint64 before = nowUsecs();
        const qint64 id = await(store.repo->insertNode(TreeNode::create(QStringLiteral("t")), QString(),
                                                       given(created), given(updated)));
        const qint64 after = nowUsecs();
        const QString createdText = store.column(id, QStringLiteral("created_at")).toString();
        const QString updatedText = store.column(id, QStringLiteral("updated_at")).toString();

        QVERIFY2(kCanonical.match(createdText).hasMatch(), qPrintable(createdText));
        QVERIFY2(kCanonical.match(updatedText).hasMatch(), qPrintable(updatedText));
        if (created.isEmpty())
            QVERIFY2(isNowCanonical(createdText, before, after), qPrintable(createdText));
        else
            QCOMPARE(createdText, given(created)->toUtcIso());
        if (!updated.isEmpty())
            QCOMPARE(updatedText, given(updated)->toUtcIso());
        else
            QCOMPARE(updatedText, createdText); // one clock reading, or the given creation time
    }

    void insertSyncId()
    {
        TempStore store;
        auto withId = TreeNode::create(QStringLiteral("has one"));
        // An id the node already has must be kept, both in the row and in the object. Replacing it
        // would give an existing node a new identity.
        withId->syncId = QStringLiteral("11111111-2222-4333-8444-555555555555");
        const qint64 a = await(store.repo->insertNode(withId));
        QCOMPARE(store.column(a, QStringLiteral("sync_id")).toString(), *withId->syncId);
        QCOMPARE(*withId->syncId, QStringLiteral("11111111-2222-4333-8444-555555555555"));

        auto without = TreeNode::create(QStringLiteral("needs one"));
        const qint64 b = await(store.repo->insertNode(without));
        // The generated id is written back into the caller's object. The row id is not: insertNode
        // returns that one and leaves node->id alone.
        QVERIFY(without->syncId);
        // The pattern is a random (version 4) UUID in lower case and without braces: the third
        // group starts with 4 and the fourth with 8, 9, a or b.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(*without->syncId)
                    .hasMatch());
        QCOMPARE(store.column(b, QStringLiteral("sync_id")).toString(), *without->syncId);

        auto another = TreeNode::create(QStringLiteral("another"));
        await(store.repo->insertNode(another));
        QVERIFY(*another->syncId != *without->syncId);
    }

    void failedInsertStillAnnounces()
    {
        TempStore store;
        store.add(QStringLiteral("existing"));
        // The snapshot is taken after the existing row was added, so an equal table later on means
        // that the refused insert left no trace.
        const QList<Row> before = allRows(store);
        const auto spy = changeSpy(*store.repo);

        auto orphan = TreeNode::create(QStringLiteral("orphan"));
        orphan->parentId = 4242; // no such row: the foreign key refuses it
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(store.repo->insertNode(orphan)));
        QCOMPARE(allRows(store), before);
        // A transaction left open would swallow the writes that follow, so the failure has to
        // close it as well as raise the error.
        QVERIFY(!store.db().inTransaction());
        // The announcement comes although nothing was stored. A listener must therefore treat it
        // as "look again" and not as proof of a change. A failing moveNode behaves differently and
        // announces nothing, as localChangeCounts shows.
        QCOMPARE(settleAndCount(*spy), 1);

        // The store is usable afterwards.
        store.add(QStringLiteral("after"));
        QCOMPARE(allRows(store).size(), before.size() + 1);
    }

    // ---- announcements -----------------------------------------------------------------------

    void localChangeIsQueued()
    {
        TempStore store;
        int calls = 0;
        bool ranInsideTransaction = false;
        qint64 rowsSeen = -1;
        // The direct connection makes the listener run at the very moment the signal is emitted. A
        // queued connection would add its own delay and hide whether the repository emits inside
        // the write or afterwards.
        connect(
            store.repo.get(), &NodeRepository::localChange, this, [&] {
                ++calls;
                // The flag is sticky: once one call has run inside a transaction, later good calls
                // cannot clear it.
                ranInsideTransaction = ranInsideTransaction || store.db().inTransaction();
                rowsSeen = store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes")).toLongLong();
            },
            Qt::DirectConnection);

        // The store's tasks finish synchronously; the listener must still not have run.
        QCoro::Task<qint64> task = store.repo->insertNode(TreeNode::create(QStringLiteral("a")));
        // The insert has finished, but the event loop has not run since, so a signal sent directly
        // from the write would already have raised the count to 1.
        QCOMPARE(calls, 0);
        const qint64 id = await(std::move(task));
        // Handling the pending events is what delivers the queued announcement; until then the
        // listener has nothing to react to.
        QCoreApplication::processEvents();
        QCOMPARE(calls, 1);
        QVERIFY(!ranInsideTransaction);
        QCOMPARE(rowsSeen, qint64(1)); // the write was complete when the listener ran

        // The same check for a delete: the count stays at 1 after the call and rises to 2 only
        // once the events are handled.
        QCoro::Task<> del = store.repo->deleteNode(id);
        QCOMPARE(calls, 1);
        await(std::move(del));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 2);
        QVERIFY(!ranInsideTransaction);

        // A closed source announces nothing.
        store.repo->closeLocalChanges();
        store.add(QStringLiteral("quiet"));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 2);
    }

    void localChangeCounts_data()
    {
        // The operation is the key of the map in localChangeCounts and must be spelled exactly as
        // there, because an unknown key makes at() throw.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("expected");

        QTest::newRow("insertNode") << "insertNode" << 1;
        QTest::newRow("insertNode failing") << "insertNode failing" << 1;
        // One announcement per inserted row: the top and its two children make three.
        QTest::newRow("insertSubtree of three") << "insertSubtree" << 3;
        QTest::newRow("updateNode") << "updateNode" << 1;
        QTest::newRow("updateNode with text") << "updateNode text" << 1;
        QTest::newRow("updateNode without id") << "updateNode no id" << 0;
        QTest::newRow("moveNode") << "moveNode" << 1;
        // Nothing is announced for a refused move, while the refused insert above still counts
        // one.
        QTest::newRow("moveNode failing") << "moveNode failing" << 0;
        QTest::newRow("setExpanded") << "setExpanded" << 0;
        // The deleted root has a child, yet the count is 1: deletes announce once per call, not
        // once per row. A missing id, in the next row, also counts as a call.
        QTest::newRow("deleteNode") << "deleteNode" << 1;
        QTest::newRow("deleteNode of a missing id") << "deleteNode missing" << 1;
        QTest::newRow("reads") << "reads" << 0;
    }

    void localChangeCounts()
    {
        QFETCH(QString, operation);
        QFETCH(int, expected);

        TempStore store;
        const qint64 root = store.add(QStringLiteral("root"));
        const qint64 child = store.add(QStringLiteral("child"), root);
        NodeRepository &repo = *store.repo;
        const auto spy = changeSpy(repo);

        // Building the map runs nothing; only the entry picked by the data row is called, after
        // the spy is in place. The lambdas capture by reference, so they must not outlive this
        // function. A failed check inside one returns from the lambda only, and the count below is
        // still compared.
        const std::map<QString, std::function<void()>> operations{
            {"insertNode", [&] { store.add(QStringLiteral("x"), root); }},
            {"insertNode failing",
             [&] {
                 auto n = TreeNode::create(QStringLiteral("x"));
                 n->parentId = 999;
                 QVERIFY_THROWS_EXCEPTION(DatabaseError, await(repo.insertNode(n)));
             }},
            {"insertSubtree",
             [&] {
                 // The map has a top and the children a and b, which are three rows and so three
                 // announcements.
                 QVariantMap map = leaf(QStringLiteral("top"));
                 map.insert(QStringLiteral("children"), QVariantList{leaf(QStringLiteral("a")), leaf(QStringLiteral("b"))});
                 await(repo.insertSubtree(map, root));
             }},
            {"updateNode", [&] { await(repo.updateNode(await(repo.getNode(child)))); }},
            {"updateNode text", [&] { await(repo.updateNode(await(repo.getNode(child)), QStringLiteral("p"))); }},
            {"updateNode no id",
             [&] { QVERIFY_THROWS_EXCEPTION(ArgumentError, await(repo.updateNode(TreeNode::create(QStringLiteral("x"))))); }},
            {"moveNode", [&] { await(repo.moveNode(child, std::nullopt)); }},
            {"moveNode failing", [&] { QVERIFY_THROWS_EXCEPTION(DatabaseError, await(repo.moveNode(child, 999))); }},
            {"setExpanded", [&] { await(repo.setExpanded(root, true)); }},
            {"deleteNode", [&] { await(repo.deleteNode(root)); }},
            {"deleteNode missing", [&] { await(repo.deleteNode(12345)); }},
            {"reads",
             [&] {
                 // The results are dropped on purpose. What matters is that no read queues an
                 // announcement, since a listener that reads in answer to one would otherwise set
                 // itself off again.
                 await(repo.getNode(root));
                 await(repo.getChildren(root));
                 await(repo.getRootNodes());
                 await(repo.getAllNodes());
                 await(repo.getParentIds());
                 await(repo.getIncompleteTasks());
                 await(repo.getBreadcrumb(child));
                 await(repo.getSubtreeRaw(root));
                 await(repo.countRows());
             }},
        };
        operations.at(operation)();
        QCOMPARE(settleAndCount(*spy), expected);
    }

    // ---- updates -------------------------------------------------------------------------------

    void setExpandedStaysLocal()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("n"));
        // The text 'marker' is no timestamp the repository could write, so finding it again proves
        // that updated_at was left alone. A real time could be overwritten by an equal one
        // unnoticed.
        setAll(store, QStringLiteral("sync_dirty = 0, updated_at = 'marker'"));
        const auto spy = changeSpy(*store.repo);

        await(store.repo->setExpanded(id, true));
        QCOMPARE(store.column(id, QStringLiteral("is_expanded")).toLongLong(), qint64(1));
        QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), qint64(0));
        QCOMPARE(store.column(id, QStringLiteral("updated_at")).toString(), QStringLiteral("marker"));
        await(store.repo->setExpanded(id, false));
        QCOMPARE(store.column(id, QStringLiteral("is_expanded")).toLongLong(), qint64(0));
        QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), qint64(0));
        QCOMPARE(store.column(id, QStringLiteral("updated_at")).toString(), QStringLiteral("marker"));
        QCOMPARE(settleAndCount(*spy), 0);
        // The flag's write does not wait for the disk, and leaves the connection's rule as it was
        // for every other write, also when it fails.
        QCOMPARE(store.db().scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        // The trigger refuses changes of is_expanded and so forces the write to fail halfway. It
        // stays in the database, so later setExpanded calls on this store would fail too; keep
        // this part last.
        store.db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF is_expanded ON nodes "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(store.repo->setExpanded(id, true)));
        // The value 2 is SQLite's FULL. If the relaxed setting survived the exception, later
        // writes on this connection would no longer wait for the disk.
        QCOMPARE(store.db().scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        QCOMPARE(store.column(id, QStringLiteral("is_expanded")).toLongLong(), qint64(0));
    }

    void updateWithoutIdFails()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("n"));
        Q_UNUSED(id);
        const QList<Row> before = allRows(store);
        const auto spy = changeSpy(*store.repo);

        auto node = TreeNode::create(QStringLiteral("no id"));
        // The exception is caught by hand because the message is checked too, which the throwing
        // macro does not do. QFAIL leaves the test when no exception comes.
        try {
            await(store.repo->updateNode(node, QStringLiteral("text")));
            QFAIL("updateNode accepted a node without id");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.message(), QStringLiteral("updateNode requires a node with a non-null id"));
        }
        // The refusal comes before a row is written and before an announcement is queued, so both
        // the table and the spy stay as they were.
        QCOMPARE(allRows(store), before);
        QCOMPARE(settleAndCount(*spy), 0);
    }

    void updateWritesTheNode()
    {
        TempStore store;
        const qint64 home = store.add(QStringLiteral("home"));
        const qint64 other = store.add(QStringLiteral("other"));
        auto fresh = TreeNode::create(QStringLiteral("task"));
        fresh->parentId = home;
        const qint64 id = await(store.repo->insertNode(fresh, QStringLiteral("plain before")));
        // The row is made to look clean and already synced, with revision 5 and an old stamp.
        // After the update the flag and the stamp must differ, and the revision must not.
        setColumn(store, id, QStringLiteral("sync_dirty"), 0);
        setColumn(store, id, QStringLiteral("sync_revision"), 5);
        setColumn(store, id, QStringLiteral("updated_at"), QStringLiteral("old"));
        const QVariant createdBefore = store.column(id, QStringLiteral("created_at"));
        const QVariant syncIdBefore = store.column(id, QStringLiteral("sync_id"));

        NodePtr node = await(store.repo->getNode(id));
        // The stored 'old' is no date, so the node carries the time of reading here. The value is
        // kept to show later that updateNode writes a new stamp to the row but not into this
        // object.
        const DateTime updatedInMemory = node->updatedAt;
        node->title = QStringLiteral("renamed");
        node->content = QStringLiteral("new content");
        node->parentId = other;
        // Unlike insertNode, updateNode writes the position as it is given. The new parent has no
        // other child, yet the row keeps 7 instead of being moved to 0.
        node->sortOrder = 7;
        node->isExpanded = true;
        node->isCode = true;
        node->isTask = true;
        node->completed = true;
        node->dueDate = DateTime::parse(QStringLiteral("2026-05-01T22:00:00.000Z"));

        const qint64 before = nowUsecs();
        await(store.repo->updateNode(node));
        const qint64 after = nowUsecs();

        const Row row = store.db().query(QStringLiteral("SELECT * FROM nodes WHERE id = ?"), {id}).value(0);
        QCOMPARE(row.value("title").toString(), QStringLiteral("renamed"));
        QCOMPARE(row.value("content").toString(), QStringLiteral("new content"));
        QCOMPARE(row.value("parent_id").toLongLong(), other);
        QCOMPARE(row.value("sort_order").toLongLong(), qint64(7));
        QCOMPARE(row.value("is_expanded").toLongLong(), qint64(1));
        QCOMPARE(row.value("is_code").toLongLong(), qint64(1));
        QCOMPARE(row.value("is_task").toLongLong(), qint64(1));
        QCOMPARE(row.value("completed").toLongLong(), qint64(1));
        QCOMPARE(row.value("due_date").toString(), QStringLiteral("2026-05-01T22:00:00.000Z"));
        QCOMPARE(row.value("sync_dirty").toLongLong(), qint64(1));
        QVERIFY2(isNowCanonical(row.value("updated_at").toString(), before, after),
                 qPrintable(row.value("updated_at").toString()));
        // Without plain text the stored plain text stays; identity and sync columns are not written.
        QCOMPARE(row.value("content_text").toString(), QStringLiteral("plain before"));
        QCOMPARE(row.value("created_at"), createdBefore);
        QCOMPARE(row.value("sync_id"), syncIdBefore);
        // The revision is still 5 while the dirty flag is 1: an edit marks the row as changed
        // without touching what it knows of its last sync.
        QCOMPARE(row.value("sync_revision").toLongLong(), qint64(5));
        QCOMPARE(row.value("sync_deleted").toLongLong(), qint64(0));
        QCOMPARE(node->updatedAt, updatedInMemory); // not refreshed in memory

        // With plain text it is written; clearing the due date and content writes NULLs.
        node->dueDate.reset();
        // The same object is used again with its optional fields emptied. An empty optional is
        // written as NULL and does not mean "leave the stored value", so a caller must hand over a
        // fully read node.
        node->content.reset();
        node->parentId.reset();
        await(store.repo->updateNode(node, QStringLiteral("plain after")));
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QStringLiteral("plain after"));
        QVERIFY(!store.column(id, QStringLiteral("due_date")).isValid());
        QVERIFY(!store.column(id, QStringLiteral("content")).isValid());
        QVERIFY(!store.column(id, QStringLiteral("parent_id")).isValid());
        // An empty plain text is a given value too.
        await(store.repo->updateNode(node, QString()));
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QString());
    }

    void moveNodeWrites()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("a"));
        const qint64 b = store.add(QStringLiteral("b"));
        const qint64 child = store.add(QStringLiteral("child"), a);
        setAll(store, QStringLiteral("sync_dirty = 0, updated_at = 'old'"));

        // A given position is stored as it is. The new parent has no children, but the row gets 4
        // and not 0; nothing closes the gap or shifts siblings.
        await(store.repo->moveNode(child, b, 4));
        QCOMPARE(store.column(child, QStringLiteral("parent_id")).toLongLong(), b);
        QCOMPARE(store.column(child, QStringLiteral("sort_order")).toLongLong(), qint64(4));
        QCOMPARE(store.column(child, QStringLiteral("sync_dirty")).toLongLong(), qint64(1));
        QVERIFY(kCanonical.match(store.column(child, QStringLiteral("updated_at")).toString()).hasMatch());
        // Only the moved row is written.
        QCOMPARE(store.column(a, QStringLiteral("updated_at")).toString(), QStringLiteral("old"));
        QCOMPARE(store.column(b, QStringLiteral("sync_dirty")).toLongLong(), qint64(0));

        // To the top level, after the last live root.
        await(store.repo->moveNode(child, std::nullopt));
        QVERIFY(!store.column(child, QStringLiteral("parent_id")).isValid());
        // The live roots are a at 0 and b at 1, so the child goes to 2.
        QCOMPARE(store.column(child, QStringLiteral("sort_order")).toLongLong(), qint64(2));

        // A failing move leaves the row and no transaction behind.
        const QList<Row> before = allRows(store);
        // No row has the id 999, so the foreign key refuses the new parent, and the table must
        // look exactly as before.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(store.repo->moveNode(child, 999)));
        QCOMPARE(allRows(store), before);
        QVERIFY(!store.db().inTransaction());
    }

    void moveNodesWritesEachRowAsMoveNodeDoes()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("a"));
        const qint64 b = store.add(QStringLiteral("b"));
        const qint64 a1 = store.add(QStringLiteral("a1"), a);
        const qint64 a2 = store.add(QStringLiteral("a2"), a);
        const qint64 a3 = store.add(QStringLiteral("a3"), a);
        // The adds left a1, a2 and a3 at 0, 1 and 2, each of them dirty. Clearing the flags and
        // stamps lets the checks below tell listed rows from the others.
        setAll(store, QStringLiteral("sync_dirty = 0, updated_at = 'old'"));
        const auto spy = changeSpy(*store.repo);

        // Two siblings renumbered in place, one row to another parent, one to the top level.
        await(store.repo->moveNodes({{a2, a, 0}, {a3, a, 1}, {a1, b, 5}, {b, std::nullopt, 7}}));
        // Two rows of one parent trade places with a third that leaves: a2 goes from 1 to 0 and a3
        // from 2 to 1, while a1 moves under b. Positions are written as listed, so the caller is
        // the one who keeps them free of clashes.
        QCOMPARE(store.column(a2, QStringLiteral("sort_order")).toLongLong(), qint64(0));
        QCOMPARE(store.column(a3, QStringLiteral("sort_order")).toLongLong(), qint64(1));
        QCOMPARE(store.column(a3, QStringLiteral("parent_id")).toLongLong(), a);
        QCOMPARE(store.column(a1, QStringLiteral("parent_id")).toLongLong(), b);
        QCOMPARE(store.column(a1, QStringLiteral("sort_order")).toLongLong(), qint64(5));
        QVERIFY(!store.column(b, QStringLiteral("parent_id")).isValid());
        QCOMPARE(store.column(b, QStringLiteral("sort_order")).toLongLong(), qint64(7));
        for (const qint64 id : {a1, a2, a3, b}) {
            QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), qint64(1));
            QVERIFY(kCanonical.match(store.column(id, QStringLiteral("updated_at")).toString()).hasMatch());
        }
        // Only the listed rows, and one announcement each, as one `moveNode` per row makes.
        QCOMPARE(store.column(a, QStringLiteral("updated_at")).toString(), QStringLiteral("old"));
        QCOMPARE(settleAndCount(*spy), 4);
        // The spy adds up over its lifetime. Without clearing, the check for no announcements
        // after the failed call would still see these four.
        spy->clear();

        // A row that cannot move (no such parent) fails the whole list and writes nothing.
        const QList<Row> before = allRows(store);
        // The first entry is valid by itself and comes before the bad one. An unchanged table
        // therefore shows that the whole list runs as one unit and that the first write was taken
        // back.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, await(store.repo->moveNodes({{a2, a, 3}, {a3, 999, 0}})));
        QCOMPARE(allRows(store), before);
        QVERIFY(!store.db().inTransaction());
        QCOMPARE(settleAndCount(*spy), 0);
    }

    // ---- delete --------------------------------------------------------------------------------

    void deleteTwice()
    {
        TempStore store;
        const qint64 root = store.add(QStringLiteral("root"));
        const qint64 a = store.add(QStringLiteral("a"), root);
        const qint64 a1 = store.add(QStringLiteral("a1"), a);
        const qint64 c = store.add(QStringLiteral("c"), root);
        const qint64 earlier = store.add(QStringLiteral("deleted earlier"), root);
        const qint64 below = store.add(QStringLiteral("below deleted"), earlier);
        const qint64 sibling = store.add(QStringLiteral("sibling"));
        // This subtree is deleted beforehand, and only then are the flags and stamps reset. It
        // lies below root, so the test can see whether the second delete stamps rows that were
        // deleted already.
        await(store.repo->deleteNode(earlier));
        setAll(store, QStringLiteral("sync_dirty = 0, updated_at = 'old'"));
        const auto spy = changeSpy(*store.repo);

        const qint64 before = nowUsecs();
        await(store.repo->deleteNode(root));
        const qint64 after = nowUsecs();

        // The root's stamp is the reference for the whole subtree: the loop below expects the same
        // text in each changed row, so the delete must read the clock once and not per row.
        const QString stamp = store.column(root, QStringLiteral("updated_at")).toString();
        QVERIFY2(isNowCanonical(stamp, before, after), qPrintable(stamp));
        int changed = 0;
        for (const Row &row : allRows(store)) {
            // After the baseline a dirty flag can only come from this delete, so it splits the
            // table into written and untouched rows. The untouched ones must still show 'old'.
            if (row.value("sync_dirty").toLongLong() == 1) {
                ++changed;
                QCOMPARE(row.value("sync_deleted").toLongLong(), qint64(1));
                QCOMPARE(row.value("updated_at").toString(), stamp);
            } else {
                QCOMPARE(row.value("updated_at").toString(), QStringLiteral("old"));
            }
        }
        QCOMPARE(changed, 4); // root and its three live descendants
        for (qint64 id : {root, a, a1, c})
            QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), qint64(1));
        // The rows deleted earlier keep their flags and stamps although they are below root.
        // Stamping them again would present an old deletion as a new change. The sibling is
        // outside the subtree and stays live.
        for (qint64 id : {earlier, below, sibling})
            QCOMPARE(store.column(id, QStringLiteral("sync_dirty")).toLongLong(), qint64(0));
        QCOMPARE(store.column(sibling, QStringLiteral("sync_deleted")).toLongLong(), qint64(0));
        QCOMPARE(settleAndCount(*spy), 1);

        // Nothing is removed, but every read hides the subtree.
        QCOMPARE(allRows(store).size(), 7);
        QVERIFY(!await(store.repo->getNode(a1)));
        QCOMPARE(idsOf(await(store.repo->getRootNodes())), QList<qint64>{sibling});
        // The parent is hidden, and so are its children, because each row of the subtree carries
        // the deleted flag itself.
        QVERIFY(await(store.repo->getChildren(root)).isEmpty());

        // Again: no row changes, one more announcement.
        setAll(store, QStringLiteral("sync_dirty = 0"));
        // The snapshot holds the deleted subtree with clean flags. A second delete that wrote to
        // it again would set sync_dirty or a new stamp and break the comparison.
        const QList<Row> settled = allRows(store);
        await(store.repo->deleteNode(root));
        QCOMPARE(allRows(store), settled);
        // The count runs on from the first delete: one announcement for each of the two calls,
        // although the second changed no row.
        QCOMPARE(settleAndCount(*spy), 2);
    }

    // ---- reads ---------------------------------------------------------------------------------

    void getNodeHidesDeletedAndMissing()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("n"));
        const NodePtr node = await(store.repo->getNode(id));
        QVERIFY(node);
        QCOMPARE(node->title, QStringLiteral("n"));
        // A missing row and a deleted one both give a null pointer, so a caller cannot tell them
        // apart and must check the result before using it.
        QVERIFY(!await(store.repo->getNode(id + 100)));
        await(store.repo->deleteNode(id));
        QVERIFY(!await(store.repo->getNode(id)));
    }

    void parentIds()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("a"));
        const qint64 b = store.add(QStringLiteral("b"));
        const qint64 c = store.add(QStringLiteral("c"));
        store.add(QStringLiteral("a child"), a);
        const qint64 onlyChild = store.add(QStringLiteral("b's only child"), b);
        const qint64 cChild = store.add(QStringLiteral("c child"), c);
        store.add(QStringLiteral("grandchild"), cChild);
        await(store.repo->deleteNode(onlyChild));

        // The one child of b is deleted, so b no longer counts as a parent. The node cChild does,
        // at the second level, because the read covers the whole tree and not just the roots.
        QCOMPARE(await(store.repo->getParentIds()), (std::set<qint64>{a, c, cChild}));
        // Asked about some ids only: those of them with a live child; unknown ids are no parents.
        QCOMPARE(await(store.repo->getParentIdsAmong({a, b, cChild, onlyChild, 9'999})), (std::set<qint64>{a, cChild}));
        // An empty question gives an empty set; it does not mean "ask about all nodes".
        QCOMPARE(await(store.repo->getParentIdsAmong({})), std::set<qint64>{});
    }

    void breadcrumb()
    {
        TempStore store;
        const qint64 root = store.add(QStringLiteral("root"));
        const qint64 mid = store.add(QStringLiteral("mid"), root);
        const qint64 leafId = store.add(QStringLiteral("leaf"), mid);
        const qint64 deeper = store.add(QStringLiteral("deeper"), leafId);

        // The chain includes the node itself, so a root gives a list with one entry and not an
        // empty one.
        QCOMPARE(idsOf(await(store.repo->getBreadcrumb(root))), QList<qint64>{root});
        const QList<NodePtr> chain = await(store.repo->getBreadcrumb(deeper));
        // The order runs from the root down to the node asked for, ready to be shown as a path.
        QCOMPARE(idsOf(chain), (QList<qint64>{root, mid, leafId, deeper}));
        QCOMPARE(chain.first()->title, QStringLiteral("root"));
        QCOMPARE(chain.last()->parentId, std::optional<qint64>(leafId));
        QVERIFY(chain.last()->syncId);
        QVERIFY(await(store.repo->getBreadcrumb(9999)).isEmpty());

        // A soft-deleted ancestor ends the chain just below it.
        setColumn(store, mid, QStringLiteral("sync_deleted"), 1);
        // Only mid carries the flag, a state deleteNode would not leave since it flags descendants
        // as well. The walk goes upwards from the node and stops at mid, so root is missing too,
        // even though it is live.
        QCOMPARE(idsOf(await(store.repo->getBreadcrumb(leafId))), QList<qint64>{leafId});
        QCOMPARE(idsOf(await(store.repo->getBreadcrumb(deeper))), (QList<qint64>{leafId, deeper}));
        // Asked for the deleted node itself, the walk has nothing to start from and gives an empty
        // list.
        QVERIFY(await(store.repo->getBreadcrumb(mid)).isEmpty());
    }

    void incompleteTasks()
    {
        TempStore store;
        const qint64 project = store.add(QStringLiteral("project"));
        // Inserts through the repository, because the task and completed flags must be on the node
        // from the start. Its position is computed, which is why two of them are overwritten
        // below.
        auto task = [&](const QString &title, std::optional<qint64> parent, bool isTask, bool done) {
            auto n = TreeNode::create(title);
            n->parentId = parent;
            n->isTask = isTask;
            n->completed = done;
            return await(store.repo->insertNode(n));
        };
        const qint64 open2 = task(QStringLiteral("open under project"), project, true, false);
        task(QStringLiteral("done"), project, true, true);
        task(QStringLiteral("note"), project, false, false);
        const qint64 deleted = task(QStringLiteral("deleted"), project, true, false);
        const qint64 open1 = task(QStringLiteral("open root"), std::nullopt, true, false);
        const qint64 open3 = task(QStringLiteral("open, placed first"), project, true, false);
        // Both tasks below project now share position 0, so their ids decide and the older open2
        // comes first in spite of the other's title. The done task, the plain note and the deleted
        // task must be missing from the result.
        setColumn(store, open3, QStringLiteral("sort_order"), 0);
        setColumn(store, open2, QStringLiteral("sort_order"), 0);
        await(store.repo->deleteNode(deleted));

        // Roots first, then by parent, position and id.
        QCOMPARE(idsOf(await(store.repo->getIncompleteTasks())), (QList<qint64>{open1, open2, open3}));
    }

    // Every read of whole nodes takes them straight from the statement; each stored value gives
    // what the rules of a node read from a result map give (defaults, local and server date
    // forms, a `TypeError` for a value of the wrong kind).
    void storedValuesReadByTheNodeRules_data()
    {
        // Each row names one column, the SQL text to store in it and whether reading the node must
        // then throw a TypeError.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fails");

        // The values are SQL expressions, quotes included: '4' is a text, 5 a number and X'01' a
        // blob. A wrong kind in a title, content, id, rule, number or flag column is an error,
        // while a date column with an unreadable value is not and falls back instead.
        const struct
        {
            const char *name;
            const char *column;
            const char *value;
            bool fails;
        } cases[] = {
            // The columns' own kinds apply first: a number written into a text column is stored
            // as text, and a number text into an integer column as a number.
            {"empty title", "title", "''", false},
            {"accented title", "title", "'Café Über 😀'", false},
            {"number into the title", "title", "5", false},
            {"blob title", "title", "X'00ff'", true},
            {"null content", "content", "NULL", false},
            {"blob content", "content", "X'01'", true},
            {"text sort order", "sort_order", "'x'", true},
            {"number text sort order", "sort_order", "'4'", false},
            {"flag 2", "is_task", "2", false},
            {"flag -1", "is_code", "-1", false},
            {"text flag", "is_expanded", "'x'", true},
            {"real flag", "completed", "1.5", true},
            {"blob sync id", "sync_id", "X'2a'", true},
            {"null sync id", "sync_id", "NULL", false},
            {"text revision", "sync_revision", "'x'", true},
            {"real dirty", "sync_dirty", "1.5", true},
            {"canonical date", "created_at", "'2026-03-01T10:00:00.123Z'", false},
            {"microseconds", "updated_at", "'2026-03-01T10:00:00.123456Z'", false},
            {"server date form", "updated_at", "'2026-03-01T10:00:00.123456+00:00'", false},
            {"SQLite date form stays local", "created_at", "'2026-03-01 10:00:00'", false},
            {"impossible day", "created_at", "'2026-02-30T00:00:00.000Z'", false},
            {"date garbage", "updated_at", "'soon'", false},
            {"date empty", "created_at", "''", false},
            {"date number", "created_at", "1700000000", false},
            {"date blob", "updated_at", "X'32303236'", false},
            {"date with other bytes", "created_at", "'2026-03-01T10:00:00.000Ζ'", false},
            {"due local form", "due_date", "'2026-03-05 00:00:00'", false},
            {"due offset form", "due_date", "'2026-03-05T01:00:00+01:00'", false},
            {"due garbage", "due_date", "'friday'", false},
            {"due null", "due_date", "NULL", false},
            {"repeat rule", "repeat_rule", "'FREQ=WEEKLY;BYDAY=MO'", false},
            {"blob repeat rule", "repeat_rule", "X'03'", true},
        };
        // The values are decoded as UTF-8 because some hold characters outside ASCII; reading them
        // as Latin-1 would store different text. The column names are plain ASCII.
        for (const auto &c : cases)
            QTest::newRow(c.name) << QString::fromLatin1(c.column) << QString::fromUtf8(c.value) << c.fails;
    }

    void storedValuesReadByTheNodeRules()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, fails);

        TempStore store;
        const qint64 parent = store.add(QStringLiteral("parent"));
        const qint64 id = store.add(QStringLiteral("row"), parent);
        // Gives the row a content, a task flag and a due date first, so a NULL or odd value
        // written next really replaces something and is not just the default showing through.
        store.db().execute(QStringLiteral("UPDATE nodes SET content = 'page', is_task = 1, due_date = "
                                          "'2026-03-05T23:00:00.000Z' WHERE id = ?"),
                           {id});
        // Values and column names come from the table above only.
        store.db().execute(QStringLiteral("UPDATE nodes SET %1 = %2 WHERE id = ?").arg(column, value), {id});

        if (fails) {
            // The row is read on its own and as a child, since both ways must refuse the same
            // value. There is no node to compare afterwards, so the test ends here.
            QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->getNode(id)));
            QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->getChildren(parent)));
            return;
        }
        const qint64 before = nowUsecs();
        const NodePtr read = await(store.repo->getNode(id));
        // The reference is the same row read as a map and turned into a node by fromMap. The test
        // compares the two ways with each other, so it needs no expected value per data row.
        const NodePtr expected = TreeNode::fromMap(store.db().query(QStringLiteral("SELECT * FROM nodes WHERE id = ?"), {id}).value(0));
        const qint64 after = nowUsecs();
        QVERIFY(read);
        QCOMPARE(read->id, expected->id);
        QCOMPARE(read->parentId, expected->parentId);
        QCOMPARE(read->title, expected->title);
        QCOMPARE(read->content, expected->content);
        QCOMPARE(read->sortOrder, expected->sortOrder);
        QCOMPARE(read->isExpanded, expected->isExpanded);
        QCOMPARE(read->isCode, expected->isCode);
        QCOMPARE(read->isTask, expected->isTask);
        QCOMPARE(read->completed, expected->completed);
        QCOMPARE(read->syncDeleted, expected->syncDeleted);
        QCOMPARE(read->syncId, expected->syncId);
        QCOMPARE(read->repeatRule, expected->repeatRule);
        // Presence is compared first. If the two differ the test stops here, so the block below
        // can dereference both dates once one of them is known to exist.
        QCOMPARE(read->dueDate.has_value(), expected->dueDate.has_value());
        if (read->dueDate) {
            QCOMPARE(read->dueDate->usecsSinceEpoch(), expected->dueDate->usecsSinceEpoch());
            // The moment alone is not enough: a date stored without a zone must stay local, and a
            // local date can name the same moment as a UTC one.
            QCOMPARE(read->dueDate->isUtc(), expected->dueDate->isUtc());
        }
        // A stamp that is no date reads as the time of reading, on both ways.
        for (const auto &[mine, theirs] : {std::pair{read->createdAt, expected->createdAt}, {read->updatedAt, expected->updatedAt}}) {
            QCOMPARE(mine.isUtc(), theirs.isUtc());
            // A fallback stamp is read from the clock separately for each of the two nodes, so the
            // two need not be equal. When the reference lies close to now, only the range is
            // checked for the other. The margin of 2000000 microseconds, two seconds, also takes
            // in stamps written while the row was set up.
            const bool now = theirs.usecsSinceEpoch() >= before - 2000000 && theirs.usecsSinceEpoch() <= after;
            if (now)
                QVERIFY(mine.usecsSinceEpoch() >= before - 2000000 && mine.usecsSinceEpoch() <= after);
            else
                QCOMPARE(mine.usecsSinceEpoch(), theirs.usecsSinceEpoch());
        }
    }

    void openTasksWithPathsAsBreadcrumbsGiveThem()
    {
        TempStore store;
        auto task = [&](const QString &title, std::optional<qint64> parent) {
            auto n = TreeNode::create(title);
            n->parentId = parent;
            n->isTask = true;
            return await(store.repo->insertNode(n));
        };
        const qint64 home = store.add(QStringLiteral("Home"));
        const qint64 garden = store.add(QStringLiteral("Garden"), home);
        const qint64 shed = store.add(QStringLiteral("Shed"), garden);
        task(QStringLiteral("seeds"), garden);
        task(QStringLiteral("water"), garden);
        const qint64 paint = task(QStringLiteral("paint"), shed);
        task(QStringLiteral("under a task"), paint);
        task(QStringLiteral("top level"), std::nullopt);
        // A deleted ancestor cuts the path short just below it.
        const qint64 old = store.add(QStringLiteral("Old"));
        const qint64 inner = store.add(QStringLiteral("Inner"), old);
        task(QStringLiteral("below a deleted one"), inner);
        // Only the one row is flagged, so Inner and its task stay live. Going through deleteNode
        // would hide the task and leave nothing to check.
        store.db().execute(QStringLiteral("UPDATE nodes SET sync_deleted = 1 WHERE id = ?"), {old});
        // A parent link that loops (a damaged file) still ends, each node of the loop named once
        // (the breadcrumb walks it round until its bound).
        const qint64 loopA = store.add(QStringLiteral("Loop A"));
        const qint64 loopB = store.add(QStringLiteral("Loop B"), loopA);
        // The task is inserted while the parent links are still sound. The next statement closes
        // the ring by making Loop B the parent of Loop A, which the foreign key allows because
        // both rows exist.
        const qint64 looped = task(QStringLiteral("in a loop"), loopB);
        store.db().execute(QStringLiteral("UPDATE nodes SET parent_id = ? WHERE id = ?"), {loopB, loopA});
        // Gives one task a due date, a repeat rule and a content. Without them the comparisons at
        // the end would only compare empty values.
        store.db().execute(QStringLiteral("UPDATE nodes SET due_date = '2026-03-05T23:00:00.000Z', "
                                          "repeat_rule = 'FREQ=WEEKLY', content = 'page' WHERE id = ?"),
                           {paint});

        const auto open = await(store.repo->getOpenTasksWithPaths());
        const QList<NodePtr> full = await(store.repo->getIncompleteTasks());
        // The two reads must list the same tasks in the same order, because the loops below pair
        // them up by index, and path i belongs to task i.
        QCOMPARE(idsOf(open.tasks), idsOf(full));
        const QList<QList<NodePtr>> crumbs = await(store.repo->getBreadcrumbs(idsOf(full)));
        QCOMPARE(open.paths.size(), crumbs.size());
        for (qsizetype i = 0; i < crumbs.size(); ++i) {
            if (open.tasks[i]->id == looped) {
                // The walk up from the task meets Loop B, then Loop A, then Loop B again and stops
                // there. Put root first, that is Loop A, Loop B and the task. The breadcrumb
                // differs for this one, so the task is left out of the general comparison.
                QCOMPARE(idsOf(open.paths[i]), (QList<qint64>{loopA, loopB, looped}));
                continue;
            }
            QCOMPARE(idsOf(open.paths[i]), idsOf(crumbs[i]));
            for (qsizetype k = 0; k < crumbs[i].size(); ++k)
                QCOMPARE(open.paths[i][k]->title, crumbs[i][k]->title);
        }
        // What the page shows of a task, and nothing more.
        for (qsizetype i = 0; i < full.size(); ++i) {
            QCOMPARE(open.tasks[i]->title, full[i]->title);
            QCOMPARE(open.tasks[i]->parentId, full[i]->parentId);
            QCOMPARE(open.tasks[i]->dueDate, full[i]->dueDate);
            QCOMPARE(open.tasks[i]->repeatRule, full[i]->repeatRule);
            QVERIFY(open.tasks[i]->isTask && !open.tasks[i]->completed);
            // The task "paint" has the content 'page' in the table, so a missing content shows
            // that this read does not load it. Such a node must not be handed to updateNode, which
            // would write the missing content as NULL.
            QVERIFY(!open.tasks[i]->content);
        }
        // The set-up makes seven open tasks. The check keeps the loops above from passing just
        // because both reads came back empty.
        QVERIFY(full.size() >= 7);
    }

    void damagedRowFailsTheRead()
    {
        TempStore store;
        const qint64 id = store.add(QStringLiteral("n"));
        // A blob in a text column cannot be read as a title. The reads must throw and not skip the
        // row or invent a title, since a silently shortened list would look like lost nodes.
        store.db().execute(QStringLiteral("UPDATE nodes SET title = X'00ff' WHERE id = ?"), {id});
        QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->getNode(id)));
        QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->getAllNodes()));
        QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->getRootNodes()));
    }

    void countRows()
    {
        TempStore store;
        const qint64 a = store.add(QStringLiteral("a"));
        store.add(QStringLiteral("a1"), a);
        const qint64 b = store.add(QStringLiteral("b"));
        setAll(store, QStringLiteral("sync_dirty = 0"));
        // The delete flags a and its child a1, which leaves b as the one live row. Both deleted
        // rows are dirty too, so the counts overlap: deleted and dirty are 2 each in a table of
        // three rows.
        await(store.repo->deleteNode(a));
        const auto counts = await(store.repo->countRows());
        QCOMPARE(counts.live, qint64(1));
        QCOMPARE(counts.deleted, qint64(2));
        QCOMPARE(counts.dirty, qint64(2));
        Q_UNUSED(b);
    }

    // ---- subtree map ---------------------------------------------------------------------------

    void subtreeRaw()
    {
        TempStore store;
        auto top = TreeNode::create(QStringLiteral("top"));
        top->content = QStringLiteral("**bold**");
        top->isTask = true;
        top->isExpanded = true;
        top->dueDate = DateTime::parse(QStringLiteral("2026-01-01T23:00:00.000Z"));
        const qint64 topId = await(store.repo->insertNode(top, QStringLiteral("bold")));
        const qint64 a = store.add(QStringLiteral("a"), topId);
        const qint64 a1 = store.add(QStringLiteral("a1"), a);
        const qint64 gone = store.add(QStringLiteral("gone"), topId);
        store.add(QStringLiteral("under gone"), gone);
        const qint64 c = store.add(QStringLiteral("c"), topId);
        await(store.repo->deleteNode(gone));
        // Stored texts come back exactly as stored, whatever their form.
        setColumn(store, topId, QStringLiteral("created_at"), QStringLiteral("2020-01-01 10:00:00"));
        // This text cannot be parsed as a date. Getting it back unchanged shows that the map is
        // filled from the stored texts and does not pass through DateTime, which would drop or
        // rewrite it.
        setColumn(store, a1, QStringLiteral("due_date"), QStringLiteral("not a date"));
        // Equal positions keep ascending id order.
        setColumn(store, c, QStringLiteral("sort_order"), 0);
        setColumn(store, a, QStringLiteral("sort_order"), 0);

        const auto map = await(store.repo->getSubtreeRaw(topId));
        QVERIFY(map);
        // The map's keys come back sorted, so this list must be alphabetical. Row id, parent,
        // position and sync columns are left out: a restored subtree gets new ones, and the order
        // of the siblings is carried by the order of the children list.
        const QStringList keys{"children", "completed", "content", "content_text", "created_at", "due_date",
                               "is_code", "is_expanded", "is_task", "title", "updated_at"};
        QCOMPARE(map->keys(), keys);
        QCOMPARE(map->value("title").toString(), QStringLiteral("top"));
        QCOMPARE(map->value("content").toString(), QStringLiteral("**bold**"));
        QCOMPARE(map->value("content_text").toString(), QStringLiteral("bold"));
        // The flags must be real booleans and not the 0 and 1 of the table, because insertSubtree
        // refuses an integer flag with a TypeError and an undo would then fail.
        QCOMPARE(map->value("is_task").typeId(), int(QMetaType::Bool));
        QCOMPARE(map->value("is_task").toBool(), true);
        QCOMPARE(map->value("is_expanded").toBool(), true);
        QCOMPARE(map->value("is_code").toBool(), false);
        QCOMPARE(map->value("completed").toBool(), false);
        QCOMPARE(map->value("due_date").toString(), QStringLiteral("2026-01-01T23:00:00.000Z"));
        QCOMPARE(map->value("created_at").toString(), QStringLiteral("2020-01-01 10:00:00"));
        QCOMPARE(map->value("updated_at"), store.column(topId, QStringLiteral("updated_at")));

        const QVariantList children = map->value("children").toList();
        QCOMPARE(children.size(), 2); // the deleted child and its subtree are left out
        // Both children are at position 0, so the lower id decides and a comes before c.
        const QVariantMap first = children[0].toMap();
        QCOMPARE(first.value("title").toString(), QStringLiteral("a"));
        QVERIFY(first.value("content").isNull());
        QVERIFY(first.value("due_date").isNull());
        QCOMPARE(first.value("children").toList().size(), 1);
        const QVariantMap grandchild = first.value("children").toList()[0].toMap();
        QCOMPARE(grandchild.value("title").toString(), QStringLiteral("a1"));
        QCOMPARE(grandchild.value("due_date").toString(), QStringLiteral("not a date"));
        // A node without children still has the key, with an empty list, so a reader of the map
        // need not handle a missing one.
        QCOMPARE(grandchild.value("children").toList().size(), 0);
        QCOMPARE(children[1].toMap().value("title").toString(), QStringLiteral("c"));

        // A deleted top and an unknown id both give no map at all, so the result has to be tested
        // before it is dereferenced.
        QVERIFY(!await(store.repo->getSubtreeRaw(gone)));
        QVERIFY(!await(store.repo->getSubtreeRaw(4242)));
    }

    void subtreeRestoreRoundTrip()
    {
        TempStore store;
        const qint64 top = store.add(QStringLiteral("top"));
        const qint64 a = store.add(QStringLiteral("a"), top);
        store.add(QStringLiteral("a1"), a);
        store.add(QStringLiteral("a2"), a);
        const qint64 b = store.add(QStringLiteral("b"), top);
        // One node gets values that a plain insert would not produce: a flag, a plain text without
        // content, and two different old times, one of them with microseconds. The round trip must
        // bring them back digit for digit.
        setColumn(store, b, QStringLiteral("is_code"), 1);
        setColumn(store, b, QStringLiteral("content_text"), QStringLiteral("code text"));
        setColumn(store, b, QStringLiteral("created_at"), QStringLiteral("2021-02-03T04:05:06.789Z"));
        setColumn(store, b, QStringLiteral("updated_at"), QStringLiteral("2022-02-03T04:05:06.789123Z"));
        const qint64 target = store.add(QStringLiteral("target"));
        store.add(QStringLiteral("existing child"), target);
        const QVariantMap original = *await(store.repo->getSubtreeRaw(top));
        // Collects the sync ids of the whole table before the restore. The originals are still
        // live next to their copies, so a reused id would name two rows.
        const QStringList syncIdsBefore = [&] {
            QStringList ids;
            for (const Row &row : allRows(store))
                ids.append(row.value("sync_id").toString());
            return ids;
        }();
        // The copies must come out dirty by their own insert; with the older rows cleaned, the
        // flag cannot be mistaken for a leftover of the set-up.
        setAll(store, QStringLiteral("sync_dirty = 0"));

        const auto spy = changeSpy(*store.repo);
        const qint64 restored = await(store.repo->insertSubtree(original, target));
        QCOMPARE(settleAndCount(*spy), 5);
        QVERIFY(restored > target);
        // The maps hold no ids or positions, so the copy and the original can be compared as a
        // whole, including the order of the children.
        QCOMPARE(*await(store.repo->getSubtreeRaw(restored)), original);
        // The top goes after the new parent's last live child; all rows are new, dirty and re-identified.
        QCOMPARE(store.column(restored, QStringLiteral("sort_order")).toLongLong(), qint64(1));
        QCOMPARE(store.column(restored, QStringLiteral("parent_id")).toLongLong(), target);
        // The top is inserted before its descendants and gets the highest id so far, so the rows
        // from that id upwards are exactly the five copies: top, a, a1, a2 and b.
        const QList<Row> rows = store.db().query(QStringLiteral("SELECT * FROM nodes WHERE id >= ? ORDER BY id"), {restored});
        QCOMPARE(rows.size(), 5);
        for (const Row &row : rows) {
            QCOMPARE(row.value("sync_dirty").toLongLong(), qint64(1));
            QVERIFY(!syncIdsBefore.contains(row.value("sync_id").toString()));
        }

        // Restoring as a root works too.
        const qint64 asRoot = await(store.repo->insertSubtree(leaf(QStringLiteral("loose")), std::nullopt));
        QVERIFY(!store.column(asRoot, QStringLiteral("parent_id")).isValid());
    }

    void insertSubtreeReadsLooseMaps()
    {
        TempStore store;
        const qint64 before = nowUsecs();
        // A map with gaps: no title, a null content and flag, a due date that is no date, and an
        // empty creation time. These are filled with defaults or dropped, in contrast to values of
        // a wrong type, which insertSubtreeTypeErrors expects to be refused.
        QVariantMap map{
            {QStringLiteral("content"), QVariant()},
            {QStringLiteral("is_task"), QVariant()},
            {QStringLiteral("due_date"), QStringLiteral("next week")},
            {QStringLiteral("created_at"), QStringLiteral("")},
            {QStringLiteral("children"),
             QVariantList{QStringLiteral("not a map"), leaf(QStringLiteral("kept")), 5,
                          QVariantMap{{QStringLiteral("title"), QVariant()}}}},
        };
        const qint64 id = await(store.repo->insertSubtree(map, std::nullopt));
        const qint64 after = nowUsecs();

        QCOMPARE(store.column(id, QStringLiteral("title")).toString(), QStringLiteral("Untitled"));
        QVERIFY(!store.column(id, QStringLiteral("content")).isValid());
        QCOMPARE(store.column(id, QStringLiteral("is_task")).toLongLong(), qint64(0));
        // An unreadable due date becomes NULL, while an unreadable creation time becomes the
        // present moment, since a node can do without the one but not the other.
        QVERIFY(!store.column(id, QStringLiteral("due_date")).isValid());
        QCOMPARE(store.column(id, QStringLiteral("content_text")).toString(), QString());
        const QString created = store.column(id, QStringLiteral("created_at")).toString();
        QVERIFY2(isNowCanonical(created, before, after), qPrintable(created));
        QCOMPARE(store.column(id, QStringLiteral("updated_at")).toString(), created);
        QStringList titles;
        for (const NodePtr &child : await(store.repo->getChildren(id)))
            titles.append(child->title);
        // Of the four list entries the text and the number are skipped, and the two maps are kept
        // in their order. A null title counts as missing and gives "Untitled".
        QCOMPARE(titles, (QStringList{"kept", "Untitled"}));

        // Children that are not a list are ignored.
        QVariantMap odd = leaf(QStringLiteral("odd"));
        odd.insert(QStringLiteral("children"), QStringLiteral("nope"));
        const qint64 oddId = await(store.repo->insertSubtree(odd, std::nullopt));
        QVERIFY(await(store.repo->getChildren(oddId)).isEmpty());
    }

    void insertSubtreeTypeErrors_data()
    {
        // Each row puts a value of the wrong type under one key. Nothing is converted: 1 and 1.0
        // are refused as flags just like the text "true", because only a real boolean is accepted.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("integer title") << "title" << QVariant(5);
        QTest::newRow("list content") << "content" << QVariant(QVariantList{1});
        QTest::newRow("text flag") << "is_task" << QVariant(QStringLiteral("yes"));
        QTest::newRow("integer flag") << "completed" << QVariant(1);
        QTest::newRow("text expanded") << "is_expanded" << QVariant(QStringLiteral("true"));
        QTest::newRow("double code flag") << "is_code" << QVariant(1.0);
    }

    void insertSubtreeTypeErrors()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);

        TempStore store;
        // At the top nothing is written.
        QVariantMap bad = leaf(QStringLiteral("bad"));
        // The bad value replaces the title when the key is "title" and is added beside it
        // otherwise.
        bad.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->insertSubtree(bad, std::nullopt)));
        // The types of a node are checked before its row is written, so a bad top leaves the table
        // empty.
        QCOMPARE(allRows(store).size(), 0);

        // Deeper down the rows already written stay.
        QVariantMap top = leaf(QStringLiteral("top"));
        // The order of the children matters: "fine" is written before the bad child throws, and
        // "never" is not reached.
        top.insert(QStringLiteral("children"), QVariantList{leaf(QStringLiteral("fine")), bad, leaf(QStringLiteral("never"))});
        QVERIFY_THROWS_EXCEPTION(TypeError, await(store.repo->insertSubtree(top, std::nullopt)));
        QStringList titles;
        for (const NodePtr &node : await(store.repo->getAllNodes()))
            titles.append(node->title);
        // A subtree is not inserted as one unit: top and fine remain after the error. A caller who
        // wants all or nothing has to remove the partial subtree itself, for which it gets no id,
        // as the call ended in an exception.
        QCOMPARE(titles, (QStringList{"top", "fine"}));
        QVERIFY(!store.db().inTransaction());
    }
};

// Starts a core application without a GUI: the queued announcements need an event loop, but no
// display is required. The moc file is included below because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNodeRepository)
#include "test_node_repository.moc"

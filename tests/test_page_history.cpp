// The page history: what an editing session keeps, the revision before another device's version
// replaces a page, the pace of revisions while typing, and the thinning and size cap.

#include <QSignalSpy>
#include <QTest>

#include "model/timestamps.h"
#include "screens/page_editor_screen.h"
#include "screens/page_history_screen.h"
#include "screens/word_diff.h"
#include "tree/tree_history.h"
#include "screens/snackbar_messenger.h"
#include "store/sqlite.h"
#include "test_support.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace std::chrono_literals;

namespace {

/// Noon (UTC) `days` days ago, plus `hours`: two such times on one day stay on one date.
QString noonDaysAgo(int days, int hours = 0)
{
    // Noon leaves room on both sides: an offset of a few hours, such as the 1 used below, cannot
    // push the time over midnight UTC into the next date.
    const QDateTime noon(QDate::currentDate().addDays(-days), QTime(12, 0), Qt::UTC);
    return DateTime::fromQDateTime(noon.addSecs(qint64(hours) * 3600)).toUtcIso();
}

// Counts back from the present moment in microseconds (86400 seconds times 1e6 per day), so
// fractions of a day work: there are 1440 minutes in a day, and 9.0 / 1440 means nine minutes ago.
// The dividend must be a floating-point number, as 9 / 1440 in integers is 0 and would mean now.
QString daysAgo(double days)
{
    return DateTime::fromUsecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - qint64(days * 86400.0 * 1e6), true)
        .toUtcIso();
}

// A store of its own for each test, holding one page titled "Seeds" with the text "Sow in March".
// The expected strings in the tests are built from these two values, so changing them here breaks
// those tests.
struct Fixture
{
    TempStore store;
    qint64 page = 0;

    Fixture()
    {
        auto node = TreeNode::create(QStringLiteral("Seeds"));
        node->content = QStringLiteral("Sow in March");
        // The content goes in as a separate argument next to the node. The id that comes back is
        // what the tests use to read columns and revisions.
        page = await(store.repo->insertNode(node, *node->content));
    }

    /// "reason: title / page" of every revision, newest first, with the whole page.
    QStringList revisions()
    {
        QStringList out;
        for (const PageRevision &listed : await(store.repo->getRevisions(page))) {
            // The listing supplies the ids, order and reasons; title and text are read per
            // revision. A missing content shows as "-", so it can't be mistaken for a page with
            // empty text.
            const auto full = await(store.repo->getRevision(listed.id));
            out << QStringLiteral("%1: %2 / %3")
                       .arg(revisionReasonText(listed.reason), full->title, full->content.value_or(QStringLiteral("-")));
        }
        return out;
    }

    // Writes the row with plain SQL instead of recordRevision, so a test can choose any time and
    // any size. The time is also stored as the content, which gives revisions of different times
    // different texts, and `bytes` is simply what the caller claims, not the length of that
    // content.
    void addRevision(qint64 node, const QString &savedAt, qint64 bytes = 10)
    {
        store.db().execute(QStringLiteral("INSERT INTO page_history (node_id, saved_at, reason, title, content, bytes) "
                                          "VALUES (?, ?, 'edit', 'T', ?, ?)"),
                           {node, savedAt, savedAt, bytes});
    }

    // Ordered by id, which is the order of insertion and not of time. Tests that compare against a
    // list therefore have to add their revisions oldest first.
    QStringList keptTimes(qint64 node)
    {
        QStringList out;
        for (const Row &row : store.db().query(QStringLiteral("SELECT saved_at FROM page_history WHERE node_id = ? ORDER BY id"), {node}))
            out << row.value(QStringLiteral("saved_at")).toString();
        return out;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. Tests that need a store build a Fixture locally, so
// they don't depend on the order they run in.
class TestPageHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editingSessionKeepsBeforeAndAfter();
    void openingWithoutEditingKeepsNothing();
    void remoteVersionKeepsTheLocalText_data();
    void remoteVersionKeepsTheLocalText();
    void typingKeepsARevisionEveryTenMinutes();
    void sameTextIsKeptOnce();
    void thinningKeepsDaysThenMonths();
    void sizeCapDropsTheOldest();
    void wordDiffMarksAddedAndRemovedWords_data();
    void wordDiffMarksAddedAndRemovedWords();
    void restoreThisVersionIsAnUndoableEdit();
};

// Pieces written as "=same", "+added", "-removed", joined by "|".
void TestPageHistory::wordDiffMarksAddedAndRemovedWords_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("same") << "Sow in March"
                          << "Sow in March"
                          << "=Sow in March";
    // A space belongs to the word before it, so "in " stays whole in the unchanged piece. Where a
    // word is replaced, the removed piece comes before the added one.
    QTest::newRow("word replaced") << "Sow in March"
                                   << "Sow in April"
                                   << "=Sow in |-March|+April";
    QTest::newRow("word added in the middle") << "Sow in March"
                                              << "Sow seeds in March"
                                              << "=Sow |+seeds |=in March";
    // A line break sticks to the preceding word just as a space does: the removed piece is
    // "two\n", and the remaining pieces join up to "one\nthree".
    QTest::newRow("line removed") << "one\ntwo\nthree"
                                  << "one\nthree"
                                  << "=one\n|-two\n|=three";
    // An empty side gives no piece of its own: the result is one added piece, without an empty "="
    // or "-" beside it.
    QTest::newRow("from nothing") << ""
                                  << "New page"
                                  << "+New page";
    QTest::newRow("to nothing") << "Old page"
                                << ""
                                << "-Old page";
    // Only the second "a " may go. Matching by word alone is not enough here, since both words
    // occur twice; the order has to be kept too.
    QTest::newRow("repeated words") << "a b a b"
                                    << "a b b"
                                    << "=a b |-a |=b";
}

void TestPageHistory::wordDiffMarksAddedAndRemovedWords()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, pieces);
    QStringList written;
    QString rebuiltFrom, rebuiltTo;
    // Same and removed pieces put together must give the old text, same and added pieces the new
    // one. For "=Sow in |-March|+April" that is "Sow in March" and "Sow in April".
    for (const DiffPiece &piece : wordDiff(from, to)) {
        const char mark = piece.kind == DiffPiece::Kind::Same ? '=' : piece.kind == DiffPiece::Kind::Added ? '+'
                                                                                                           : '-';
        written << QLatin1Char(mark) + piece.text;
        if (piece.kind != DiffPiece::Kind::Added)
            rebuiltFrom += piece.text;
        if (piece.kind != DiffPiece::Kind::Removed)
            rebuiltTo += piece.text;
    }
    QCOMPARE(written.join(QLatin1Char('|')), pieces);
    // Nothing lost either way.
    QCOMPARE(rebuiltFrom, from);
    QCOMPARE(rebuiltTo, to);
    // Page text must be escaped before it is placed in markup, or a page containing "<b>" would
    // change the formatting of the comparison. The first colour is for added text, the second for
    // removed text.
    const QString html = diffHtml(wordDiff(QStringLiteral("<b>"), QStringLiteral("<i>")), QStringLiteral("green"), QStringLiteral("red"));
    QCOMPARE(html, QStringLiteral("<s style=\"color:red\">&lt;b&gt;</s><u style=\"color:green\">&lt;i&gt;</u>"));
}

void TestPageHistory::restoreThisVersionIsAnUndoableEdit()
{
    Fixture f;
    TreeProvider tree(f.store.repo.get());
    await(tree.initialize());
    // Stores "Seeds / Sow in March" before the edit below, so the screen has an earlier version to
    // offer.
    QVERIFY(await(f.store.repo->recordRevision(f.page, RevisionReason::EditEnded)));
    TreeProvider::TextUpdate update;
    update.title = QStringLiteral("Seedlings");
    update.content = QStringLiteral("Plant out in May");
    update.plainText = update.content;
    await(tree.updateNodeText(tree.nodeById(f.page), update));
    // Clears the mark left by setting up and editing, so the 1 checked after the restore can only
    // come from the restore itself.
    f.store.db().exec(QStringLiteral("UPDATE nodes SET sync_dirty = 0"));

    SnackbarMessenger messenger;
    PageHistoryScreen screen;
    screen.setTree(&tree);
    screen.setNodeId(f.page);
    screen.setMessenger(&messenger);
    await(screen.load());
    // Nothing was selected by hand: after load() the screen already has a version selected, here
    // the only one there is.
    QCOMPARE(screen.selectedTitle(), QStringLiteral("Seeds"));
    // Since that version: "Sow" and "March" went, "Plant out" and "May" came.
    QCOMPARE(screen.comparison(), QStringLiteral("<s style=\"color:#b3261e\">Sow </s><u style=\"color:#1b7f3b\">Plant out </u>in "
                                                 "<s style=\"color:#b3261e\">March</s><u style=\"color:#1b7f3b\">May</u>"));
    // The spy has to be connected before the restore runs, as it counts only signals sent after it
    // was created.
    QSignalSpy closing(&screen, &PageHistoryScreen::closeRequested);
    await(screen.restoreFlow());
    QCOMPARE(closing.count(), 1);
    QCOMPARE(f.store.column(f.page, QStringLiteral("title")).toString(), QStringLiteral("Seeds"));
    QCOMPARE(f.store.column(f.page, QStringLiteral("content")).toString(), QStringLiteral("Sow in March"));
    // The plain text is a column of its own and must follow the content, both on restore and on
    // the undo below.
    QCOMPARE(f.store.column(f.page, QStringLiteral("content_text")).toString(), QStringLiteral("Sow in March"));
    QCOMPARE(f.store.column(f.page, QStringLiteral("sync_dirty")).toInt(), 1);
    // The text it replaced is in the history, newest first.
    QCOMPARE(f.revisions().first(), QStringLiteral("restore: Seedlings / Plant out in May"));
    // One undo takes the whole restore back, page included.
    QCOMPARE(tree.history()->undoText(), QStringLiteral("restore of \"Seedlings\""));
    QVERIFY(await(tree.history()->undo()));
    QCOMPARE(f.store.column(f.page, QStringLiteral("title")).toString(), QStringLiteral("Seedlings"));
    QCOMPARE(f.store.column(f.page, QStringLiteral("content")).toString(), QStringLiteral("Plant out in May"));
    QCOMPARE(f.store.column(f.page, QStringLiteral("content_text")).toString(), QStringLiteral("Plant out in May"));
}

void TestPageHistory::editingSessionKeepsBeforeAndAfter()
{
    Fixture f;
    TreeProvider tree(f.store.repo.get());
    await(tree.initialize());
    auto editor = std::make_unique<PageEditorScreen>();
    editor->setTree(&tree);
    editor->setNode(tree.nodeById(f.page));
    // A short delay lets the automatic save happen well within the time QTRY_COMPARE keeps
    // polling.
    editor->setAutoSaveDelay(20ms);
    await(editor->open());
    editor->contentEdited(QStringLiteral("Sow in April"));
    // Waits until the first edit has reached the store, so the session contains a real automatic
    // save before the second edit.
    QTRY_COMPARE(f.store.column(f.page, QStringLiteral("content")).toString(), QStringLiteral("Sow in April"));
    editor->contentEdited(QStringLiteral("Sow in April, water daily"));
    // Closing directly after an edit, without waiting for the automatic save, checks that the last
    // words typed are still written and kept.
    editor->close();
    // close() is not awaited, so the revisions are polled for until both have arrived.
    QTRY_COMPARE(f.revisions().size(), 2);
    // Newest first: the end of editing, and the page before the session. (A save while typing
    // keeps one only ten minutes after the last.)
    QCOMPARE(f.revisions(), (QStringList{QStringLiteral("edit: Seeds / Sow in April, water daily"), QStringLiteral("edit: Seeds / Sow in March")}));
}

void TestPageHistory::openingWithoutEditingKeepsNothing()
{
    Fixture f;
    TreeProvider tree(f.store.repo.get());
    await(tree.initialize());
    auto editor = std::make_unique<PageEditorScreen>();
    editor->setTree(&tree);
    editor->setNode(tree.nodeById(f.page));
    editor->setAutoSaveDelay(20ms);
    await(editor->open());
    // Three times the save delay, so an automatic save would have had time to run. Something that
    // must not happen can't be polled for, hence the fixed waits here and after close().
    QTest::qWait(60);
    editor->close();
    QTest::qWait(60);
    QVERIFY(f.revisions().isEmpty());
}

void TestPageHistory::remoteVersionKeepsTheLocalText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("page replaced") << "Seeds"
                                   << "Sow in May" << QStringList{QStringLiteral("another device: Seeds / Sow in March")};
    QTest::newRow("title replaced") << "Seedlings"
                                    << "Sow in March" << QStringList{QStringLiteral("another device: Seeds / Sow in March")};
    // The payload changes the row but neither its title nor its text, so there is nothing to
    // preserve and no revision is expected.
    QTest::newRow("same text, other fields") << "Seeds"
                                             << "Sow in March" << QStringList{};
}

void TestPageHistory::remoteVersionKeepsTheLocalText()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    Fixture f;
    // Makes the row look already synced at revision 1 with no local changes; the payload below
    // then arrives as the newer revision 2.
    f.store.db().exec(QStringLiteral("UPDATE nodes SET sync_dirty = 0, sync_revision = 1"));
    const NodePtr row = await(f.store.repo->getNode(f.page));
    SyncNodePayload payload;
    // The sync id ties the payload to the local row. Order and creation time are copied from that
    // row so that they don't count as differences.
    payload.syncId = *row->syncId;
    payload.title = title;
    payload.content = content;
    payload.sortOrder = row->sortOrder;
    payload.isTask = true; // something changes in every case
    payload.createdAt = row->createdAt;
    payload.updatedAt = DateTime::nowUtc();
    payload.revision = 2;
    await(f.store.repo->applyRemoteBatch({payload}, {}));
    QCOMPARE(f.store.column(f.page, QStringLiteral("content")).toString(), content);
    QCOMPARE(f.revisions(), expected);
}

void TestPageHistory::typingKeepsARevisionEveryTenMinutes()
{
    Fixture f;
    // A page without any revision is due at once.
    QVERIFY(await(f.store.repo->recordRevisionIfDue(f.page)));
    // The text has to differ from the kept one. Otherwise the refusals below could come from the
    // text being the same and would say nothing about the time.
    f.store.db().exec(QStringLiteral("UPDATE nodes SET content = 'Sow in April'"));
    QVERIFY(!await(f.store.repo->recordRevisionIfDue(f.page)));
    // Nine minutes later: still not due; eleven: due.
    f.store.db().execute(QStringLiteral("UPDATE page_history SET saved_at = ?"), {daysAgo(9.0 / 1440)});
    QVERIFY(!await(f.store.repo->recordRevisionIfDue(f.page)));
    // Moves the existing revision back in time instead of waiting. The update has no WHERE clause,
    // which is fine while the table holds a single revision.
    f.store.db().execute(QStringLiteral("UPDATE page_history SET saved_at = ?"), {daysAgo(11.0 / 1440)});
    QVERIFY(await(f.store.repo->recordRevisionIfDue(f.page)));
    QCOMPARE(f.revisions().first(), QStringLiteral("while typing: Seeds / Sow in April"));
}

void TestPageHistory::sameTextIsKeptOnce()
{
    Fixture f;
    QVERIFY(await(f.store.repo->recordRevision(f.page, RevisionReason::EditEnded)));
    QVERIFY(!await(f.store.repo->recordRevision(f.page, RevisionReason::EditEnded)));
    // A changed title alone is enough for a new revision, even though the content is the same.
    f.store.db().exec(QStringLiteral("UPDATE nodes SET title = 'Seeds!'"));
    QVERIFY(await(f.store.repo->recordRevision(f.page, RevisionReason::Restore)));
    QCOMPARE(f.revisions().size(), 2);
    // For an id without a page the call answers false and does not fail.
    QVERIFY(!await(f.store.repo->recordRevision(424242, RevisionReason::EditEnded)));
}

void TestPageHistory::thinningKeepsDaysThenMonths()
{
    Fixture f;
    // Oldest first, as they were written.
    const QString monthA1 = QStringLiteral("2020-03-02T10:00:00.000Z"), monthA2 = QStringLiteral("2020-03-20T10:00:00.000Z");
    const QString monthB = QStringLiteral("2020-04-05T10:00:00.000Z");
    // Older than the recent days but not yet reduced to months: of the two on day 30 the later one
    // stays, and day 20 keeps its only one.
    const QString day30 = noonDaysAgo(30), day30Later = noonDaysAgo(30, 1), day20 = noonDaysAgo(20);
    // Two of these share a date, yet all three must survive: revisions this recent are not thinned
    // by day.
    const QString recent1 = noonDaysAgo(3), recent2 = noonDaysAgo(3, 1), recent3 = noonDaysAgo(2);
    for (const QString &at : {monthA1, monthA2, monthB, day30, day30Later, day20, recent1, recent2, recent3})
        f.addRevision(f.page, at);
    // A revision of a row no longer in the file.
    f.addRevision(999, daysAgo(1));
    // Ten revisions go in and seven stay. In each group that is thinned the latest survives, so
    // March 2020 keeps the 20th and loses the 2nd.
    const qint64 removed = await(f.store.repo->thinPageHistory());
    QCOMPARE(f.keptTimes(f.page), (QStringList{monthA2, monthB, day30Later, day20, recent1, recent2, recent3}));
    QVERIFY(f.keptTimes(999).isEmpty());
    QCOMPARE(removed, 3); // the first of March 2020, the first of day 30, the row no longer here
    // Once thinned, nothing more goes.
    QCOMPARE(await(f.store.repo->thinPageHistory()), 0);
}

void TestPageHistory::sizeCapDropsTheOldest()
{
    Fixture f;
    // The cap is a setting stored as text and counted in megabytes.
    await(f.store.repo->setSetting(QString::fromLatin1(NodeRepository::kHistoryCapSetting), QStringLiteral("1")));
    // 307200 bytes each: three make 921600, below the 1048576 of the cap, while four make 1228800
    // and exceed it.
    const qint64 quarter = qint64(300) * 1024;
    QStringList times;
    for (int i = 0; i < 5; ++i) {
        // Runs from one day ago to 0.6 days ago, oldest first. All are too recent for thinning by
        // day or month, so whatever goes is due to the cap. The stored contents are tiny, which
        // means the `bytes` column is what gets added up.
        times << daysAgo(1 - i * 0.1);
        f.addRevision(f.page, times.last(), quarter);
    }
    // 1 MB holds three of 300 KB: the two oldest go.
    QCOMPARE(await(f.store.repo->thinPageHistory()), 2);
    QCOMPARE(f.keptTimes(f.page), times.mid(2));
}

// Starts the tests with a core application: there is an event loop for timers and awaited work,
// but no display is needed. The .moc include below it is required because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPageHistory)
#include "test_page_history.moc"

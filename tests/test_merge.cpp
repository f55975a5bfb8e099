// The merge rule on its own: page text three ways (lines, then words inside a changed passage,
// both versions kept where they collide), fields one by one, an edit against a delete, and the
// server's check of a pushed base revision.

#include <QTest>

#include "store/sync_merge.h"

using namespace twiglore;
using namespace twiglore::merge;

namespace {

// Checks mergeText, mergeNode and serverAccepts on plain values built in memory. framed() spells
// out the text expected where two versions collide: the other side first, then this side, each
// under its marker line, with no newline after the end marker. node() supplies one payload that
// the field, delete and server tests copy, so a difference in the result can only come from the
// fields a test changed. The slots ending in _data fill tables, and the slot of the same name
// without that ending runs once per row.
QString framed(const QString &other, const QString &mine)
{
    return QString::fromLatin1(kOtherMarker) + u'\n' + other + u'\n' + QString::fromLatin1(kThisMarker) + u'\n'
        + mine + u'\n' + QString::fromLatin1(kEndMarker);
}

// Sets a revision and a content, so tests can tell revision 7 from a later one and can dereference
// the content. Both timestamps are dereferenced at once, so the literals must stay parseable.
SyncNodePayload node(const QString &title, const QString &content)
{
    SyncNodePayload p;
    p.syncId = QStringLiteral("n1");
    p.title = title;
    p.content = content;
    p.sortOrder = 10;
    p.createdAt = *DateTime::parse(QStringLiteral("2026-01-02T03:04:05.000Z"));
    p.updatedAt = *DateTime::parse(QStringLiteral("2026-01-02T03:04:06.000Z"));
    p.revision = 7;
    return p;
}

} // namespace

// Holds no fields, so no test depends on what another one left behind or on the order in which Qt
// Test calls the slots.
class TestMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed in column order, so each row reads base, local, remote, expected,
    // keptBoth. A false keptBoth goes with an expected text that has no markers.
    void mergesText_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("keptBoth");

        // Five lines without a final newline, so these rows would also show a merge that adds one.
        const QString abc = QStringLiteral("alpha\nbravo\ncharlie\ndelta\necho");
        QTest::newRow("only local changed") << abc << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho") << abc
                                            << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho") << false;
        QTest::newRow("only remote changed") << abc << abc << QStringLiteral("alpha\nbravo\ncharlie\ndelta\nECHO")
                                             << QStringLiteral("alpha\nbravo\ncharlie\ndelta\nECHO") << false;
        QTest::newRow("different lines") << abc << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho")
                                         << QStringLiteral("alpha\nbravo\ncharlie\nDELTA\necho")
                                         << QStringLiteral("alpha\nBRAVO\ncharlie\nDELTA\necho") << false;
        // Bravo and charlie touch, with no unchanged line between the two changes. A merge that
        // treats neighbouring changes as one passage would report a collision here.
        QTest::newRow("adjacent lines") << abc << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho")
                                        << QStringLiteral("alpha\nbravo\nCHARLIE\ndelta\necho")
                                        << QStringLiteral("alpha\nBRAVO\nCHARLIE\ndelta\necho") << false;
        // The insertions fall before the first and after the last base line, where there is no
        // common line on one side to anchor them.
        QTest::newRow("insertions at both ends") << abc << QStringLiteral("zero\n") + abc
                                                 << abc + QStringLiteral("\nfoxtrot")
                                                 << QStringLiteral("zero\n") + abc + QStringLiteral("\nfoxtrot")
                                                 << false;
        QTest::newRow("insert and delete elsewhere")
            << abc << QStringLiteral("alpha\nbravo\nnew line\ncharlie\ndelta\necho")
            << QStringLiteral("alpha\nbravo\ncharlie\necho") << QStringLiteral("alpha\nbravo\nnew line\ncharlie\necho")
            << false;
        QTest::newRow("same change on both sides") << abc << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho")
                                                   << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho")
                                                   << QStringLiteral("alpha\nBRAVO\ncharlie\ndelta\necho") << false;
        // Both sides change the first line, so comparing lines alone would collide. The word step
        // separates them: "changed" goes in after "sentence", "over" before "there", and both land
        // in one line.
        QTest::newRow("different sentences of one line")
            << QStringLiteral("One sentence here. Another one there.\nnext")
            << QStringLiteral("One sentence changed here. Another one there.\nnext")
            << QStringLiteral("One sentence here. Another one over there.\nnext")
            << QStringLiteral("One sentence changed here. Another one over there.\nnext") << false;
        // Both sides replace "cat", so the word step cannot settle it. The frame then holds the
        // whole line from each side, not just the word, while "top" and "bottom" stay outside it.
        QTest::newRow("same word both sides")
            << QStringLiteral("top\nThe cat sat.\nbottom") << QStringLiteral("top\nThe dog sat.\nbottom")
            << QStringLiteral("top\nThe bird sat.\nbottom")
            << QStringLiteral("top\n") + framed(QStringLiteral("The bird sat."), QStringLiteral("The dog sat."))
                + QStringLiteral("\nbottom")
            << true;
        // No base line is in dispute, but nothing says which insertion comes first, so both are
        // framed between "a" and "b".
        QTest::newRow("both insert at one place")
            << QStringLiteral("a\nb") << QStringLiteral("a\nmine\nb") << QStringLiteral("a\ntheirs\nb")
            << QStringLiteral("a\n") + framed(QStringLiteral("theirs"), QStringLiteral("mine")) + QStringLiteral("\nb")
            << true;
        // A removal leaves no text to keep, so the changed line wins without markers and keptBoth
        // stays false.
        QTest::newRow("removed on one side, changed on the other")
            << QStringLiteral("a\nold\nb") << QStringLiteral("a\nb") << QStringLiteral("a\nnew\nb")
            << QStringLiteral("a\nnew\nb") << false;
        // The base here is known and empty, which is not the same as the std::nullopt passed in
        // unknownBaseLosesNoLine().
        QTest::newRow("empty base, both wrote")
            << QString() << QStringLiteral("mine") << QStringLiteral("theirs")
            << framed(QStringLiteral("theirs"), QStringLiteral("mine")) << true;
        // Split at newlines, the page ends in an empty third line. It has to survive exactly once
        // while the two neighbouring lines change on opposite sides.
        QTest::newRow("trailing newline kept") << QStringLiteral("a\nb\n") << QStringLiteral("A\nb\n")
                                               << QStringLiteral("a\nB\n") << QStringLiteral("A\nB\n") << false;
    }

    // In the rows without a frame the expected text would be the same with local and remote
    // swapped. Only the framed rows show which argument is which, as the remote text comes first
    // there.
    void mergesText()
    {
        QFETCH(QString, base);
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, expected);
        QFETCH(bool, keptBoth);
        const TextMerge merged = mergeText(base, local, remote);
        QCOMPARE(merged.text, expected);
        QCOMPARE(merged.keptBoth, keptBoth);
    }

    // Without a known base only what both sides share counts as common: every line of either
    // side survives, and the shared lines once.
    void unknownBaseLosesNoLine()
    {
        // The additions sit in different places: "only here" between the shared lines, "only
        // there" after them. They therefore never compete, and no markers are expected.
        const QString local = QStringLiteral("shared 1\nonly here\nshared 2");
        const QString remote = QStringLiteral("shared 1\nshared 2\nonly there");
        const TextMerge merged = mergeText(std::nullopt, local, remote);
        // Splitting makes the count compare whole lines. A count of 1 rules out both a lost line
        // and a shared line written twice.
        const QStringList lines = merged.text.split(u'\n');
        for (const QString &line : {QStringLiteral("shared 1"), QStringLiteral("only here"),
                                    QStringLiteral("shared 2"), QStringLiteral("only there")})
            QCOMPARE(lines.count(line), 1);
        QVERIFY(!merged.keptBoth);
    }

    // Random edits on two sides of one text: every line either side added is in the merge.
    void randomEditsKeepEveryAddedLine()
    {
        // Every base line is different, so a line can match only itself when the sides are
        // compared.
        QStringList baseLines;
        for (int i = 0; i < 60; ++i)
            baseLines.append(QStringLiteral("base line %1").arg(i));
        // The fixed seed gives the same edits on every run, so a round named in a failure can be
        // repeated.
        quint32 seed = 12345;
        // Returns 0 to n - 1 for a positive n. The unsigned product wraps at 32 bits by
        // definition, and the low 16 bits are dropped because they repeat quickly in this kind of
        // generator.
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(n));
        };
        // Each round starts again from the untouched base, while the seed runs on, so the edits
        // differ from round to round.
        for (int round = 0; round < 200; ++round) {
            QStringList sides[2] = {baseLines, baseLines};
            QStringList added;
            for (int s = 0; s < 2; ++s) {
                for (int e = 0; e < 4; ++e) {
                    // Round, side and edit number make each added line unique, so finding it in
                    // the merge proves that this very edit survived.
                    const QString line = QStringLiteral("round %1 side %2 edit %3").arg(round).arg(s).arg(e);
                    // The + 1 allows a position just past the last line, which means an append.
                    // That is why the replace branch checks the bound before indexing.
                    const int at = next(int(sides[s].size()) + 1);
                    // Only lines still starting with "base" are replaced. Overwriting a line added
                    // earlier in the round would remove it from the input, yet it would still be
                    // listed in added.
                    if (next(3) == 0 && at < sides[s].size() && sides[s][at].startsWith(u"base"))
                        sides[s][at] = line; // replaces a base line
                    else
                        sides[s].insert(at, line);
                    added.append(line);
                }
            }
            const TextMerge merged =
                mergeText(baseLines.join(u'\n'), sides[0].join(u'\n'), sides[1].join(u'\n'));
            const QStringList lines = merged.text.split(u'\n');
            for (const QString &line : added)
                QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(line)));
        }
    }

    // differs tells whether the result still has something the server lacks. With masks 0 and 3
    // the server's title and task flag are taken as they are, so it is false.
    void mergesFields_data()
    {
        QTest::addColumn<int>("localChange");
        QTest::addColumn<int>("remoteChange");
        QTest::addColumn<QString>("expectTitle");
        QTest::addColumn<bool>("expectTask");
        QTest::addColumn<qint64>("expectSort");
        QTest::addColumn<bool>("keptBoth");
        QTest::addColumn<bool>("differs");
        // Changes: 1 title, 2 task flag, 4 position.
        QTest::newRow("title here, task there") << 1 << 2 << "Local" << true << qint64(10) << false << true;
        QTest::newRow("move here, title there") << 4 << 1 << "Remote" << false << qint64(99) << false << true;
        QTest::newRow("only remote changed") << 0 << 3 << "Remote" << true << qint64(10) << false << false;
        // The server's title stays, but the local one is written into the page, so the result
        // differs from the remote although the titles agree.
        QTest::newRow("both retitled") << 1 << 1 << "Remote" << false << qint64(10) << true << true;
    }

    void mergesFields()
    {
        QFETCH(int, localChange);
        QFETCH(int, remoteChange);
        const SyncNodePayload base = node(QStringLiteral("Base"), QStringLiteral("page"));
        SyncNodePayload local = base;
        SyncNodePayload remote = base;
        // Base and local stay at 7, so the revision 8 checked below can only come from the remote.
        remote.revision = 8;
        if (localChange & 1)
            local.title = QStringLiteral("Local");
        if (remoteChange & 1)
            remote.title = QStringLiteral("Remote");
        if (localChange & 2)
            local.isTask = true;
        if (remoteChange & 2)
            remote.isTask = true;
        // Position is applied to the local side alone; a remote mask of 4 would change nothing.
        if (localChange & 4)
            local.sortOrder = 99;
        const NodeMerge merged = mergeNode(base, local, remote);
        QTEST(merged.merged.title, "expectTitle");
        QTEST(merged.merged.isTask, "expectTask");
        QTEST(merged.merged.sortOrder, "expectSort");
        QTEST(merged.keptBoth, "keptBoth");
        QTEST(merged.differsFromRemote, "differs");
        QCOMPARE(merged.merged.revision, std::optional<qint64>(8));
        // The title that lost must be the last line of the page, under its marker, so a user can
        // still find it.
        if (merged.keptBoth)
            QVERIFY(merged.merged.content->endsWith(QString::fromLatin1(kThisTitleMarker) + QStringLiteral("\nLocal")));
    }

    // Unlike a title, a due date that loses is not written into the page. It is only named in
    // serverKept, and as nothing local remains, the result equals the remote.
    void otherFieldBothChangedKeepsServer()
    {
        const SyncNodePayload base = node(QStringLiteral("T"), QStringLiteral("p"));
        SyncNodePayload local = base;
        SyncNodePayload remote = base;
        local.dueDate = DateTime::parse(QStringLiteral("2026-05-01T00:00:00.000Z"));
        remote.dueDate = DateTime::parse(QStringLiteral("2026-06-01T00:00:00.000Z"));
        const NodeMerge merged = mergeNode(base, local, remote);
        QCOMPARE(merged.merged.dueDate, remote.dueDate);
        QCOMPARE(merged.serverKept, QStringList{QStringLiteral("due date")});
        QVERIFY(!merged.differsFromRemote);
    }

    // A repeat rule is a field like the due date: set on one side, it is taken; set differently
    // on both, the server's stays and the note is named.
    void repeatRuleMerges()
    {
        const SyncNodePayload base = node(QStringLiteral("T"), QStringLiteral("p"));
        SyncNodePayload local = base;
        SyncNodePayload remote = base;
        local.repeatRule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
        remote.title = QStringLiteral("Renamed");
        NodeMerge merged = mergeNode(base, local, remote);
        QCOMPARE(merged.merged.repeatRule, local.repeatRule);
        QCOMPARE(merged.merged.title, QStringLiteral("Renamed"));
        QVERIFY(merged.differsFromRemote);

        // The second merge keeps the rename and adds a remote rule, so the rule is now the only
        // clash. The title changed on one side and is not listed.
        remote.repeatRule = QStringLiteral("FREQ=DAILY");
        merged = mergeNode(base, local, remote);
        QCOMPARE(merged.merged.repeatRule, remote.repeatRule);
        QCOMPARE(merged.serverKept, QStringList{QStringLiteral("repeat")});
    }

    // otherEdits speaks of the side that does not delete. Each outcome is tested in both
    // directions, so neither side is favoured.
    void editAgainstDelete_data()
    {
        QTest::addColumn<bool>("localDeletes");
        QTest::addColumn<bool>("otherEdits");
        QTest::addColumn<bool>("expectDeleted");
        QTest::newRow("remote delete, local edit") << false << true << false;
        QTest::newRow("local delete, remote edit") << true << true << false;
        QTest::newRow("remote delete, no local edit") << false << false << true;
        QTest::newRow("local delete, no remote edit") << true << false << true;
    }

    void editAgainstDelete()
    {
        QFETCH(bool, localDeletes);
        QFETCH(bool, otherEdits);
        const SyncNodePayload base = node(QStringLiteral("T"), QStringLiteral("p"));
        SyncNodePayload local = base;
        SyncNodePayload remote = base;
        // The references let one body serve both directions: whichever payload deletes, the other
        // gets the edit.
        SyncNodePayload &deleting = localDeletes ? local : remote;
        SyncNodePayload &editing = localDeletes ? remote : local;
        deleting.deleted = true;
        if (otherEdits)
            editing.content = QStringLiteral("p\nmore");
        else
            editing.isExpanded = true; // a view change is no edit
        const NodeMerge merged = mergeNode(base, local, remote);
        QTEST(merged.merged.deleted, "expectDeleted");
        // The deleting side still holds "p", so this shows that the node comes back with the
        // edited page.
        if (otherEdits)
            QCOMPARE(merged.merged.content, std::optional<QString>(QStringLiteral("p\nmore")));
    }

    // A delete made after the edit reached the deleting device (its version holds the edit) is
    // no delete of an unseen edit: it stands.
    void deleteThatSawTheEditStands()
    {
        const SyncNodePayload base = node(QStringLiteral("T"), QStringLiteral("p"));
        SyncNodePayload local = base;
        local.title = QStringLiteral("Renamed here");
        // Copied after the rename, so the deleting version carries the new title. Copied from
        // base, it would be a delete against an unseen edit.
        SyncNodePayload remote = local;
        remote.deleted = true;
        QVERIFY(mergeNode(base, local, remote).merged.deleted);
    }

    // The stored row is at revision 5. A base revision decides alone, whatever the clocks say: 5
    // passes although a year older, 4 fails although a year newer. Without one the later time
    // wins, and a tie goes to the push.
    void serverCheck_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("baseRevision");    // -1: none
        QTest::addColumn<int>("incomingAgeDays"); // incoming updated_at minus stored, in days
        QTest::addColumn<bool>("accepted");
        QTest::newRow("new row") << false << -1 << 0 << true;
        QTest::newRow("base is stored revision") << true << 5 << -365 << true;
        QTest::newRow("base is stale, clock a year ahead") << true << 4 << 365 << false;
        QTest::newRow("no base, newer wins") << true << -1 << 1 << true;
        QTest::newRow("no base, older loses") << true << -1 << -1 << false;
        QTest::newRow("no base, tie goes to push") << true << -1 << 0 << true;
    }

    void serverCheck()
    {
        QFETCH(bool, exists);
        QFETCH(int, baseRevision);
        QFETCH(int, incomingAgeDays);
        SyncNodePayload stored = node(QStringLiteral("T"), QStringLiteral("p"));
        stored.revision = 5;
        SyncNodePayload incoming = stored;
        // Clears the copied 5, so the push refers to a revision through baseRevision alone.
        incoming.revision.reset();
        // A day is 86 400 000 000 microseconds and 365 of them are 31 536 000 000 000, far beyond
        // 32 bits, so the sum is done in 64.
        incoming.updatedAt = DateTime::fromUsecsSinceEpoch(
            stored.updatedAt.usecsSinceEpoch() + qint64(incomingAgeDays) * 86'400'000'000LL, true);
        if (baseRevision >= 0)
            incoming.baseRevision = baseRevision;
        QTEST(serverAccepts(exists ? std::optional(stored) : std::nullopt, incoming), "accepted");
    }
};

// Runs on a core application without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"

// Search: the repository query (matching, order, cap, literal wildcards, deleted rows), the
// snippet, the highlighting, and the search page's typing rules.

#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "screens/search_screen.h"
#include "settings/settings_provider.h"
#include "model/uuid.h"
#include "store/settings_repository.h"
#include "store/worker_store.h"
#include "store/search_tokenizer.h"
#include "test_support.h"
#include "transfer/data_io.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

Q_DECLARE_METATYPE(twiglore::SearchScreen::Span)

namespace {

// Inserts one page through the repository and returns its row id. The insert is awaited, so the
// row can be searched as soon as this returns. Without `parent` the page becomes a root.
qint64 addPage(TempStore &store, const QString &title, const QString &text = {},
               std::optional<qint64> parent = std::nullopt)
{
    auto node = TreeNode::create(title);
    node->parentId = parent;
    // The text goes in twice: as the node's content and, in the insert below, as the separate text
    // argument that is searched. An empty text leaves the content as TreeNode::create made it.
    if (!text.isEmpty())
        node->content = text;
    return await(store.repo->insertNode(node, text));
}

/// Items below `root` with this object name, also those a view made (they are not QObject children).
void collectItems(QQuickItem *root, const QString &name, QList<QQuickItem *> *found)
{
    // Walks the visual tree depth first, a parent before its children, and does not test `root`
    // itself. Matches are appended to what `found` already holds, so a caller that polls has to
    // clear the list before each try.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found->append(child);
        collectItems(child, name, found);
    }
}

// Turns each hit into one string of id and snippet, such as "7 xx<mark>abc</mark>xx", or "7 " for
// a hit in the title alone. Comparing two such lists checks ids, order, count and snippets in one
// step.
QStringList hitsOf(const QList<SearchResult> &results)
{
    QStringList hits;
    for (const SearchResult &result : results)
        hits.append(QString::number(result.node->id.value_or(-1)) + u" "_s + result.snippet);
    return hits;
}

// The same rows searched without the index: a copy of the file, opened with the index turned
// off, so that its search reads every row. Searches through the index must give exactly these
// hits (ids and snippets), in this order, for every query.
QStringList plainSearch(TempStore &store, const QString &query)
{
    // Declared before the helper, so it is destroyed after it: the copy's file is given up before
    // its directory is removed.
    QTemporaryDir dir;
    // The variable holds for the whole process, so it is set just around constructing the helper
    // and its first connection(), then removed again. Left set, it would also reach stores that
    // later tests open.
    qputenv("TWIGLORE_SEARCH_INDEX", "0");
    DatabaseHelper helper(dir.filePath(u"plain.db"_s));
    // The copy is made anew on each call, so it holds the rows as they are at that moment,
    // including edits the test has just made.
    helper.connection().copyFrom(store.db());
    qunsetenv("TWIGLORE_SEARCH_INDEX");
    // Without this check a copy that still had an index would compare the index with itself and
    // prove nothing. The returned text cannot equal a hit list, whose entries start with a number,
    // so the caller's comparison fails and shows the reason.
    if (helper.hasSearchIndex())
        return {u"the copy searched through an index"_s};
    // The same search() runs on the copy. Matching, order and snippets come from the same class,
    // so a difference in the results points at the way through the index.
    NodeRepository repository(&helper);
    return hitsOf(await(repository.search(query)));
}

// Rows for comparing indexed and plain search: enough of them that common words take the path for
// many candidates. With `bulkHalf`, the second half is written as bulk work (left to the index's
// catch-up, which does not run here).
void writeSearchRows(TempStore &store, bool bulkHalf)
{
    // Rows are written with plain SQL instead of the repository, which keeps thousands of inserts
    // quick and sets sync_deleted directly. One transaction holds them all, and deferSearchIndex()
    // is called inside it.
    SqliteConnection &db = store.db();
    Transaction tx(db);
    const QString insert = u"INSERT INTO nodes (title, content_text, sync_deleted) VALUES (?, ?, ?)"_s;
    // Titles repeat so that equal titles are ordered by id; every seventh row is deleted.
    for (int i = 0; i < 6'000; ++i) {
        // Rows 0 to 2999 are inserted before this call and the rest after it. The special pages
        // below come after it too, so with `bulkHalf` a query for a rare word such as "xylophone"
        // depends on rows the index does not hold yet.
        if (bulkHalf && i == 3'000)
            store.helper->deferSearchIndex();
        // For i = 1001 this writes the title "Bulk 001 common" and the text "gram everyday words
        // 1001", deleted because 1001 = 7 × 143. The number in the title repeats every 1000 rows,
        // so each title occurs six times, while the number in the text is unique.
        db.execute(insert, {u"Bulk %1 common"_s.arg(i % 1'000, 3, 10, QLatin1Char('0')), u"gram everyday words %1"_s.arg(i), qint64(i % 7 == 0)});
    }
    const QList<QStringList> pages = {
        {u"Xylophone lessons"_s, u""_s}, {u"xylophone"_s, u"a XYLOPHONE too"_s}, {u"Music"_s, u"the xylophone"_s}, {u"École"_s, u"l'école est finie"_s}, {u"Greek"_s, u"σοφία"_s}, {u"🌲🌲x"_s, u""_s}, {u"Latin"_s, u"e.g., this"_s}, {u"Quote"_s, u"they say \"hi\""_s}, {u"Query words"_s, u"a OR b* c"_s}, {u"100% sure"_s, u"1000 sure"_s}, {u"a_b"_s, u"axb"_s}, {u"c\\d"_s, u""_s}, {u"Spaces"_s, u"x y z"_s},
        // Common words in a few titles: those rank first though many pages hold them.
        {u"Zz everyday words"_s, u""_s},
        {u"Everyday words in a title"_s, u""_s},
        {u"title words"_s, u"gram"_s},
        {u"A broken\ntitle"_s, u""_s}};
    for (const QStringList &page : pages)
        db.execute(insert, {page[0], page[1], 0});
    // The one row that holds this word is deleted, so a search for "tombstone" must come back
    // empty in every comparison.
    db.execute(insert, {u"tombstone"_s, u"tombstone"_s, 1});
    tx.commit();
}

// Pages a reader would look for in many ways: every script's case and accents, words in any
// order, typos. Each query of `findsWhatAReaderWould` lists the titles it must find.
void writeReaderRows(TempStore &store)
{
    // The pages come in near pairs, so that a rule that is too loose shows up as an extra title:
    // "100% sure" beside "1000 sure", "a_b" beside "axb", and "Seed" beside the pages with
    // "seeds".
    const QList<QStringList> pages = {
        {u"Über den Fluss"_s, u"Eine Reise ÜBER die Brücke"_s},
        {u"Café"_s, u"un café noir"_s},
        {u"Decomposed"_s, u"cafe\u0301 written with a combining accent"_s},
        {u"Straße"_s, u""_s},
        {u"STRASSE am See"_s, u""_s},
        {u"Größe"_s, u"GROẞE in capitals"_s},
        {u"Łódź trip"_s, u"we went to ŁÓDŹ"_s},
        {u"Λόγος"_s, u"ΛΟΓΟΣ και λογοσ"_s},
        {u"Москва"_s, u"МОСКВА зимой, ёлка"_s},
        {u"Buy garden seeds"_s, u""_s},
        {u"Seeds and garden tools"_s, u""_s},
        {u"Gardening seedsman"_s, u""_s},
        {u"Spring"_s, u"seeds go into the garden"_s},
        {u"Later"_s, u"gardeners fill seedsboxes"_s},
        {u"Only garden"_s, u"nothing else"_s},
        {u"Rhubarb crumble"_s, u""_s},
        {u"Encyclopedia"_s, u"of everything"_s},
        {u"Lexicon"_s, u"an encyclopedias reference"_s},
        {u"100% sure"_s, u""_s},
        {u"1000 sure"_s, u""_s},
        {u"a_b"_s, u""_s},
        {u"axb"_s, u""_s},
        {u"Seed"_s, u""_s},
    };
    SqliteConnection &db = store.db();
    Transaction tx(db);
    for (const QStringList &page : pages)
        db.execute(u"INSERT INTO nodes (title, content_text) VALUES (?, ?)"_s, {page[0], page[1]});
    // Holds both words of the query "gone garden" and is deleted. "Gone" stands in no other row,
    // so any hit for that query would be this one.
    db.execute(u"INSERT INTO nodes (title, content_text, sync_deleted) VALUES ('Gone garden seeds', '', 1)"_s);
    tx.commit();
}

// Keeps the order of the hits but drops ids and snippets. Tests that compare titles therefore
// check which pages were found and how they rank, not what the snippet says.
QStringList titlesOf(const QList<SearchResult> &results)
{
    QStringList titles;
    for (const SearchResult &result : results)
        titles.append(result.node->title);
    return titles;
}

} // namespace

// Two kinds of store serve the tests. init() makes a small one anew for each test and each data
// row, and tests may change it freely. The large ones are filled by the first test that needs them
// and then kept, so tests must only read them: a write, or a catch-up run on m_behind, would
// change what later rows see.
class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void query_data();
    void query();
    void cappedAtFifty();
    void snippetOfEachHit();
    void indexedAgreesWithPlain_data();
    void indexedAgreesWithPlain();
    // Qt Test looks for a data slot named after the test, so a test that shares a table needs its
    // own forwarding slot. A row added to the shared table runs in all three comparisons, and its
    // hit count has to hold for each of them.
    void everyWayAgreesWithPlain_data() { indexedAgreesWithPlain_data(); }
    void everyWayAgreesWithPlain();
    void notCaughtUpAgreesWithPlain_data() { indexedAgreesWithPlain_data(); }
    void notCaughtUpAgreesWithPlain();
    void findsWhatAReaderWould_data();
    void findsWhatAReaderWould();
    void capCountsEveryGroup();
    void indexFollowsEveryWrite();
    void rowsFromAnotherProgramAreFound();
    void olderFileGetsItsIndexOnce();
    void indexWithoutTitleTokensIsBuiltAgain();
    void editsDuringCatchUpAreKept();
    void bulkWritesAreIndexedAfterwards_data();
    void bulkWritesAreIndexedAfterwards();
    void largePullEditingIndexedRows_data();
    void largePullEditingIndexedRows();
    void makeSnippet_data();
    void makeSnippet();
    void highlightSpans_data();
    void highlightSpans();
    void highlightedHtmlEscapesText();

    void typingQuicklyRunsOneSearch();
    void blankQueryShowsHintAndReadsNothing();
    void rowsCarryPathsAndCount();
    void noMatchesText();
    void pathsOfAllHitsInOneQuery();
    void longSnippetIsCutToThreeLinesWithAnEllipsis();
    void clearingKeepsNothing();
    void closedScreenDropsResults();
    void openingAHitAsksToReplaceThePage();
    void enterSearchesFirstThenOpens();
    void recentHitsComeFirst_data();
    void recentHitsComeFirst();
    void keyBeforeTheRowsActsOnArrival_data();
    void keyBeforeTheRowsActsOnArrival();
    void emptyFieldShowsTheRecentPages();

private:
    // Declared before m_tree, which keeps a raw pointer to this store's repository. Members are
    // destroyed in reverse order, so the tree goes first, as it does in cleanup().
    std::unique_ptr<TempStore> m_store;
    std::unique_ptr<TreeProvider> m_tree;
    // Rows for comparing indexed and plain search, made once: enough of them that common words
    // take the path for many candidates.
    std::unique_ptr<TempStore> m_bulk;
    // The same rows, the second half written as bulk work whose indexing has not run yet.
    std::unique_ptr<TempStore> m_behind;
    // `writeReaderRows`, made once.
    std::unique_ptr<TempStore> m_reader;
};

void TestSearch::initTestCase()
{
    // The index is on unless turned off; these tests hold its results to the plain scan's.
    qunsetenv("TWIGLORE_SEARCH_INDEX");
}

// Qt Test calls this before each test function and again before each of its data rows, so every
// run starts from the same pages. Three live pages hold "abc": one in its title and two in their
// text alone. Several tests count on exactly three.
void TestSearch::init()
{
    m_store = std::make_unique<TempStore>();
    m_tree = std::make_unique<TreeProvider>(m_store->repo.get());
    TempStore &s = *m_store;
    const qint64 projects = addPage(s, u"Projects"_s);
    // The match is in capitals and in the text only, and the title starts with Z. The page
    // therefore comes last for "abc", and its snippet shows whether the case is kept as written.
    addPage(s, u"Zebra notes"_s, u"the ABC plan for spring"_s, projects);
    addPage(s, u"abc title only"_s);
    addPage(s, u"alpha"_s, u"xxabcxx"_s, projects);
    // Inserted and then deleted through the repository, which keeps the row and flags it:
    // indexFollowsEveryWrite later brings this same row back by clearing sync_deleted.
    const qint64 gone = addPage(s, u"Deleted abc"_s, u"abc abc"_s);
    await(s.repo->deleteNode(gone));
    // This pair and the file_name pair catch a query whose % or _ is taken as a LIKE wildcard: it
    // would find both pages of the pair instead of one.
    addPage(s, u"100% sure"_s);
    addPage(s, u"1000 sure"_s);
    addPage(s, u"file_name"_s);
    addPage(s, u"filexname"_s);
    addPage(s, u"back\\slash"_s);
    addPage(s, u"Recipe"_s, u"Stored only in the page: rhubarb"_s);
}

void TestSearch::cleanup()
{
    // The tree provider goes first because it points into the store's repository. The shared large
    // stores are left alone here, so they outlive the single test.
    m_tree.reset();
    m_store.reset();
}

void TestSearch::query_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");

    // Title hits first (by title, ignoring case), then text-only hits by title.
    QTest::newRow("title before text") << u"abc"_s << QStringList{u"abc title only"_s, u"alpha"_s, u"Zebra notes"_s};
    // Spaces and the tab around the query are dropped before matching. Kept, they would have to
    // occur in the page, and none of the three would be found.
    QTest::newRow("trimmed") << u"   abc \t"_s << QStringList{u"abc title only"_s, u"alpha"_s, u"Zebra notes"_s};
    QTest::newRow("ignores ASCII case") << u"ABC"_s << QStringList{u"abc title only"_s, u"alpha"_s, u"Zebra notes"_s};
    QTest::newRow("blank") << u"   "_s << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
    // As a wildcard, "0%" would match any text with a 0 in it and so find "1000 sure" too. Taken
    // literally, it finds the one title where 0 is followed by a percent sign.
    QTest::newRow("percent is literal") << u"0%"_s << QStringList{u"100% sure"_s};
    QTest::newRow("underscore is literal") << u"file_name"_s << QStringList{u"file_name"_s};
    // As a wildcard, a lone underscore matches any single character and would return every live
    // page. One hit shows that it is escaped even when it is the whole query.
    QTest::newRow("lone underscore") << u"_"_s << QStringList{u"file_name"_s};
    // The query is three characters: k, one backslash, s. A backslash that also serves as the
    // escape character in a pattern has to be escaped itself, or it would swallow the s after it.
    QTest::newRow("backslash is literal") << u"k\\s"_s << QStringList{u"back\\slash"_s};
    QTest::newRow("text only") << u"rhubarb"_s << QStringList{u"Recipe"_s};
    QTest::newRow("deleted never found") << u"Deleted"_s << QStringList{};
    QTest::newRow("nothing") << u"quince"_s << QStringList{};
}

void TestSearch::query()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QCOMPARE(titlesOf(await(m_store->repo->search(query))), titles);
    // The tree state only passes it on.
    QCOMPARE(titlesOf(await(m_tree->search(query))), titles);
}

void TestSearch::cappedAtFifty()
{
    // Sixty pages match in the same way, so the title alone decides their order. The two-digit
    // number makes text order equal number order; without it "Item 10" would sort before "Item 2"
    // and the last title kept would not be "Item 49".
    for (int i = 0; i < 60; ++i)
        addPage(*m_store, u"Item %1"_s.arg(i, 2, 10, QLatin1Char('0')), u"common word"_s);
    const QList<SearchResult> results = await(m_store->repo->search(u"common"_s));
    QCOMPARE(results.size(), 50);
    QCOMPARE(results.first().node->title, u"Item 00"_s);
    QCOMPARE(results.last().node->title, u"Item 49"_s);
}

void TestSearch::snippetOfEachHit()
{
    const QList<SearchResult> results = await(m_store->repo->search(u"abc"_s));
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0].snippet, QString()); // title-only hit
    QCOMPARE(results[1].snippet, u"xx<mark>abc</mark>xx"_s);
    QCOMPARE(results[2].snippet, u"the <mark>ABC</mark> plan for spring"_s);
    QVERIFY(results[1].node->id.has_value());
    // The hit carries the page's content as well as its title, so a caller can show the page
    // without reading it again.
    QCOMPARE(results[1].node->content, std::optional<QString>(u"xxabcxx"_s));
}

void TestSearch::indexedAgreesWithPlain_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("hits"); // how many hits the plain search finds, to show the row tests something

    QTest::newRow("one letter") << u"e"_s << 50;
    QTest::newRow("two letters") << u"am"_s << 50;
    QTest::newRow("three letters") << u"ram"_s << 50;
    QTest::newRow("common in titles and text") << u"common"_s << 50;
    QTest::newRow("common in text only") << u"everyday"_s << 50;
    // Matches the titles "Bulk 010" to "Bulk 019", six rows each. That is more live rows than the
    // cap, so the test also fixes which of the rows with equal titles are kept.
    QTest::newRow("title prefix") << u"Bulk 01"_s << 50;
    QTest::newRow("rare word") << u"xylophone"_s << 3;
    QTest::newRow("ASCII case") << u"XyLoPhOnE"_s << 3;
    QTest::newRow("accented, same case") << u"école"_s << 1;
    QTest::newRow("accented, other case") << u"ÉCOLE"_s << 1;
    QTest::newRow("accent missing") << u"ecole"_s << 1;
    QTest::newRow("Greek, other case") << u"ΣΟΦΊΑ"_s << 1;
    QTest::newRow("Greek, no accent") << u"σοφια"_s << 1;
    QTest::newRow("Greek, same case") << u"σοφία"_s << 1;
    QTest::newRow("emoji") << u"🌲🌲x"_s << 1;
    QTest::newRow("punctuation") << u"e.g.,"_s << 1;
    QTest::newRow("double quote") << u"say \"hi\""_s << 1;
    QTest::newRow("FTS syntax is text") << u"a OR b*"_s << 1;
    // Read as a wildcard this would also match titles such as "Bulk 100 common" and many numbers
    // in the texts. One hit shows that the percent sign is matched as a character.
    QTest::newRow("percent literal") << u"100%"_s << 1;
    QTest::newRow("underscore literal") << u"a_b"_s << 1;
    QTest::newRow("backslash literal") << u"c\\d"_s << 1;
    QTest::newRow("deleted only") << u"tombstone"_s << 0;
    // "Bulk 000" to "Bulk 009" are 60 rows, nine of them deleted (i = 0, 7, 1001, 1008, 2002,
    // 2009, 3003, 4004 and 5005). The 51 left are just over the cap, so counting deleted rows
    // towards the 50 would show up as missing hits.
    QTest::newRow("deleted among many") << u"Bulk 00"_s << 50;
    // The page "Spaces" holds "x y" as written. The three xylophone pages follow because both
    // letters occur in them, and words of a query may match inside longer words.
    QTest::newRow("spaces inside") << u"x y"_s << 4;
    QTest::newRow("words in any order") << u"words everyday"_s << 50;
    QTest::newRow("words, one of them rare") << u"lessons xylophone"_s << 1;
    // Quotes ask for the phrase alone. Three pages hold "xylophone", but "the" stands directly
    // before it only in the text of "Music".
    QTest::newRow("quoted phrase") << u"\"the xylophone\""_s << 1;
    // No page holds "xylophome", so the nearest known word is taken, and the three xylophone pages
    // are found as if it had been spelled right.
    QTest::newRow("typo in a rare word") << u"xylophome"_s << 3;
    QTest::newRow("typo beside a common word") << u"xylophome lessons"_s << 1;
    QTest::newRow("typo in a common word") << u"everydey"_s << 50;
    QTest::newRow("nothing") << u"quince"_s << 0;
    QTest::newRow("phrase of common words, few titles") << u"everyday words"_s << 50;
    QTest::newRow("phrase of common words, no title") << u"gram everyday"_s << 50;
    QTest::newRow("common words, phrase nowhere") << u"words gram"_s << 50;
    QTest::newRow("words in titles and pages") << u"common gram"_s << 50;
    // Two titles hold both words, "Everyday words in a title" and "title words". "Zz everyday
    // words" lacks the one and the title with the line break lacks the other.
    QTest::newRow("words, some titles hold both") << u"words title"_s << 2;
    QTest::newRow("typo beside common words") << u"everydey words"_s << 50;
    QTest::newRow("accented title and page") << u"école est"_s << 1;
    // The title has a line break where the query has a space, and the page must be found all the
    // same.
    QTest::newRow("title with a line break") << u"broken title"_s << 1;
}

void TestSearch::indexedAgreesWithPlain()
{
    QFETCH(QString, query);
    QFETCH(int, hits);
    // The first data row of this test or of everyWayAgreesWithPlain fills the store, and later
    // rows reuse it. Writing thousands of rows again for every query would dominate the run.
    if (!m_bulk) {
        m_bulk = std::make_unique<TempStore>();
        writeSearchRows(*m_bulk, false);
        QVERIFY(m_bulk->helper->hasSearchIndex());
    }
    // Every row is in the index, so the search below goes through it.
    QVERIFY(m_bulk->helper->searchIndexCurrent());
    const QStringList plain = plainSearch(*m_bulk, query);
    // Checked against the fixed count first. If both searches returned nothing they would agree
    // with each other, and the comparison below would pass without testing anything.
    QCOMPARE(plain.size(), hits);
    QCOMPARE(hitsOf(await(m_bulk->repo->search(query))), plain);
}

void TestSearch::everyWayAgreesWithPlain()
{
    QFETCH(QString, query);
    QFETCH(int, hits);
    if (!m_bulk) {
        m_bulk = std::make_unique<TempStore>();
        writeSearchRows(*m_bulk, false);
    }
    QVERIFY(m_bulk->helper->searchIndexCurrent());
    const QStringList plain = plainSearch(*m_bulk, query);
    QCOMPARE(plain.size(), hits);
    // Each way search can take through the index, from reading every candidate to walking every
    // title, on rows few enough for a test.
    for (const auto &[few, many] : {std::pair{0, 0}, std::pair{0, 100'000}, std::pair{3, 100'000}, std::pair{60, 100'000},
                                    std::pair{60, 200}, std::pair{2'000, 2'500}}) {
        // The limits belong to the class, not to one repository, so they would carry over into
        // later searches. The call returns the previous pair for putting back.
        const auto previous = NodeRepository::setSearchCandidateLimits(few, many);
        const QStringList found = hitsOf(await(m_bulk->repo->search(query)));
        // Restored before the check below: QVERIFY2 leaves the function when it fails, and the
        // changed limits would then stay in force for the tests that follow.
        NodeRepository::setSearchCandidateLimits(previous.first, previous.second);
        QVERIFY2(found == plain, qPrintable(u"with limits %1 and %2"_s.arg(few).arg(many)));
    }
}

void TestSearch::notCaughtUpAgreesWithPlain()
{
    QFETCH(QString, query);
    QFETCH(int, hits);
    // Kept apart from m_bulk because the state matters as well as the rows: this store has to stay
    // behind for every data row, so no test may run the catch-up on it.
    if (!m_behind) {
        m_behind = std::make_unique<TempStore>();
        writeSearchRows(*m_behind, true);
    }
    // Rows written as bulk work are not in the index until its catch-up has run; search must not
    // miss them meanwhile.
    QVERIFY(!m_behind->helper->searchIndexCurrent());
    const QStringList plain = plainSearch(*m_behind, query);
    // The same counts as for the fully indexed store, because deferring the index changes where a
    // row is looked up and not whether it is a hit.
    QCOMPARE(plain.size(), hits);
    QCOMPARE(hitsOf(await(m_behind->repo->search(query))), plain);
}

void TestSearch::findsWhatAReaderWould_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("snippets"); // of the first hits, as many as given

    QTest::newRow("umlaut, lower case finds capital") << u"über"_s << QStringList{u"Über den Fluss"_s}
                                                      << QStringList{u"Eine Reise <mark>ÜBER</mark> die Brücke"_s};
    // An empty snippet list means that snippets are not compared for this row with fixed text.
    // They are still compared with the plain search's.
    QTest::newRow("umlaut left out") << u"uber"_s << QStringList{u"Über den Fluss"_s} << QStringList{};
    // The second page writes é as an e followed by a combining accent. It has to match like the
    // single character, and the mark has to take in the accent as well, or the accent would be
    // torn from its letter.
    QTest::newRow("accent left out") << u"cafe"_s << QStringList{u"Café"_s, u"Decomposed"_s}
                                     << QStringList{u"un <mark>café</mark> noir"_s,
                                                    u"<mark>cafe\u0301</mark> written with a combining accent"_s};
    QTest::newRow("capitals and accent") << u"CAFÉ"_s << QStringList{u"Café"_s, u"Decomposed"_s} << QStringList{};
    // Both titles match once ß is read as ss. In the order, ASCII case is ignored and then s sorts
    // before ß, which puts "STRASSE am See" first.
    QTest::newRow("sharp s as ss") << u"strasse"_s << QStringList{u"STRASSE am See"_s, u"Straße"_s} << QStringList{};
    QTest::newRow("capital sharp s") << u"GRÖẞE"_s << QStringList{u"Größe"_s}
                                     << QStringList{u"<mark>GROẞE</mark> in capitals"_s};
    QTest::newRow("sharp s inside ss") << u"sse am"_s << QStringList{u"STRASSE am See"_s} << QStringList{};
    QTest::newRow("stroke letters") << u"lodz"_s << QStringList{u"Łódź trip"_s}
                                    << QStringList{u"we went to <mark>ŁÓDŹ</mark>"_s};
    // The query ends in the final form of sigma, while the text has the capital and later the
    // ordinary small one. All three count as the same letter, and the snippet marks the first
    // place that matches.
    QTest::newRow("Greek final sigma") << u"λογος"_s << QStringList{u"Λόγος"_s}
                                       << QStringList{u"<mark>ΛΟΓΟΣ</mark> και λογοσ"_s};
    QTest::newRow("Greek capitals") << u"ΛΌΓΟΣ"_s << QStringList{u"Λόγος"_s} << QStringList{};
    QTest::newRow("Cyrillic capitals") << u"москва"_s << QStringList{u"Москва"_s}
                                       << QStringList{u"<mark>МОСКВА</mark> зимой, ёлка"_s};
    QTest::newRow("Cyrillic yo as ye") << u"елка"_s << QStringList{u"Москва"_s}
                                       << QStringList{u"МОСКВА зимой, <mark>ёлка</mark>"_s};
    // The phrase first; then every word in any order: title before page, whole words before parts.
    QTest::newRow("words in any order")
        << u"garden seeds"_s
        << QStringList{u"Buy garden seeds"_s, u"Seeds and garden tools"_s, u"Gardening seedsman"_s, u"Spring"_s, u"Later"_s}
        << QStringList{QString(), QString(), QString(), u"<mark>seeds</mark> go into the <mark>garden</mark>"_s,
                       u"<mark>garden</mark>ers fill <mark>seeds</mark>boxes"_s};
    // "Seeds and garden tools" and the other pages with both words drop out, because the quotes
    // demand the words side by side and in this order.
    QTest::newRow("quoted: the phrase only") << u"\"garden seeds\""_s << QStringList{u"Buy garden seeds"_s}
                                             << QStringList{};
    QTest::newRow("quoted, other case") << u"\"GARDEN SEEDS\""_s << QStringList{u"Buy garden seeds"_s}
                                        << QStringList{};
    // "rubarb" has six letters and lacks the h of "rhubarb", so it is one edit away. One edit is
    // forgiven from five letters on.
    QTest::newRow("one letter off from five") << u"rubarb"_s << QStringList{u"Rhubarb crumble"_s} << QStringList{};
    // In this word of twelve letters two are exchanged, e and i, which counts as two edits. Words
    // of nine letters or more are allowed two.
    QTest::newRow("two off from nine")
        << u"encyclopidea"_s << QStringList{u"Encyclopedia"_s, u"Lexicon"_s}
        << QStringList{QString(), u"an <mark>encyclopedias</mark> reference"_s};
    // Seven letters allow one edit, but this needs two: the missing u put in and the second b
    // taken out. So nothing is found, although "Rhubarb crumble" is close.
    QTest::newRow("two off under nine") << u"rhbarbb"_s << QStringList{} << QStringList{};
    // There is a page titled "Seed", but a word of four letters has to match as typed. Forgiving
    // an edit in words this short would bring in too many unrelated ones.
    QTest::newRow("four letters never forgiven") << u"sede"_s << QStringList{} << QStringList{};
    // "Seed" is one letter away and is still left out: words are forgiven only when the typed word
    // is found nowhere. With a single word, parts of words rank like whole ones, so "Gardening
    // seedsman" comes before "Seeds and garden tools" by title.
    QTest::newRow("a word found is not forgiven") << u"seeds"_s
                                                  << QStringList{u"Buy garden seeds"_s, u"Gardening seedsman"_s,
                                                                 u"Seeds and garden tools"_s, u"Later"_s, u"Spring"_s}
                                                  << QStringList{};
    // Reading "rubarb" as "rhubarb" does not help here, because no page holds both that word and
    // "garden". Each word of a query has to be found in the page.
    QTest::newRow("typo beside a word in order") << u"garden rubarb"_s << QStringList{} << QStringList{};
    QTest::newRow("typo beside a word found") << u"crumble rubarb"_s << QStringList{u"Rhubarb crumble"_s}
                                              << QStringList{};
    QTest::newRow("percent literal") << u"0%"_s << QStringList{u"100% sure"_s} << QStringList{};
    QTest::newRow("underscore literal") << u"a_b"_s << QStringList{u"a_b"_s} << QStringList{};
    QTest::newRow("deleted never found") << u"gone garden"_s << QStringList{} << QStringList{};
}

void TestSearch::findsWhatAReaderWould()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, snippets);
    if (!m_reader) {
        m_reader = std::make_unique<TempStore>();
        writeReaderRows(*m_reader);
    }
    const QList<SearchResult> results = await(m_reader->repo->search(query));
    // Confirms that the titles compared below came from a search with a complete index. Otherwise
    // the comparison with the plain search at the end would say little about the index.
    QVERIFY(m_reader->helper->searchIndexCurrent());
    QCOMPARE(titlesOf(results), titles);
    // The list may be shorter than the hits, and only its entries are compared. The titles were
    // compared first and a mismatch ends the test there, so at(i) stays in range.
    for (qsizetype i = 0; i < snippets.size(); ++i)
        QCOMPARE(results.at(i).snippet, snippets.at(i));
    // Reading every row instead finds the same.
    QCOMPARE(hitsOf(results), plainSearch(*m_reader, query));
}

void TestSearch::capCountsEveryGroup()
{
    // 30 hits of the phrase and 30 of the words in another order: the phrase hits all, then the
    // first 20 of the others.
    for (int i = 0; i < 30; ++i) {
        // The two kinds are inserted in turn, so their ids alternate. A result ordered by id would
        // mix Pair and Swap pages and could not pass the checks on positions 29 and 30.
        addPage(*m_store, u"Pair %1"_s.arg(i, 2, 10, QLatin1Char('0')), u"plum tart"_s);
        addPage(*m_store, u"Swap %1"_s.arg(i, 2, 10, QLatin1Char('0')), u"tart with plum"_s);
    }
    const QStringList titles = titlesOf(await(m_store->repo->search(u"plum tart"_s)));
    QCOMPARE(titles.size(), 50);
    QCOMPARE(titles.at(0), u"Pair 00"_s);
    QCOMPARE(titles.at(29), u"Pair 29"_s);
    QCOMPARE(titles.at(30), u"Swap 00"_s);
    QCOMPARE(titles.at(49), u"Swap 19"_s);
}

void TestSearch::indexFollowsEveryWrite()
{
    TempStore &s = *m_store;
    const QStringList queries = {u"abc"_s, u"rhubarb"_s, u"quince"_s, u"sure"_s};
    // Compares the index with a fresh plain copy after each step. QCOMPARE returns from this
    // lambda and not from the test, so a failure is recorded and the later steps still run.
    const auto agree = [&] {
        for (const QString &query : queries)
            QCOMPARE(hitsOf(await(s.repo->search(query))), plainSearch(s, query));
    };
    // Renamed, rewritten, soft-deleted, restored by sync, removed for good.
    const QList<SearchResult> before = await(s.repo->search(u"rhubarb"_s));
    QCOMPARE(before.size(), 1);
    // The node still has its old content with "rhubarb" in it; just the title is changed here. The
    // text handed to updateNode is what gets searched, which is why "rhubarb" must find nothing
    // afterwards.
    NodePtr recipe = before.first().node;
    recipe->title = u"Quince jam"_s;
    await(s.repo->updateNode(recipe, u"no longer a red stalk"_s));
    agree();
    QCOMPARE(await(s.repo->search(u"quince"_s)).size(), 1);
    QCOMPARE(await(s.repo->search(u"rhubarb"_s)).size(), 0);
    // Written with SQL, past the repository, so the index can learn of it only through the
    // database's triggers. The row already existed and has to turn up again for "abc".
    s.db().execute(u"UPDATE nodes SET sync_deleted = 0 WHERE title = 'Deleted abc'"_s);
    agree();
    // Removes the row itself instead of flagging it, which is a different path for the index: the
    // entry has to go although there is no row left to read its text from.
    s.db().execute(u"DELETE FROM nodes WHERE title = 'alpha'"_s);
    agree();
    await(s.repo->deleteAllNodes());
    agree();
    // Asks the index table directly. A search through the repository could hide a leftover entry,
    // because there would be no row to show for it.
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH '\"abc\"'"_s).toInt(), 0);
    // The index's own check: every entry agrees with the rows it was made from.
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
}

void TestSearch::rowsFromAnotherProgramAreFound()
{
    // Another program (SQLite without anything of ours, as the sqlite3 shell is) writes the file
    // while the app is closed: rows added, renamed, removed. It needs nothing the app registers,
    // and on the next start the app folds its rows into the index.
    TempStore &s = *m_store;
    // The id is read now because the row is renamed while the app's connection is closed, and its
    // old title will no longer find it.
    const qint64 zebra = s.db().scalar(u"SELECT id FROM nodes WHERE title = 'Zebra notes'"_s).toLongLong();
    // Closes the app's connection before the other one writes, so the app cannot notice the
    // changes as they happen. It has to find them when it opens the file again.
    s.helper->close();
    {
        // The inner scope closes this connection before the helper reopens the file. It is a bare
        // connection made without the helper, so whatever the helper sets up on its own
        // connections is absent here.
        SqliteConnection shell(s.path());
        shell.exec(u"INSERT INTO nodes (title, content_text) VALUES ('Ärger im Büro', 'SCHÖNE Grüße')"_s);
        shell.exec(u"UPDATE nodes SET title = 'Quagga notes', content_text = 'ÉLAN' WHERE id = %1"_s.arg(zebra));
        shell.exec(u"DELETE FROM nodes WHERE title = 'Recipe'"_s);
    }
    s.helper->connection();
    QVERIFY(s.helper->searchIndexCurrent());
    // True means there was work to do. The index already counts as current above although rows
    // still wait in nodes_search_pending; the catch-up empties that table, as the next check
    // shows.
    QVERIFY(await(s.helper->catchUpSearchIndex()));
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search_pending"_s).toInt(), 0);
    // This command makes FTS5 check its own structure, and with rank 1 also compare the entries
    // with the rows they were made from. It runs after the pending rows are folded in.
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
    // The app writes on as before.
    addPage(s, u"Arger again"_s);
    const QList<std::pair<QString, QStringList>> expected = {
        {u"arger"_s, {u"Arger again"_s, u"Ärger im Büro"_s}},
        {u"schone grusse"_s, {u"Ärger im Büro"_s}},
        {u"elan"_s, {u"Quagga notes"_s}},
        {u"zebra"_s, {}},
        {u"rhubarb"_s, {}},
    };
    for (const auto &[query, titles] : expected) {
        QCOMPARE(titlesOf(await(s.repo->search(query))), titles);
        QCOMPARE(hitsOf(await(s.repo->search(query))), plainSearch(s, query));
    }
    // Nothing in the index for the old texts: every entry matches a row as it is now.
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH '\"zeb\"'"_s).toInt(), 0);
    // "rhu" are the first three letters of "rhubarb", which stood in the text of the deleted
    // "Recipe". Asking the index itself shows that the entry is gone, and not just hidden by the
    // missing row.
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH '\"rhu\"'"_s).toInt(), 0);
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
}

void TestSearch::olderFileGetsItsIndexOnce()
{
    TempStore &s = *m_store;
    const QStringList queries = {u"abc"_s, u"rhubarb"_s, u"sure"_s};
    // The hits are recorded while the index is whole. They then serve as the measure twice: with
    // the empty index, and again after it has been filled.
    QHash<QString, QStringList> expected;
    for (const QString &query : queries)
        expected.insert(query, hitsOf(await(s.repo->search(query))));
    // A file written before the index existed has neither it nor its triggers.
    s.db().exec(u"DROP TRIGGER nodes_search_insert; DROP TRIGGER nodes_search_update; "
                "DROP TRIGGER nodes_search_delete; DROP TABLE nodes_search; DROP TABLE nodes_search_state; "
                "DROP INDEX idx_nodes_title_nocase"_s);
    // Counts every row, deleted ones included, because progress is reported over the whole table.
    // A count of live rows would not match the total the listener receives.
    const qint64 total = s.db().scalar(u"SELECT COUNT(*) FROM nodes"_s).toLongLong();
    s.helper->close();

    QList<qint64> reported;
    // Checks inside the listener end just the listener when they fail, but the failure still
    // counts against the test. The collected values show later that nothing was reported while
    // opening and that the build ran from 0 to the total.
    s.helper->setProgressListener([&](LongWork work, qint64 done, qint64 all) {
        QVERIFY(work == LongWork::SearchIndex);
        QCOMPARE(all, total);
        reported.append(done);
    });
    // Opening it only makes the empty index: search reads every row until it is filled.
    s.helper->connection();
    // Two separate states: the index exists as soon as the file is opened, but it is not current
    // while old rows are missing from it. Search has to go by the second, or it would find nothing
    // in an empty index.
    QVERIFY(s.helper->hasSearchIndex());
    QVERIFY(!s.helper->searchIndexCurrent());
    QVERIFY(reported.isEmpty());
    for (const QString &query : queries)
        QCOMPARE(hitsOf(await(s.repo->search(query))), expected.value(query));

    // Returns true because it had rows to index. After the file is opened again below, the same
    // call returns false and reports no progress, which shows that the finished state is kept in
    // the file.
    QVERIFY(await(s.helper->catchUpSearchIndex()));
    QVERIFY(s.helper->searchIndexCurrent());
    // The rows written before the index are in it.
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH 'rhu'"_s).toInt(), 1);
    QCOMPARE(reported.first(), 0);
    QCOMPARE(reported.last(), total);
    for (const QString &query : queries)
        QCOMPARE(hitsOf(await(s.repo->search(query))), expected.value(query));
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);

    // Built once: the next open has nothing to build.
    s.helper->close();
    reported.clear();
    s.helper->connection();
    QVERIFY(s.helper->searchIndexCurrent());
    QVERIFY(!await(s.helper->catchUpSearchIndex()));
    QVERIFY(reported.isEmpty());
}

void TestSearch::indexWithoutTitleTokensIsBuiltAgain()
{
    TempStore &s = *m_store;
    // The third query needs both places: "zebra" stands in the title and "plan" in the text of the
    // same page.
    const QStringList queries = {u"abc"_s, u"rhubarb"_s, u"zebra plan"_s};
    QHash<QString, QStringList> expected;
    for (const QString &query : queries)
        expected.insert(query, hitsOf(await(s.repo->search(query))));
    // A file of the version before: its index (the same table) has no title tokens.
    s.db().exec(u"INSERT INTO nodes_search (nodes_search) VALUES ('delete-all'); "
                "INSERT INTO nodes_search (rowid, folded) SELECT id, lower(title || char(10) || COALESCE(content_text, '')) "
                "FROM nodes WHERE title NOT LIKE '%abc%'; PRAGMA user_version = 7"_s);
    // The index left behind lacks the pages with "abc" in their title, and the file says version
    // 7. If the next open took this index as it stands, the search for "abc" would miss "abc title
    // only".
    s.helper->close();

    s.helper->connection();
    // Opening raises the version at once, before the rebuild has run. That the index is out of
    // date therefore has to be remembered apart from the version, as the next check shows.
    QCOMPARE(s.db().scalar(u"PRAGMA user_version"_s).toInt(), DatabaseHelper::kSchemaVersion);
    // Not trusted: search reads every row until the index is built again.
    QVERIFY(!s.helper->searchIndexCurrent());
    for (const QString &query : queries)
        QCOMPARE(hitsOf(await(s.repo->search(query))), expected.value(query));
    QVERIFY(await(s.helper->catchUpSearchIndex()));
    QVERIFY(s.helper->searchIndexCurrent());
    // Words from titles are entered with a marker character in front. For "Zebra notes" that gives
    // the marker followed by "zeb", an entry the hand-made older index above does not have, so
    // finding exactly one proves the rebuild.
    const QString titleToken = u"\""_s + QLatin1Char(kSearchTitleMarker) + u"zeb\""_s;
    QCOMPARE(s.db().scalar(u"SELECT COUNT(*) FROM nodes_search WHERE nodes_search MATCH ?"_s, {titleToken}).toInt(), 1);
    for (const QString &query : queries)
        QCOMPARE(hitsOf(await(s.repo->search(query))), expected.value(query));
}

void TestSearch::editsDuringCatchUpAreKept()
{
    TempStore &s = *m_store;
    SqliteConnection &db = s.db();
    {
        // The scope ends the transaction before the catch-up starts. Deferring comes first inside
        // it, so that all 12,000 rows are left out of the index; they are enough to need more than
        // one step.
        Transaction tx(db);
        s.helper->deferSearchIndex();
        for (int i = 0; i < 12'000; ++i)
            db.execute(u"INSERT INTO nodes (title, content_text) VALUES (?, 'plain words')"_s, {u"Row %1"_s.arg(i)});
        tx.commit();
    }
    // The edits below address rows by offset, since the inserts of one transaction get consecutive
    // ids: first + 10 is "Row 10" and first + 11'000 is "Row 11000".
    const qint64 first = db.scalar(u"SELECT MIN(id) FROM nodes WHERE title = 'Row 0'"_s).toLongLong();
    // The catch-up does its first step and waits for the event loop; edits come in between, on
    // rows it has indexed and on rows it has not reached yet.
    QCoro::Task<bool> catchUp = s.helper->catchUpSearchIndex();
    // The task was started but not awaited. A QCoro task runs at once up to its first wait, so
    // control is back here with the index half built, and nothing more is indexed until the event
    // loop runs.
    QVERIFY(!s.helper->searchIndexCurrent());
    db.execute(u"UPDATE nodes SET title = 'quince early' WHERE id = ?"_s, {first + 10});
    db.execute(u"UPDATE nodes SET title = 'quince late' WHERE id = ?"_s, {first + 11'000});
    db.execute(u"DELETE FROM nodes WHERE id = ?"_s, {first + 20});
    db.execute(u"INSERT INTO nodes (title, content_text) VALUES ('quince new', '')"_s);
    // Awaiting runs the event loop and lets the remaining steps finish. The task has to be moved
    // in, because a task cannot be copied.
    QVERIFY(await(std::move(catchUp)));
    QVERIFY(s.helper->searchIndexCurrent());
    for (const QString &query : {u"quince"_s, u"Row 20"_s, u"Row 10"_s, u"plain"_s})
        QCOMPARE(hitsOf(await(s.repo->search(query))), plainSearch(s, query));
    // The early, the late and the new row. A catch-up that wrote back a text it had read before
    // the edit would lose one of the renamed ones.
    QCOMPARE(await(s.repo->search(u"quince"_s)).size(), 3);
    db.exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
}

void TestSearch::bulkWritesAreIndexedAfterwards_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<int>("found"); // hits for "bulkword" once the work is done (the cap is 50)
    // Work on a worker thread indexes its rows in its own transaction; work on this thread leaves
    // them to the catch-up, which runs in steps.
    QTest::addColumn<bool>("indexedByTheWork");

    QTest::newRow("import") << u"import"_s << 1 << true;
    QTest::newRow("import replacing the tree") << u"import replace"_s << 1 << true;
    // All 1,000 pulled rows hold the word, so the 50 here is the cap and not the number of
    // matches.
    QTest::newRow("large pull") << u"pull"_s << 50 << false;
    QTest::newRow("large pull on a worker") << u"pull on a worker"_s << 50 << true;
    QTest::newRow("replace from server") << u"replace from server"_s << 1 << false;
    QTest::newRow("long paste") << u"paste"_s << 50 << false;
}

void TestSearch::bulkWritesAreIndexedAfterwards()
{
    QFETCH(QString, work);
    QFETCH(int, found);
    QFETCH(bool, indexedByTheWork);
    TempStore &s = *m_store;
    // The imported page also holds "rhubarb", so that query covers an old and a new page at once,
    // or the new one alone when the import replaces the tree.
    const QString json = uR"({"version": 1, "tree": [{"title": "Bulkword import", "content": "imported rhubarb"}]})"_s;
    if (work.startsWith(u"import"_s)) {
        DataIO io(s.helper.get());
        await(io.importJson(json, std::nullopt, work.endsWith(u"replace"_s)));
    } else if (work == u"paste"_s) {
        // The tree state is loaded before the outline is pasted into it. With nullptr as the
        // parent, the lines go in at the top level.
        await(m_tree->initialize());
        std::vector<PastedLine> lines;
        lines.reserve(1'000);
        for (int i = 0; i < 1'000; ++i)
            lines.push_back({i % 2, u"bulkword line %1"_s.arg(i)});
        await(m_tree->insertOutline(nullptr, lines));
    } else {
        QList<SyncNodePayload> payloads;
        // Both pulls bring 1,000 rows. Replacing from the server brings a single one, which must
        // still count as bulk work, since the rows it removes have to leave the index too.
        const int count = work.startsWith(u"pull"_s) ? 1'000 : 1;
        for (int i = 0; i < count; ++i) {
            SyncNodePayload payload;
            payload.syncId = newUuidV4();
            payload.title = u"Bulkword %1"_s.arg(i);
            payload.createdAt = payload.updatedAt = DateTime::nowUtc();
            payload.revision = i + 1;
            payloads.append(payload);
        }
        NodeRepository::RemoteBatchOptions options;
        options.replaceAll = work == u"replace from server"_s;
        if (work.endsWith(u"on a worker"_s)) {
            // The lambda captures copies of the payloads and options, because it runs on another
            // thread. It uses the repository passed to it, which belongs to the worker's store,
            // and not the one of this thread.
            std::function<QCoro::Task<NodeRepository::RemoteBatchResult>(NodeRepository &)> pull =
                [payloads, options](NodeRepository &repo) { return repo.applyRemoteBatch(payloads, options); };
            await(onWorkerStore(s.helper.get(), std::move(pull)));
        } else {
            await(s.repo->applyRemoteBatch(payloads, options));
        }
    }
    // Whether the index holds the new rows yet or not, search finds them.
    QCOMPARE(s.helper->searchIndexCurrent(), indexedByTheWork);
    // The misspelled "bulkwort" is left out of this round. Typos are matched against the words
    // taken from indexed rows, and some kinds of work have not indexed theirs yet.
    for (const QString &query : {u"bulkword"_s, u"rhubarb"_s, u"abc"_s})
        QCOMPARE(hitsOf(await(s.repo->search(query))), plainSearch(s, query));
    QCOMPARE(await(s.repo->search(u"bulkword"_s)).size(), found);

    // The catch-up finds nothing to do after work that indexed its rows itself.
    QCOMPARE(await(s.helper->catchUpSearchIndex()), !indexedByTheWork);
    QVERIFY(s.helper->searchIndexCurrent());
    // A typo is matched against the words the index took from the new rows.
    for (const QString &query : {u"bulkword"_s, u"rhubarb"_s, u"abc"_s, u"bulkwort"_s})
        QCOMPARE(hitsOf(await(s.repo->search(query))), plainSearch(s, query));
    QCOMPARE(await(s.repo->search(u"bulkword"_s)).size(), found);
    // No row holds "bulkwort", which has eight letters and is one edit from "bulkword". It has to
    // find as many pages as the right spelling.
    QCOMPARE(await(s.repo->search(u"bulkwort"_s)).size(), found);
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
}

void TestSearch::largePullEditingIndexedRows_data()
{
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("on this thread") << false;
    QTest::newRow("on a worker") << true;
}

void TestSearch::largePullEditingIndexedRows()
{
    // A large pull that changes the texts of rows the index already holds: search must find them
    // by their new texts and no longer by their old ones, and the index must stay sound.
    QFETCH(bool, onWorker);
    // Uses a store of its own instead of m_store, so the pulled rows are all there is to find.
    TempStore s;
    const auto payloads = [](const QString &title, int revision) {
        QList<SyncNodePayload> list;
        for (int i = 0; i < 1'000; ++i) {
            SyncNodePayload payload;
            // The sync ids depend on i alone, so both calls make the same 1,000 ids. The second
            // batch therefore changes the rows of the first instead of adding new ones.
            payload.syncId = u"00000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
            payload.title = title.arg(i);
            payload.createdAt = DateTime::fromUsecsSinceEpoch(1'700'000'000'000'000, true);
            payload.updatedAt = DateTime::fromUsecsSinceEpoch(1'700'000'000'000'000 + revision, true);
            // The first batch gets the revisions 1000 to 1999 and the second 2000 to 2999, with an
            // update time one microsecond later. Each renamed row is thus newer than its stored
            // version by either measure.
            payload.revision = revision * 1'000 + i;
            list.append(payload);
        }
        return list;
    };
    await(s.repo->applyRemoteBatch(payloads(u"Plumtree %1"_s, 1), {}));
    await(s.helper->catchUpSearchIndex());
    QVERIFY(s.helper->searchIndexCurrent());
    QCOMPARE(await(s.repo->search(u"plumtree"_s)).size(), 50);

    const QList<SyncNodePayload> renamed = payloads(u"Quincefruit %1"_s, 2);
    if (onWorker) {
        std::function<QCoro::Task<NodeRepository::RemoteBatchResult>(NodeRepository &)> pull =
            [renamed](NodeRepository &repo) { return repo.applyRemoteBatch(renamed, {}); };
        await(onWorkerStore(s.helper.get(), std::move(pull)));
    } else {
        await(s.repo->applyRemoteBatch(renamed, {}));
    }
    // Called for both cases. After the worker has indexed its own rows there may be nothing left
    // to do, so the result is not checked, just the state that follows.
    await(s.helper->catchUpSearchIndex());
    QVERIFY(s.helper->searchIndexCurrent());
    for (const QString &query : {u"quincefruit"_s, u"plumtree"_s, u"fruit 99"_s}) {
        const QStringList plain = plainSearch(s, query);
        QCOMPARE(hitsOf(await(s.repo->search(query))), plain);
    }
    QCOMPARE(await(s.repo->search(u"quincefruit"_s)).size(), 50);
    // "plumtree" must find nothing although 1,000 rows once held it: entries for the old titles
    // have to be taken out when the new ones go in.
    QCOMPARE(await(s.repo->search(u"plumtree"_s)).size(), 0);
    s.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 1)"_s);
}

void TestSearch::makeSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("snippet");

    const QString ell = u"\u2026"_s;
    // Forty characters is the most a snippet keeps on each side of the match, so the rows below
    // test just at that length and just beyond it.
    const QString before40 = QString(40, QLatin1Char('a'));
    const QString after40 = QString(40, QLatin1Char('b'));
    QTest::newRow("empty text") << QString() << u"x"_s << QString();
    QTest::newRow("no occurrence") << u"hello"_s << u"xyz"_s << QString();
    QTest::newRow("case as written") << u"xxabcxx"_s << u"ABC"_s << u"xx<mark>abc</mark>xx"_s;
    QTest::newRow("capitals in text") << u"Hello WORLD"_s << u"world"_s << u"Hello <mark>WORLD</mark>"_s;
    QTest::newRow("first occurrence") << u"one two one"_s << u"one"_s << u"<mark>one</mark> two one"_s;
    // With exactly 40 characters on either side nothing is left out, so no ellipsis is added.
    QTest::newRow("exactly 40 each side") << (before40 + u"KEY"_s + after40) << u"key"_s
                                          << (before40 + u"<mark>KEY</mark>"_s + after40);
    // One character more on each side is enough for a cut. The z is dropped and an ellipsis takes
    // its place, so the snippet has the same length as if the z had been kept.
    QTest::newRow("cut at both ends") << (u"z"_s + before40 + u"KEY"_s + after40 + u"z"_s) << u"key"_s
                                      << (ell + before40 + u"<mark>KEY</mark>"_s + after40 + ell);
    QTest::newRow("cut at the start only") << (u"zz"_s + before40 + u"KEY"_s) << u"key"_s
                                           << (ell + before40 + u"<mark>KEY</mark>"_s);
    QTest::newRow("line breaks kept") << u"a\nkey\nb"_s << u"key"_s << u"a\n<mark>key</mark>\nb"_s;
    // Marks fall on the characters as written, whatever folding made of them.
    QTest::newRow("accent folded") << u"un Café noir"_s << u"cafe"_s << u"un <mark>Café</mark> noir"_s;
    QTest::newRow("combining accent kept") << u"x cafe\u0301 y"_s << u"café"_s << u"x <mark>cafe\u0301</mark> y"_s;
    // ß is compared as the two letters ss, yet it is one character in the text. The mark goes
    // around that character, and positions in the folded text have to be mapped back.
    QTest::newRow("sharp s is two letters") << u"Straße"_s << u"ss"_s << u"Stra<mark>ß</mark>e"_s;
    // The match ends in the middle of the folded ß. Half a character cannot be marked, so the mark
    // is widened to take in the whole one.
    QTest::newRow("half of a sharp s") << u"Straße"_s << u"as"_s << u"Str<mark>aß</mark>e"_s;
    // Each tree takes two UTF-16 units. If folding or mapping counted it as one, the mark would
    // start too early, inside the text before the match.
    QTest::newRow("after a surrogate pair") << u"🌲🌲 ÖL"_s << u"ol"_s << u"🌲🌲 <mark>ÖL</mark>"_s;
    QTest::newRow("final sigma") << u"ΛΟΓΟΣ"_s << u"λογος"_s << u"<mark>ΛΟΓΟΣ</mark>"_s;
    // There are 41 é before the match and 40 are kept. The limit counts characters as they stand
    // in the page, so it must not shift when folding changes their length.
    QTest::newRow("cut counts the text as written")
        << (QString(41, u'é') + u"KEY"_s) << u"key"_s << (ell + QString(40, u'é') + u"<mark>KEY</mark>"_s);
}

void TestSearch::makeSnippet()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, snippet);
    QCOMPARE(NodeRepository::makeSnippet(text, query), snippet);
}

void TestSearch::highlightSpans_data()
{
    using Span = SearchScreen::Span;
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QList<Span>>("spans");

    // An empty snippet gives no span at all, not a single empty one, so a hit in the title alone
    // leaves nothing to draw.
    QTest::newRow("empty") << QString() << QList<Span>{};
    QTest::newRow("plain") << u"no marks"_s << QList<Span>{{u"no marks"_s, false}};
    QTest::newRow("middle") << u"xx<mark>abc</mark>yy"_s
                            << QList<Span>{{u"xx"_s, false}, {u"abc"_s, true}, {u"yy"_s, false}};
    // Marks at the very start and end must not produce empty spans around them. The three expected
    // spans are the two marked letters and the dash.
    QTest::newRow("two, at the edges") << u"<mark>a</mark>-<mark>b</mark>"_s
                                       << QList<Span>{{u"a"_s, true}, {u"-"_s, false}, {u"b"_s, true}};
    QTest::newRow("across a line break") << u"x<mark>a\nb</mark>"_s
                                         << QList<Span>{{u"x"_s, false}, {u"a\nb"_s, true}};
    QTest::newRow("markers are case-sensitive") << u"<MARK>a</MARK>"_s << QList<Span>{{u"<MARK>a</MARK>"_s, false}};
}

void TestSearch::highlightSpans()
{
    QFETCH(QString, snippet);
    QFETCH(QList<SearchScreen::Span>, spans);
    QCOMPARE(SearchScreen::highlightSpans(snippet), spans);
}

void TestSearch::highlightedHtmlEscapesText()
{
    // The text has markup of its own, which must be shown as characters, while the two mark tags
    // become styling. The first color is the background and the second the text color; the line
    // break turns into a br tag.
    const QString html = SearchScreen::highlightedHtml(u"<b>x</b> & <mark>a<i></mark>\nend"_s,
                                                       QColor(u"#112233"_s), QColor(u"#445566"_s));
    QCOMPARE(html, u"&lt;b&gt;x&lt;/b&gt; &amp; "
                   "<span style=\"font-weight:700; background-color:#112233; color:#445566\">a&lt;i&gt;</span>"
                   "<br>end"_s);
}

void TestSearch::typingQuicklyRunsOneSearch()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    // Each edit starts the wait again. The pauses of 100 ms are shorter than the default delay, so
    // after three edits no search has run and generation() is still 0.
    screen.queryEdited(u"a"_s);
    QTest::qWait(100);
    screen.queryEdited(u"ab"_s);
    QTest::qWait(100);
    screen.queryEdited(u"abc"_s);
    QCOMPARE(screen.generation(), 0);
    QVERIFY(screen.searchPending());
    QTRY_COMPARE_WITH_TIMEOUT(screen.generation(), 1, 1000);
    // Waits on after the first search, so that a second one left over from the earlier edits would
    // have time to run and be counted.
    QTest::qWait(400);
    QCOMPARE(screen.generation(), 1);
    QCOMPARE(screen.rows().size(), 3);
    QCOMPARE(screen.bodyState(), u"results"_s);
    QCOMPARE(screen.countText(), u"3 matches"_s);
    QVERIFY(!screen.loading());
}

void TestSearch::blankQueryShowsHintAndReadsNothing()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    // The short delay makes the 50 ms wait below long enough to show that a blank query starts
    // nothing. With the default delay a search might merely not have begun yet.
    screen.setDebounceDelay(std::chrono::milliseconds(10));
    screen.queryEdited(u"   "_s);
    QVERIFY(!screen.searchPending());
    QTest::qWait(50);
    QCOMPARE(screen.generation(), 0);
    QCOMPARE(screen.bodyState(), u"hint"_s);
    // The field's text is kept as typed, spaces included. Trimming happens when it is decided
    // whether and what to search.
    QCOMPARE(screen.lastQuery(), u"   "_s);
}

void TestSearch::rowsCarryPathsAndCount()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.queryEdited(u"abc"_s);
    // Runs the search at once instead of waiting for the pause in typing, which makes the test
    // independent of the delay.
    await(screen.runSearch());
    const QVariantList rows = screen.resultsForView();
    QCOMPARE(rows.size(), 3);
    // A root hit has no path; a hit under "Projects" shows it.
    QCOMPARE(rows[0].toMap()[u"title"_s], u"abc title only"_s);
    QCOMPARE(rows[0].toMap()[u"path"_s], QString());
    QCOMPARE(rows[1].toMap()[u"path"_s], u"Projects"_s);
    QCOMPARE(rows[1].toMap()[u"snippet"_s], u"xx<mark>abc</mark>xx"_s);

    // The inner add() runs first and gives the id of "Home" as the parent of "Garden". The path
    // then lists the ancestors from the root down and leaves out the page itself.
    const qint64 deep = addPage(*m_store, u"Deep"_s, u"one rhubarb here"_s,
                                m_store->add(u"Garden"_s, m_store->add(u"Home"_s)));
    // Both words are needed to single out the new page: "rhubarb" alone would also find "Recipe",
    // and the count would read in the plural.
    screen.queryEdited(u"one rhubarb"_s);
    await(screen.runSearch());
    QCOMPARE(screen.rows().size(), 1);
    QCOMPARE(screen.rows().first().result.node->id, deep);
    QCOMPARE(screen.resultsForView()[0].toMap()[u"path"_s], u"Home \u203A Garden"_s);
    QCOMPARE(screen.countText(), u"1 match"_s);
}

void TestSearch::noMatchesText()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.queryEdited(u"  quince "_s);
    // Nothing has been looked up yet: the start hint stays while the search waits for the typing
    // to pause (no "0 matches", no "No matches").
    QVERIFY(screen.searchPending());
    QCOMPARE(screen.bodyState(), u"hint"_s);
    await(screen.runSearch());
    QVERIFY(!screen.searchPending());
    QCOMPARE(screen.bodyState(), u"noMatches"_s);
    QCOMPARE(screen.noMatchesText(), u"No matches for \"quince\"."_s);

    // While the next query waits, the verdict about the searched one stays as it was.
    screen.queryEdited(u"quinces"_s);
    QVERIFY(screen.searchPending());
    QCOMPARE(screen.bodyState(), u"noMatches"_s);
    // The message names the query that was searched, not the one now in the field. Otherwise it
    // would claim that "quinces" has no matches before anyone has looked.
    QCOMPARE(screen.noMatchesText(), u"No matches for \"quince\"."_s);

    // Rows found stay, with their count, until the next search has run.
    screen.queryEdited(u"abc"_s);
    await(screen.runSearch());
    screen.queryEdited(u"abcd"_s);
    QVERIFY(screen.searchPending());
    QCOMPARE(screen.bodyState(), u"results"_s);
    QCOMPARE(screen.countText(), u"3 matches"_s);

    // After the field was emptied, the first wait shows the hint again.
    screen.queryEdited(QString());
    // Emptying the field also forgets the earlier result. So this wait starts from the hint,
    // unlike the waits above, which kept the last rows or the last verdict.
    screen.queryEdited(u"q"_s);
    QCOMPARE(screen.bodyState(), u"hint"_s);
}

void TestSearch::pathsOfAllHitsInOneQuery()
{
    const qint64 home = m_store->add(u"Home"_s);
    const qint64 garden = m_store->add(u"Garden"_s, home);
    addPage(*m_store, u"abc deep"_s, QString(), garden);
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.queryEdited(u"abc"_s);
    qsizetype hitStatements = 0;
    // The first search folds the rows written above into the index; the two measured below
    // then do the same work.
    await(m_store->repo->search(u"abc"_s));
    {
        // Counts the statements of the search alone. The inner scope ends this log before the
        // second one starts, so the two do not overlap.
        StatementLog hitsOnly(m_store->db());
        await(m_store->repo->search(u"abc"_s));
        hitStatements = hitsOnly.statements().size();
    }
    StatementLog log(m_store->db());
    await(screen.runSearch());
    // What finding the hits takes (one statement without the index), then one for all their paths.
    QCOMPARE(log.statements().size(), hitStatements + 1);
    // The three pages from init() and "abc deep". With several hits, one lookup for each path
    // would exceed the single extra statement allowed above.
    QCOMPARE(screen.rows().size(), 4);
    // The same paths, in the same order, as asking hit by hit.
    for (const SearchRow &row : screen.rows()) {
        const QList<NodePtr> one = await(m_tree->breadcrumbFor(row.result.node));
        // The path in a row ends with the page itself, as the breadcrumb does, while the text made
        // for the view leaves the page out. The sizes are compared first, so that at(i) below
        // stays in range.
        QCOMPARE(row.path.size(), one.size());
        for (qsizetype i = 0; i < one.size(); ++i) {
            QCOMPARE(row.path.at(i)->id, one.at(i)->id);
            QCOMPARE(row.path.at(i)->title, one.at(i)->title);
        }
    }
    QCOMPARE(screen.resultsForView()[0].toMap()[u"path"_s], u"Home \u203A Garden"_s);
}

void TestSearch::longSnippetIsCutToThreeLinesWithAnEllipsis()
{
    // Seven short lines around the match: the snippet holds them all.
    addPage(*m_store, u"Lines"_s, u"one\ntwo\nthree\nfour kiwi\nfive\nsix\nseven"_s);
    // A second page whose snippet fits, to show that the ellipsis appears only where something was
    // cut.
    addPage(*m_store, u"Short"_s, u"a kiwi"_s);
    SettingsRepository settingsRepository(m_store->helper.get());
    SettingsProvider settings(&settingsRepository);
    await(settings.load());
    Theme theme(&settings);
    TwigloreApp app(&settings, &theme, m_store->dir.path());
    app.setTree(m_tree.get());
    // Declared after the app, the theme and the settings, so it is destroyed before them. The
    // window comes later still and goes first, while all it may refer to is alive.
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 420; height: 600
            property alias stack: stack
            StackView { id: stack; anchors.fill: parent
                        initialItem: "qrc:/Twiglore/qml/search/SearchScreen.qml" }
        })",
                      QUrl(u"qrc:/Twiglore/tests/rig.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(window, qPrintable(component.errorString()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The page is reached through the stack's alias in the test window, and its SearchScreen
    // through the page's screenState property. The test then drives the same object the QML shows.
    auto *page = window->property("stack").value<QObject *>()->property("currentItem").value<QObject *>();
    QVERIFY(page);
    auto *state = page->property("screenState").value<SearchScreen *>();
    QVERIFY(state);
    state->queryEdited(u"kiwi"_s);
    await(state->runSearch());

    QList<QQuickItem *> snippets;
    // The view makes its rows some time after the search ends, so this polls. The list is cleared
    // on each try because collectItems appends, and leftovers would push the count past two.
    QTRY_VERIFY([&] {
        snippets.clear();
        collectItems(window->contentItem(), u"resultSnippet"_s, &snippets);
        return snippets.size() == 2;
    }());
    QHash<QString, QQuickItem *> byText;
    // The two items may come in either order. They are told apart by the word "one", which stands
    // in the first line of the long text and so survives the cut, and does not occur in "a kiwi".
    for (QQuickItem *snippet : std::as_const(snippets))
        byText.insert(snippet->property("text").toString().contains(u"one"_s) ? u"long"_s : u"short"_s, snippet);
    QVERIFY(byText.contains(u"long"_s) && byText.contains(u"short"_s));
    QQuickItem *longSnippet = byText[u"long"_s];
    // Polled, because the text can be cut only after the item has been laid out and its height is
    // known.
    QTRY_VERIFY2(longSnippet->property("text").toString().endsWith(QChar(0x2026)),
                 qPrintable(longSnippet->property("text").toString()));
    const QString cut = longSnippet->property("text").toString();
    QVERIFY(cut.contains(u"three"_s));
    QVERIFY(!cut.contains(u"four"_s));
    // Three lines tall (rich text reports no line count; its height tells).
    const QFontMetricsF metrics(longSnippet->property("font").value<QFont>());
    // Compares the drawn height with the height of one line in the item's own font. Half a line of
    // tolerance allows for rounding and spacing, yet still tells three lines from two or four.
    const qreal lines = longSnippet->property("contentHeight").toReal() / metrics.height();
    QVERIFY2(lines > 2.5 && lines < 3.5, qPrintable(QString::number(lines)));
    // A snippet that fits is shown whole, without an added "…".
    QVERIFY(!byText[u"short"_s]->property("text").toString().endsWith(QChar(0x2026)));
}

void TestSearch::clearingKeepsNothing()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.queryEdited(u"abc"_s);
    await(screen.runSearch());
    QCOMPARE(screen.rows().size(), 3);
    screen.queryEdited(QString());
    // The rows go at once, without waiting for the delay, so no hits of an old query remain under
    // an empty field.
    QVERIFY(screen.rows().isEmpty());
    QVERIFY(!screen.searchPending());
    QCOMPARE(screen.bodyState(), u"hint"_s);
    // Clearing does not start a search.
    QCOMPARE(screen.generation(), 1);
}

void TestSearch::closedScreenDropsResults()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.setDebounceDelay(std::chrono::milliseconds(20));
    screen.queryEdited(u"abc"_s);
    screen.close();
    // Four times the delay: a wait that close() had not stopped would have started its search by
    // now and raised generation() above 0.
    QTest::qWait(80);
    QCOMPARE(screen.generation(), 0);
    QVERIFY(screen.rows().isEmpty());
}

void TestSearch::openingAHitAsksToReplaceThePage()
{
    SearchScreen screen;
    QSignalSpy spy(&screen, &SearchScreen::openResultRequested);
    // No tree is set: opening a hit just emits the signal with the id, and whoever listens does
    // the navigation.
    screen.openResult(42);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toLongLong(), 42);
}

void TestSearch::enterSearchesFirstThenOpens()
{
    SearchScreen screen;
    screen.setTree(m_tree.get());
    QSignalSpy opened(&screen, &SearchScreen::openResultRequested);
    QSignalSpy shown(&screen, &SearchScreen::showInOutlineRequested);
    screen.queryEdited(u"abc"_s);
    QVERIFY(screen.searchPending());
    // Enter does not wait for the pause in typing, and opens nothing yet.
    screen.submit();
    // The waiting search is started directly and its timer is dropped, so the same text is not
    // searched a second time when the delay would have ended.
    QVERIFY(!screen.searchPending());
    QCOMPARE(screen.generation(), 1);
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(screen.rows().size(), 3);
    // Enter was pressed before there were rows, so by default it counts as a request to search.
    // The arriving rows just get a current one, the first.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(screen.currentIndex(), 0);

    screen.moveCurrent(1);
    screen.moveCurrent(5); // stays on the last row
    QCOMPARE(screen.currentIndex(), 2);
    // From row 0 the steps lead to 1, then to 2 where the move by 5 is stopped, and back to 1. Row
    // 1 is the one Enter must open below.
    screen.moveCurrent(-1);
    screen.submit();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toLongLong(), *screen.rows().at(1).result.node->id);
    // The query travels with the id as the signal's second argument.
    QCOMPARE(opened.first().at(1).toString(), u"abc"_s);
    screen.showCurrentInOutline();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().at(0).toLongLong(), *screen.rows().at(1).result.node->id);

    // Rows of an older query are never taken by Enter or Alt+Enter: they search the field's
    // text first.
    screen.queryEdited(u"rhubarb"_s);
    // The rows still belong to "abc" while the field says "rhubarb". The key therefore starts
    // search number 2 and leaves both signal counts at 1.
    screen.showCurrentInOutline();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(screen.generation(), 2);
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(screen.rows().size(), 1);
    QCOMPARE(screen.currentIndex(), 0);
    screen.queryEdited(QString());
    // Without rows there is no current one, which -1 stands for. The submit() that follows must
    // neither open anything nor start a search for the empty text.
    QCOMPARE(screen.currentIndex(), -1);
    screen.submit();
    QCOMPARE(screen.generation(), 2);
}

void TestSearch::recentHitsComeFirst_data()
{
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QStringList>("expected");
    const QStringList plain{u"abc title only"_s, u"alpha"_s, u"Zebra notes"_s};
    QTest::newRow("none opened") << QStringList() << plain;
    QTest::newRow("the last hit opened") << QStringList{u"Zebra notes"_s}
                                         << QStringList{u"Zebra notes"_s, u"abc title only"_s, u"alpha"_s};
    QTest::newRow("newest first") << QStringList{u"Zebra notes"_s, u"alpha"_s}
                                  << QStringList{u"Zebra notes"_s, u"alpha"_s, u"abc title only"_s};
    // "Recipe" and "Projects" were opened lately but do not hold "abc". Recent pages change the
    // order of the hits and never add to them.
    QTest::newRow("pages that are no hit are skipped")
        << QStringList{u"Recipe"_s, u"alpha"_s, u"Projects"_s} << QStringList{u"alpha"_s, u"abc title only"_s, u"Zebra notes"_s};
}

void TestSearch::recentHitsComeFirst()
{
    QFETCH(QStringList, recent);
    QFETCH(QStringList, expected);
    QVariantList ids;
    // Looks up the ids in the order of the titles given, newest first, because that order decides
    // which recent hit leads.
    for (const QString &title : std::as_const(recent))
        ids.append(m_store->db().scalar(u"SELECT id FROM nodes WHERE title = ?"_s, {title}));
    SearchScreen screen;
    screen.setTree(m_tree.get());
    // Set before the search, whose rows are put in order with this list when they arrive.
    screen.setRecentIds(ids);
    screen.queryEdited(u"abc"_s);
    await(screen.runSearch());
    QStringList titles;
    for (const SearchRow &row : screen.rows())
        titles.append(row.result.node->title);
    QCOMPARE(titles, expected);
    // The keyboard starts on the first of them.
    QCOMPARE(screen.currentIndex(), 0);
}

void TestSearch::keyBeforeTheRowsActsOnArrival_data()
{
    QTest::addColumn<bool>("actsOnArrival");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("shown");
    // Each row presses one key before any rows have arrived. The last two columns say how often
    // each signal is expected, so a key that triggered the other action is caught as well.
    QTest::newRow("off: Enter only searches") << false << false << 0 << 0;
    QTest::newRow("off: Alt+Enter only searches") << false << true << 0 << 0;
    QTest::newRow("on: Enter opens the first row") << true << false << 1 << 0;
    QTest::newRow("on: Alt+Enter shows it in the outline") << true << true << 0 << 1;
}

void TestSearch::keyBeforeTheRowsActsOnArrival()
{
    QFETCH(bool, actsOnArrival);
    QFETCH(bool, alt);
    QFETCH(int, opened);
    QFETCH(int, shown);
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.setActsOnArrival(actsOnArrival);
    QSignalSpy openedSpy(&screen, &SearchScreen::openResultRequested);
    QSignalSpy shownSpy(&screen, &SearchScreen::showInOutlineRequested);
    screen.queryEdited(u"rhubarb"_s);
    if (alt)
        screen.showCurrentInOutline();
    else
        screen.submit();
    QTRY_VERIFY(!screen.loading());
    // Lets events still queued be handled before counting. Otherwise a signal that came late would
    // go unnoticed in the rows that expect none.
    QCoreApplication::processEvents();
    QCOMPARE(openedSpy.count(), opened);
    QCOMPARE(shownSpy.count(), shown);
    const qint64 recipe = m_store->db().scalar(u"SELECT id FROM nodes WHERE title = 'Recipe'"_s).toLongLong();
    // The arguments are read only when a signal was expected, because the spy's list is empty
    // otherwise and has no first entry.
    if (opened)
        QCOMPARE(openedSpy.first().first().toLongLong(), recipe);
    if (shown)
        QCOMPARE(shownSpy.first().first().toLongLong(), recipe);
}

// "Go to…" before anything is typed: the pages opened lately that still exist, newest first,
// each with its path; Enter and Alt+Enter take the current one. The search page shows none.
void TestSearch::emptyFieldShowsTheRecentPages()
{
    // Does not filter on sync_deleted, so it also gives the id of the deleted page, which the test
    // needs among the recent ones.
    const auto idOf = [this](const QString &title) {
        return m_store->db().scalar(u"SELECT id FROM nodes WHERE title = ?"_s, {title}).toLongLong();
    };
    const auto titles = [](const SearchScreen &screen) {
        QStringList list;
        for (const SearchRow &row : screen.rows())
            list.append(row.result.node->title);
        return list;
    };
    const qint64 alpha = idOf(u"alpha"_s);
    const qint64 recipe = idOf(u"Recipe"_s);
    SearchScreen screen;
    screen.setTree(m_tree.get());
    screen.setRecentIds(QVariantList{alpha, idOf(u"Deleted abc"_s), recipe});
    // Gives rows that might be loaded by a queued call the chance to appear, so that the empty
    // list below means something.
    QCoreApplication::processEvents();
    QVERIFY(screen.rows().isEmpty()); // off: the search page's empty field shows no rows

    screen.setRecentWhenEmpty(true);
    // Polled, since the pages are read from the store and arrive later. The order is that of the
    // recent ids, with no sorting by title.
    QTRY_COMPARE(titles(screen), (QStringList{u"alpha"_s, u"Recipe"_s})); // the deleted one left out
    QCOMPARE(screen.rows().first().path.size(), 2);                       // Projects › alpha
    QCOMPARE(screen.rows().first().path.first()->title, u"Projects"_s);
    QCOMPARE(screen.currentIndex(), 0);

    // Typing searches as ever; emptying the field brings them back.
    screen.queryEdited(u"rhubarb"_s);
    await(screen.runSearch());
    QCOMPARE(titles(screen), QStringList{u"Recipe"_s});
    screen.queryEdited(QString());
    // Comes back without runSearch(): emptying the field is enough to load the recent pages again.
    QTRY_COMPARE(titles(screen), (QStringList{u"alpha"_s, u"Recipe"_s}));

    QSignalSpy opened(&screen, &SearchScreen::openResultRequested);
    QSignalSpy shown(&screen, &SearchScreen::showInOutlineRequested);
    screen.moveCurrent(1);
    // The field is empty, yet there are rows that belong to it, so Enter opens the current one
    // directly. With the current row moved to 1, both keys must report "Recipe".
    screen.submit();
    screen.showCurrentInOutline();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().first().toLongLong(), recipe);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toLongLong(), recipe);
}

// Provides the application object that fonts, windows and the event loop need, and runs the
// private slots in the order they are declared. The moc output is included below because the class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestSearch)
#include "test_search.moc"

// The search index's tokenizer: for every text it gives exactly the trigrams SQLite's own trigram
// tokenizer gives (each once), queries go to SQLite's own unchanged, and an index written partly by
// a program without it (the sqlite3 shell) stays one that search can trust.

#include <algorithm>
#include <random>

#include <QSet>
#include <QTest>

#include <sqlite3.h>

#include "store/search_fold.h"
#include "store/search_tokenizer.h"
#include "test_support.h"
#include "store/node_repository.h"
#include "store/worker_store.h"

using namespace twiglore;
using namespace Qt::StringLiterals;
using twiglore::test::TempStore;

namespace {

struct Token
{
    QByteArray text;
    int start;
    int end;
    bool operator==(const Token &) const = default;
};

// One "trigram" tokenizer of a connection, as a CREATE VIRTUAL TABLE without arguments makes it.
class Trigram
{
public:
    explicit Trigram(sqlite3 *db)
    {
        fts5_api *api = nullptr;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("no FTS5");
        sqlite3_bind_pointer(stmt, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        void *userData = nullptr;
        if (!api || api->xFindTokenizer(api, "trigram", &userData, &m_api) != SQLITE_OK)
            qFatal("no trigram tokenizer");
        if (m_api.xCreate(userData, nullptr, 0, &m_instance) != SQLITE_OK)
            qFatal("cannot make a trigram tokenizer");
    }
    ~Trigram() { m_api.xDelete(m_instance); }
    Trigram(const Trigram &) = delete;
    Trigram &operator=(const Trigram &) = delete;

    QList<Token> tokens(const QByteArray &text, int flags)
    {
        QList<Token> tokens;
        const auto collect = [](void *context, int, const char *token, int length, int start, int end) {
            static_cast<QList<Token> *>(context)->append({QByteArray(token, length), start, end});
            return SQLITE_OK;
        };
        m_api.xTokenize(m_instance, &tokens, flags, text.constData(), int(text.size()), collect);
        return tokens;
    }

private:
    fts5_tokenizer m_api{};
    Fts5Tokenizer *m_instance = nullptr;
};

QSet<QByteArray> textsOf(const QList<Token> &tokens)
{
    QSet<QByteArray> texts;
    for (const Token &token : tokens)
        texts.insert(token.text);
    return texts;
}

struct Connection
{
    sqlite3 *db = nullptr;
    explicit Connection(const QString &path = u":memory:"_s)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(db, 5000);
    }
    ~Connection() { sqlite3_close(db); }
    void exec(const QByteArray &sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QByteArray message = error;
            sqlite3_free(error);
            qFatal("SQLite: %s", message.constData());
        }
    }
};

bool hasBlank(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return QByteArrayView(" \t\n\r\v\f").contains(c); });
}

// A title token: the marker, then the trigram.
QByteArray titleToken(const QByteArray &trigram)
{
    return kSearchTitleMarker + trigram;
}

// What SQLite's own tokenizer and ours make of `text`.
void compareWithSqlite(Trigram &sqlitesOwn, Trigram &ours, const QByteArray &text)
{
    const QList<Token> expected = sqlitesOwn.tokens(text, FTS5_TOKENIZE_DOCUMENT);
    const QList<Token> written = ours.tokens(text, FTS5_TOKENIZE_DOCUMENT);
    // The title: up to the first line break.
    const int titleEnd = text.contains('\n') ? int(text.indexOf('\n')) : int(text.size());
    const bool plainAscii = std::all_of(text.cbegin(), text.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
    if (plainAscii) {
        // The same trigrams but those with a blank (search never asks for one), each once (the
        // index keeps no positions, so repeats add nothing), each where it stands in the text;
        // those of the title once more as title tokens.
        QSet<QByteArray> inWords;
        for (const Token &token : expected) {
            if (hasBlank(token.text))
                continue;
            inWords.insert(token.text);
            if (token.end <= titleEnd)
                inWords.insert(titleToken(token.text));
        }
        QCOMPARE(textsOf(written), inWords);
        QCOMPARE(written.size(), textsOf(written).size());
        for (const Token &token : written) {
            const QByteArray trigram = token.text.size() == 4 ? token.text.mid(1) : token.text;
            QVERIFY2(text.mid(token.start, token.end - token.start).toLower() == trigram, token.text.constData());
            if (token.text.size() == 4)
                QVERIFY(token.end <= titleEnd);
        }
    } else {
        // Anything else is SQLite's own work, token for token, each of the title's followed by
        // its title token.
        QList<Token> withTitles;
        for (const Token &token : expected) {
            withTitles.append(token);
            if (token.end <= titleEnd)
                withTitles.append({titleToken(token.text), token.start, token.end});
        }
        QCOMPARE(written, withTitles);
    }
    // Queries are SQLite's own, token for token; one that starts with the marker asks for title
    // tokens: SQLite's own of the rest, each behind the marker.
    if (text.startsWith(kSearchTitleMarker)) {
        QList<Token> titles;
        for (const Token &token : sqlitesOwn.tokens(text.mid(1), FTS5_TOKENIZE_QUERY))
            titles.append({titleToken(token.text), token.start + 1, token.end + 1});
        QCOMPARE(ours.tokens(text, FTS5_TOKENIZE_QUERY), titles);
    } else {
        QCOMPARE(ours.tokens(text, FTS5_TOKENIZE_QUERY), sqlitesOwn.tokens(text, FTS5_TOKENIZE_QUERY));
    }
}

} // namespace

class TestSearchTokenizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameTrigramsAsSqlite_data()
    {
        QTest::addColumn<QByteArray>("text");
        QByteArray everyAscii;
        for (int c = 1; c < 128; ++c)
            everyAscii.append(char(c));
        const QList<std::pair<const char *, QByteArray>> rows = {
            {"empty", ""},
            {"one character", "a"},
            {"two characters", "aB"},
            {"one trigram", "ABC"},
            {"repeats and case", "Note note NOTE nOtE"},
            {"one letter over and over", "aaaaaaaaaaaaaaaa"},
            {"lines, tabs, quotes", "title\nline one\tand \"two\" 'three'\r\n100% a_b c\\d"},
            {"every ASCII character", everyAscii},
            {"every ASCII character upper first", everyAscii.mid(64) + everyAscii.left(64)},
            {"accents", "École ÉTÉ straße"},
            {"accents after ASCII", "plain words then Ä"},
            {"Greek and emoji", "σοφία ΣΟΦΊΑ 🌲🌲x"},
            {"embedded NUL", QByteArray("abc\0def", 7)},
            {"invalid UTF-8", "ab\xff\xfe"
                              "cd"},
            {"title and page", "Title here\nand the PAGE"},
            {"accented title and page", "Über den Fluss\nÉté à Paris"},
            {"line break first", "\nonly a page"},
            {"marker in the text", "\x01"
                                   "abc\nmore"},
        };
        for (const auto &[name, text] : rows)
            QTest::newRow(name) << text;
    }

    void sameTrigramsAsSqlite()
    {
        QFETCH(QByteArray, text);
        Connection plain;
        Connection withOurs;
        QVERIFY(installSearchTokenizer(withOurs.db));
        Trigram sqlitesOwn(plain.db);
        Trigram ours(withOurs.db);
        compareWithSqlite(sqlitesOwn, ours, text);
    }

    void randomAsciiTextsGiveSqlitesTrigrams()
    {
        // Pages of every length up to a few hundred characters, over a small alphabet (many
        // repeats) and over all of ASCII.
        // One tokenizer for all of them, as one index has.
        Connection plain;
        Connection withOurs;
        QVERIFY(installSearchTokenizer(withOurs.db));
        Trigram sqlitesOwn(plain.db);
        Trigram ours(withOurs.db);
        std::mt19937 random(20261215);
        for (int round = 0; round < 300; ++round) {
            const int length = int(random() % 400);
            const bool small = round % 2 == 0;
            QByteArray text;
            for (int at = 0; at < length; ++at)
                text.append(small ? "aAbB c\n"[random() % 7] : char(1 + random() % 127));
            compareWithSqlite(sqlitesOwn, ours, text);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(u"differs for the text 0x"_s + QString::fromLatin1(text.toHex())));
        }
    }

    void appConnectionsHaveIt()
    {
        TempStore store;
        QVERIFY(hasSearchTokenizer(store.db().handle()));
        // Imports and large pulls write on a worker's own connection.
        std::function<QCoro::Task<bool>(NodeRepository &)> check = [](NodeRepository &repo) -> QCoro::Task<bool> {
            co_return hasSearchTokenizer(repo.helper().connection().handle());
        };
        QVERIFY(test::await(onWorkerStore(store.helper.get(), std::move(check))));
        // Twice is once.
        QVERIFY(installSearchTokenizer(store.db().handle()));
        QVERIFY(hasSearchTokenizer(store.db().handle()));
        Connection plain;
        QVERIFY(!hasSearchTokenizer(plain.db));
    }

    void indexSharedWithAProgramWithoutIt()
    {
        // Rows written, changed and removed partly by the app and partly by the sqlite3 shell (a
        // connection with SQLite's own tokenizer, through the same triggers, which only note the
        // rows for the app to fold in): once the app has caught up, the index proposes exactly the
        // rows that hold a folded trigram now. An entry one side wrote and the other failed to
        // take away would propose a row that no longer holds it.
        TempStore store;
        const QStringList before = {u"Garden plans"_s, u"River Stones river"_s, u"Ärger mit Öl"_s, u"lamp LAMP lamp"_s};
        const QStringList after = {u"Meadow walk"_s, u"Bridge"_s, u"Ölpreis ölig"_s, u"Window window"_s};
        QList<qint64> ids;
        Connection shell(store.path());
        for (int i = 0; i < before.size(); ++i) {
            if (i % 2 == 0) {
                ids.append(store.add(before[i]));
            } else {
                shell.exec("INSERT INTO nodes (title, content_text) VALUES ('" + before[i].toUtf8() + "', 'page of "
                           + before[i].toUtf8() + "')");
                ids.append(sqlite3_last_insert_rowid(shell.db));
            }
        }
        // Each side changes what the other wrote; each removes one row.
        for (int i = 0; i < ids.size(); ++i) {
            const QByteArray change = "UPDATE nodes SET title = '" + after[i].toUtf8() + "', content_text = 'new page "
                + after[i].toUtf8() + "' WHERE id = " + QByteArray::number(ids[i]);
            if (i % 2 == 0)
                shell.exec(change);
            else
                store.db().exec(QString::fromUtf8(change));
        }
        shell.exec("DELETE FROM nodes WHERE id = " + QByteArray::number(ids[1]));
        store.db().exec(u"DELETE FROM nodes WHERE id = %1"_s.arg(ids[0]));
        QVERIFY(store.helper->searchIndexCurrent());
        // Until the app has folded the noted rows in (here it cannot: work runs on a worker),
        // search reads them as they are.
        store.helper->workerStarted();
        QCOMPARE(test::await(store.repo->search(u"window"_s)).size(), 1);
        QCOMPARE(test::await(store.repo->search(u"lamp"_s)).size(), 0);
        QCOMPARE(test::await(store.repo->search(u"olpreis"_s)).size(), 1);
        QCOMPARE(test::await(store.repo->search(u"Ärger"_s)).size(), 0);
        store.helper->workerEnded();
        QVERIFY(store.helper->indexPendingRows() > 0);
        QCOMPARE(store.db().scalar(u"SELECT COUNT(*) FROM nodes_search_pending"_s).toInt(), 0);

        QSet<QString> probes;
        for (const QString &text : before + after + QStringList{u"new page"_s, u"page of"_s}) {
            const QString lower = foldForSearch(text);
            for (int at = 0; at + 3 <= lower.size(); ++at)
                if (!lower.mid(at, 3).contains(u' ')) // the index holds no trigram with a blank
                    probes.insert(lower.mid(at, 3));
        }
        for (const QString &probe : std::as_const(probes)) {
            QList<qint64> holding;
            for (const Row &row : store.db().query(u"SELECT id, title || char(10) || content_text AS body FROM nodes ORDER BY id"_s)) {
                if (foldForSearch(row.value(u"body"_s).toString()).contains(probe))
                    holding.append(row.value(u"id"_s).toLongLong());
            }
            QList<qint64> proposed;
            const QString match = u"\""_s + QString(probe).replace(u'"', u"\"\""_s) + u"\""_s;
            for (const Row &row : store.db().query(u"SELECT rowid FROM nodes_search WHERE nodes_search MATCH ? ORDER BY rowid"_s, {match}))
                proposed.append(row.value(u"rowid"_s).toLongLong());
            QVERIFY2(proposed == holding, qPrintable(probe));
        }
        // Title tokens too: the rows that hold a trigram in their titles.
        for (const QString &probe : std::as_const(probes)) {
            QList<qint64> holding;
            for (const Row &row : store.db().query(u"SELECT id, title FROM nodes ORDER BY id"_s)) {
                if (foldForSearch(row.value(u"title"_s).toString()).contains(probe))
                    holding.append(row.value(u"id"_s).toLongLong());
            }
            QList<qint64> proposed;
            const QString match = u"\""_s + QLatin1Char(kSearchTitleMarker) + QString(probe).replace(u'"', u"\"\""_s) + u"\""_s;
            for (const Row &row : store.db().query(u"SELECT rowid FROM nodes_search WHERE nodes_search MATCH ? ORDER BY rowid"_s, {match}))
                proposed.append(row.value(u"rowid"_s).toLongLong());
            QVERIFY2(proposed == holding, qPrintable(u"in titles: "_s + probe));
        }
        // FTS5's own check of the index's structure passes, from either side.
        shell.exec("INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 0)");
        store.db().exec(u"INSERT INTO nodes_search (nodes_search, rank) VALUES ('integrity-check', 0)"_s);
        // And search, which goes through the index, finds the rows by their new texts only.
        QCOMPARE(test::await(store.repo->search(u"window"_s)).size(), 1);
        QCOMPARE(test::await(store.repo->search(u"lamp"_s)).size(), 0);
        QCOMPARE(test::await(store.repo->search(u"Ölpreis"_s)).size(), 1);
        QCOMPARE(test::await(store.repo->search(u"Ärger"_s)).size(), 0);
        // The shell can still write after all that, and the app finds what it wrote.
        shell.exec("INSERT INTO nodes (title, content_text) VALUES ('Überweg', 'ÉTÉ')");
        QCOMPARE(test::await(store.repo->search(u"uberweg ete"_s)).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSearchTokenizer)
#include "test_search_tokenizer.moc"

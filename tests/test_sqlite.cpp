// The thin SQLite layer: value kinds in and out, row reading, failures, and transactions that
// roll back unless committed (nested ones through savepoints).

#include <QTemporaryDir>
#include <QTest>

#include "model/errors.h"
#include "store/sqlite.h"

using namespace twiglore;

// Checks SqliteConnection and Transaction against a real database file in a temporary folder. Qt
// Test calls init before each test slot, so each one starts with a newly opened connection and an
// empty table t, and may run alone or in any order. The tests write through execute or exec and
// read back through query, scalar, forEachRow or count, which ties the binding of values to the
// reading of columns. Transactions are judged by the rows that remain once their scope has closed.
class TestSqlite : public QObject
{
    Q_OBJECT

private:
    // Declared before m_db so that it is destroyed after it: the connection goes before its folder
    // is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteConnection> m_db;

    int count() { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<SqliteConnection>(m_dir.filePath(QStringLiteral("t.db")));
        // The file outlives each test, so the last test's t is dropped, along with an index such
        // as t_a. The columns have no declared type, so SQLite keeps each value in the kind it was
        // bound as, which valueKinds depends on.
        m_db->exec(QStringLiteral("DROP TABLE IF EXISTS t; CREATE TABLE t (a, b)"));
    }

    void valueKinds()
    {
        // The checks below go by position in this list. 1LL << 40 does not fit in 32 bits, so a
        // narrowing on the way in or out would show.
        const QVariantList in{QVariant(), QVariant(true), QVariant(int(-3)), QVariant::fromValue<qint64>(1LL << 40),
                              QVariant(2.5), QStringLiteral("tëxt ›"), QByteArray("\x00\x01", 2), QString()};
        for (const QVariant &v : in)
            m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {v});
        const QList<Row> rows = m_db->query(QStringLiteral("SELECT a FROM t ORDER BY rowid"));
        QCOMPARE(rows.size(), in.size());
        QVERIFY(!rows[0].value("a").isValid()); // NULL
        // SQLite has no boolean kind: true is stored as the integer 1 and comes back as a 64-bit
        // integer.
        QCOMPARE(rows[1].value("a").typeId(), int(QMetaType::LongLong));
        QCOMPARE(rows[1].value("a").toLongLong(), qint64(1));
        QCOMPARE(rows[2].value("a").toLongLong(), qint64(-3));
        QCOMPARE(rows[3].value("a").toLongLong(), qint64(1LL << 40));
        QCOMPARE(rows[4].value("a").typeId(), int(QMetaType::Double));
        QCOMPARE(rows[5].value("a").toString(), QStringLiteral("tëxt ›"));
        QCOMPARE(rows[6].value("a").toByteArray(), QByteArray("\x00\x01", 2));
        // An empty text is text, not NULL.
        QCOMPARE(rows[7].value("a").typeId(), int(QMetaType::QString));
        // An invalid QVariant also gives an empty string here, so only the type check above tells
        // text from NULL.
        QCOMPARE(rows[7].value("a").toString(), QString());
    }

    void rowsAndScalars()
    {
        QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?), (?, ?)"), {1, "x", 2, "y"}), 2);
        // The table is new, so the two rows get rowids 1 and 2.
        QCOMPARE(m_db->lastInsertRowId(), qint64(2));
        QVERIFY(!m_db->scalar(QStringLiteral("SELECT a FROM t WHERE a = ?"), {99}).isValid());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT b FROM t WHERE a = ?"), {2}).toString(), QStringLiteral("y"));

        // The row-by-row reader gives the same values and column names; the statement is reusable after it.
        QStringList seen;
        m_db->forEachRow(QStringLiteral("SELECT a AS first, b FROM t ORDER BY a"), {}, [&](const SqliteConnection::RowView &row) {
            seen.append(row.names().join(QLatin1Char(',')) + QLatin1Char('=') + row.value(0).toString()
                        + row.value(1).toString());
        });
        QCOMPARE(seen, (QStringList{"first,b=1x", "first,b=2y"}));
        QCOMPARE(m_db->query(QStringLiteral("SELECT a AS first, b FROM t ORDER BY a")).size(), 2);

        // A failure inside the reader leaves the statement reset for its next use.
        QVERIFY_THROWS_EXCEPTION(TypeError, m_db->forEachRow(QStringLiteral("SELECT a FROM t"), {}, [](const SqliteConnection::RowView &) {
            // Thrown at the first of two rows, while the statement is still part-way through its
            // result.
            throw TypeError(QStringLiteral("stop"));
        }));
        QCOMPARE(m_db->query(QStringLiteral("SELECT a FROM t")).size(), 2);
        QVERIFY(!m_db->inTransaction());
    }

    void failures()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->query(QStringLiteral("SELECT nope FROM t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->exec(QStringLiteral("CREATE TABLE t (a)")));
        m_db->exec(QStringLiteral("CREATE UNIQUE INDEX t_a ON t(a)"));
        m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (1)"));
        try {
            m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (?)"), {1});
            // Reached only if the insert did not throw.
            QFAIL("duplicate accepted");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("UNIQUE")), qPrintable(e.message()));
        }
        QCOMPARE(count(), 1);
    }

    void transactions()
    {
        {
            Transaction tx(*m_db);
            m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (1)"));
            QVERIFY(m_db->inTransaction());
        } // not committed
        QCOMPARE(count(), 0);
        QVERIFY(!m_db->inTransaction());

        {
            Transaction outer(*m_db, Transaction::Mode::Exclusive);
            m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (1)"));
            {
                Transaction inner(*m_db);
                m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (2)"));
            } // the inner part alone is undone
            {
                Transaction inner(*m_db);
                m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (3)"));
                // Keeps row 3 within the outer transaction, which stays open and still decides
                // whether it lasts.
                inner.commit();
            }
            QVERIFY(m_db->inTransaction());
            outer.commit();
        }
        // Row 1 came from the outer transaction and row 3 from the committed inner one; row 2 went
        // with its own scope.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(a) FROM t ORDER BY a")).toString(), QStringLiteral("1,3"));

        // An exception unwinds through the transaction and undoes it.
        try {
            Transaction tx(*m_db);
            m_db->execute(QStringLiteral("INSERT INTO t (a) VALUES (4)"));
            // There is no such table, so this throws, commit is skipped, and tx is destroyed
            // before the handler runs.
            m_db->execute(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
            tx.commit();
        } catch (const DatabaseError &) {
        }
        // The two rows are 1 and 3 from the block above; row 4 is gone.
        QCOMPARE(count(), 2);
        QVERIFY(!m_db->inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestSqlite)
#include "test_sqlite.moc"

// The node record: construction defaults, TreeNode::fromMap's rules for every column, and the
// type errors a damaged row raises.

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <set>

#include "model/errors.h"
#include "model/tree_node.h"
#include "model/uuid.h"

using namespace twiglore;

namespace {

// Checks how a node is built: fresh through TreeNode::create(), from a whole row through
// fromMap(), and column by column through fromColumns(). A test starts from fullRow(), replaces or
// removes single columns, reads the row by both paths and compares one field as text through
// describe(). Values of the wrong kind have to raise a TypeError, while unusable dates fall back
// to a default. The last tests cover the row helpers, uuids and error classes used alongside.
// Integers are wrapped as qint64 here because the type inside a QVariant is part of what is
// tested.
QVariant integer(qint64 v)
{
    return QVariant::fromValue<qint64>(v);
}

// A complete row as SQLite hands it over (integers as qint64, texts as QString).
Row fullRow()
{
    // The numbers 7, 3, 5 and 12 all differ, and neighbouring flags alternate between 1 and 0, so
    // reading a value from the wrong column tends to show. The two timestamps differ in precision,
    // with three and six fraction digits.
    return Row{
        {QStringLiteral("id"), integer(7)},
        {QStringLiteral("parent_id"), integer(3)},
        {QStringLiteral("title"), QStringLiteral("Groceries")},
        {QStringLiteral("content"), QStringLiteral("milk\neggs")},
        {QStringLiteral("content_text"), QStringLiteral("milk eggs")},
        {QStringLiteral("sort_order"), integer(5)},
        {QStringLiteral("created_at"), QStringLiteral("2026-03-01T10:00:00.123Z")},
        {QStringLiteral("updated_at"), QStringLiteral("2026-03-02T11:00:00.456789Z")},
        {QStringLiteral("is_expanded"), integer(1)},
        {QStringLiteral("is_code"), integer(0)},
        {QStringLiteral("is_task"), integer(1)},
        {QStringLiteral("completed"), integer(0)},
        {QStringLiteral("due_date"), QStringLiteral("2026-03-05T23:00:00.000Z")},
        {QStringLiteral("sync_id"), QStringLiteral("0b7f7c3e-5d55-4c1e-9a57-0d7f1c2b3a4d")},
        {QStringLiteral("sync_revision"), integer(12)},
        {QStringLiteral("sync_deleted"), integer(0)},
        {QStringLiteral("sync_dirty"), integer(1)},
    };
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// One field of a node as text; "<none>" for an absent optional, "<now>" for a date-time that was
// taken from the clock between `before` and `after` (a local value).
QString describe(const TreeNode &node, const QString &field, qint64 before, qint64 after)
{
    // A value counts as "<now>" if it is local and lies within the two clock readings, both ends
    // included. A UTC value is printed as ISO text even inside that span, so a fallback of the
    // wrong kind fails the comparison.
    auto date = [&](const DateTime &dt) {
        if (!dt.isUtc() && dt.usecsSinceEpoch() >= before && dt.usecsSinceEpoch() <= after)
            return QStringLiteral("<now>");
        return dt.toIsoString();
    };
    auto opt = [](const auto &value, auto toText) { return value ? toText(*value) : QStringLiteral("<none>"); };
    auto num = [](qint64 v) { return QString::number(v); };
    auto text = [](const QString &s) { return s; };

    if (field == QLatin1String("id"))
        return opt(node.id, num);
    if (field == QLatin1String("parentId"))
        return opt(node.parentId, num);
    if (field == QLatin1String("title"))
        return node.title;
    if (field == QLatin1String("content"))
        return opt(node.content, text);
    if (field == QLatin1String("sortOrder"))
        return num(node.sortOrder);
    if (field == QLatin1String("createdAt"))
        return date(node.createdAt);
    if (field == QLatin1String("updatedAt"))
        return date(node.updatedAt);
    if (field == QLatin1String("isExpanded"))
        return boolText(node.isExpanded);
    if (field == QLatin1String("isCode"))
        return boolText(node.isCode);
    if (field == QLatin1String("isTask"))
        return boolText(node.isTask);
    if (field == QLatin1String("completed"))
        return boolText(node.completed);
    if (field == QLatin1String("syncDeleted"))
        return boolText(node.syncDeleted);
    // Formatted without the clock check, because a due date that cannot be read is expected to be
    // absent and not replaced by the current time.
    if (field == QLatin1String("dueDate"))
        return opt(node.dueDate, [](const DateTime &d) { return d.toIsoString(); });
    if (field == QLatin1String("syncId"))
        return opt(node.syncId, text);
    // A field name mistyped in a data row stops the program here and cannot pass as an empty
    // result. qFatal() does not return, so no return value is needed after it.
    qFatal("unknown field %s", qPrintable(field));
}

// Scales the millisecond clock to microseconds, the unit of usecsSinceEpoch() that describe()
// compares with.
qint64 nowUsecs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// The row read column by column, with the columns in reverse name order.
NodePtr fromColumnsOf(const Row &row)
{
    // The order is reversed before the values are collected, so values[i] belongs to names[i]. Any
    // reader that relied on a fixed column order would pick up wrong values here.
    QList<QString> names = row.keys();
    std::reverse(names.begin(), names.end());
    QVariantList values;
    for (const QString &name : names)
        values.append(row.value(name));
    return TreeNode::fromColumns(NodeColumns(names), [&values](int index) { return values[index]; });
}

} // namespace

// The slots share no state: a test builds its own row or node, and the data-driven ones do so
// again for each data row.
class TestTreeNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructorDefaults()
    {
        // The two clock readings enclose the call, so the creation times can be checked without
        // knowing the exact moment.
        const qint64 before = nowUsecs();
        const NodePtr node = TreeNode::create(QStringLiteral("Fresh"));
        const qint64 after = nowUsecs();

        QCOMPARE(node->title, QStringLiteral("Fresh"));
        QVERIFY(!node->id);
        QVERIFY(!node->parentId);
        QVERIFY(!node->content);
        QCOMPARE(node->sortOrder, qint64(0));
        QCOMPARE(describe(*node, QStringLiteral("createdAt"), before, after), QStringLiteral("<now>"));
        QCOMPARE(describe(*node, QStringLiteral("updatedAt"), before, after), QStringLiteral("<now>"));
        // One check covers the five flags; a fresh node has to start with all of them off.
        QVERIFY(!node->isExpanded && !node->isCode && !node->isTask && !node->completed && !node->syncDeleted);
        QVERIFY(!node->dueDate);
        QVERIFY(!node->syncId);
        QVERIFY(node->children.empty());
        // Every create is a separate object.
        QVERIFY(TreeNode::create(QStringLiteral("Fresh")) != node);
    }

    // Reads a row in which all columns are filled and checks that each field comes from its own
    // column.
    void fromMapFullRow()
    {
        const NodePtr node = TreeNode::fromMap(fullRow());
        QCOMPARE(node->id, std::optional<qint64>(7));
        QCOMPARE(node->parentId, std::optional<qint64>(3));
        QCOMPARE(node->title, QStringLiteral("Groceries"));
        QCOMPARE(node->content, std::optional<QString>(QStringLiteral("milk\neggs")));
        QCOMPARE(node->sortOrder, qint64(5));
        QCOMPARE(node->createdAt.toIsoString(), QStringLiteral("2026-03-01T10:00:00.123Z"));
        // The trailing Z has to survive as a UTC marking on the value, not just in its text.
        QVERIFY(node->createdAt.isUtc());
        // All six fraction digits are kept; cutting to milliseconds would give .456 here.
        QCOMPARE(node->updatedAt.toIsoString(), QStringLiteral("2026-03-02T11:00:00.456789Z"));
        QVERIFY(node->isExpanded);
        QVERIFY(!node->isCode);
        QVERIFY(node->isTask);
        QVERIFY(!node->completed);
        QVERIFY(node->dueDate);
        QCOMPARE(node->dueDate->toIsoString(), QStringLiteral("2026-03-05T23:00:00.000Z"));
        QCOMPARE(node->syncId, std::optional<QString>(QStringLiteral("0b7f7c3e-5d55-4c1e-9a57-0d7f1c2b3a4d")));
        QVERIFY(!node->syncDeleted);
        QVERIFY(node->children.empty());
        // Reads always produce new objects.
        QVERIFY(TreeNode::fromMap(fullRow()) != node);
    }

    void fromMapRules_data()
    {
        // A data row lists columns to replace, columns to remove, the field to look at and its
        // expected text. Replacing a column with null and removing it are separate cases, because
        // a row can lack a column altogether; both are expected to give the same default.
        QTest::addColumn<Row>("overrides");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // A default-constructed QVariant is invalid, which is how SQL NULL appears in a row.
        const QVariant null;
        auto row = [](const QString &column, const QVariant &value) { return Row{{column, value}}; };

        QTest::newRow("null title") << row("title", null) << QStringList() << "title"
                                    << "New Page";
        QTest::newRow("missing title") << Row() << QStringList{"title"} << "title"
                                       << "New Page";
        // QString("") is empty but not null. The default "New Page" replaces a null title, while a
        // title that is stored as empty stays empty.
        QTest::newRow("empty title kept") << row("title", QString("")) << QStringList() << "title"
                                          << "";
        QTest::newRow("null id") << row("id", null) << QStringList() << "id"
                                 << "<none>";
        QTest::newRow("null parent") << row("parent_id", null) << QStringList() << "parentId"
                                     << "<none>";
        // A plain int is accepted as an integer as well, so the rule is about the kind of number
        // and not its width.
        QTest::newRow("int-typed id") << row("id", QVariant(int(9))) << QStringList() << "id"
                                      << "9";
        QTest::newRow("null content") << row("content", null) << QStringList() << "content"
                                      << "<none>";
        // Empty content stays present and differs from null content, which gives an absent value.
        QTest::newRow("empty content") << row("content", QString("")) << QStringList() << "content"
                                       << "";
        QTest::newRow("null sort order") << row("sort_order", null) << QStringList() << "sortOrder"
                                         << "0";
        // A negative position is taken as stored; no clamping happens while reading.
        QTest::newRow("negative sort order") << row("sort_order", integer(-4)) << QStringList() << "sortOrder"
                                             << "-4";

        // A flag is true for 1 and for no other number tested. Reading it as "not zero" would turn
        // 2 and -1 here, and 7 for sync_deleted, into true.
        QTest::newRow("is_task 2") << row("is_task", integer(2)) << QStringList() << "isTask"
                                   << "false";
        QTest::newRow("is_task -1") << row("is_task", integer(-1)) << QStringList() << "isTask"
                                    << "false";
        QTest::newRow("is_task null") << row("is_task", null) << QStringList() << "isTask"
                                      << "false";
        QTest::newRow("is_task missing") << Row() << QStringList{"is_task"} << "isTask"
                                         << "false";
        QTest::newRow("is_code 1") << row("is_code", integer(1)) << QStringList() << "isCode"
                                   << "true";
        QTest::newRow("completed 1") << row("completed", integer(1)) << QStringList() << "completed"
                                     << "true";
        QTest::newRow("is_expanded 0") << row("is_expanded", integer(0)) << QStringList() << "isExpanded"
                                       << "false";
        QTest::newRow("sync_deleted 1") << row("sync_deleted", integer(1)) << QStringList() << "syncDeleted"
                                        << "true";
        QTest::newRow("sync_deleted 7") << row("sync_deleted", integer(7)) << QStringList() << "syncDeleted"
                                        << "false";

        // For both timestamps, a value that cannot be read gives the current local time, whether
        // it is empty, malformed, null, of another type or missing.
        QTest::newRow("created empty") << row("created_at", QString("")) << QStringList() << "createdAt"
                                       << "<now>";
        QTest::newRow("created garbage") << row("created_at", QString("soon")) << QStringList() << "createdAt"
                                         << "<now>";
        QTest::newRow("created null") << row("created_at", null) << QStringList() << "createdAt"
                                      << "<now>";
        // Dates are more lenient than texts: an integer here falls back to the clock, whereas an
        // integer title raises a TypeError in fromMapTypeErrors.
        QTest::newRow("created integer") << row("created_at", integer(1700000000)) << QStringList() << "createdAt"
                                         << "<now>";
        QTest::newRow("created missing") << Row() << QStringList{"created_at"} << "createdAt"
                                         << "<now>";
        // February 30th has the right form but is no real day. It has to be rejected and not
        // carried over into March.
        QTest::newRow("updated garbage") << row("updated_at", QString("2026-02-30T00:00:00Z")) << QStringList()
                                         << "updatedAt"
                                         << "<now>";
        // Text without a zone is taken as local time, so it is printed without a Z. The space
        // becomes a T and three fraction digits are added, while the clock time stays as it was.
        QTest::newRow("created SQLite form stays local")
            << row("created_at", QString("2026-03-01 10:00:00")) << QStringList() << "createdAt"
            << "2026-03-01T10:00:00.000";
        // An offset of +00:00 means UTC and is printed as Z, with the six fraction digits kept.
        QTest::newRow("updated server form")
            << row("updated_at", QString("2026-03-01T10:00:00.123456+00:00")) << QStringList() << "updatedAt"
            << "2026-03-01T10:00:00.123456Z";

        // A due date has no fallback to the clock. An unreadable one has to become "no due date",
        // since the current time would make the task look due now.
        QTest::newRow("due garbage") << row("due_date", QString("friday")) << QStringList() << "dueDate"
                                     << "<none>";
        QTest::newRow("due empty") << row("due_date", QString("")) << QStringList() << "dueDate"
                                   << "<none>";
        QTest::newRow("due null") << row("due_date", null) << QStringList() << "dueDate"
                                  << "<none>";
        QTest::newRow("due integer") << row("due_date", integer(5)) << QStringList() << "dueDate"
                                     << "<none>";
        QTest::newRow("due local form") << row("due_date", QString("2026-03-05 00:00:00")) << QStringList() << "dueDate"
                                        << "2026-03-05T00:00:00.000";

        QTest::newRow("null sync id") << row("sync_id", null) << QStringList() << "syncId"
                                      << "<none>";
        // describe() has no entry for these two columns, so the title stands in: the case passes
        // if the row can be read at all with both of them null.
        QTest::newRow("null revision and dirty") << Row{{"sync_revision", null}, {"sync_dirty", null}} << QStringList()
                                                 << "title"
                                                 << "Groceries";
    }

    // Applies one data row to a copy of the full row, with replacements first and removals after.
    // The result is read by both paths, and both have to give the same text.
    void fromMapRules()
    {
        QFETCH(Row, overrides);
        QFETCH(QStringList, removed);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        Row row = fullRow();
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            row.insert(it.key(), it.value());
        for (const QString &column : removed)
            row.remove(column);

        // The span covers both reads, so a "<now>" from either of them falls inside it.
        const qint64 before = nowUsecs();
        const NodePtr node = TreeNode::fromMap(row);
        const NodePtr streamed = fromColumnsOf(row);
        const qint64 after = nowUsecs();
        QCOMPARE(describe(*node, field, before, after), expected);
        // Reading the row column by column (as the store does for large results) follows the same rules.
        QCOMPARE(describe(*streamed, field, before, after), expected);
    }

    void fromMapTypeErrors_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");

        // Values are not converted: the text "7" is not parsed and the real 7.0 is not cut to an
        // integer, although both look like the right number.
        QTest::newRow("text id") << "id" << QVariant(QStringLiteral("7"));
        QTest::newRow("real id") << "id" << QVariant(7.0);
        QTest::newRow("text parent") << "parent_id" << QVariant(QStringLiteral("3"));
        QTest::newRow("integer title") << "title" << integer(5);
        QTest::newRow("blob title") << "title" << QVariant(QByteArray("x"));
        QTest::newRow("integer content") << "content" << integer(1);
        QTest::newRow("text sort order") << "sort_order" << QVariant(QStringLiteral("1"));
        QTest::newRow("text flag") << "is_expanded" << QVariant(QStringLiteral("1"));
        QTest::newRow("real flag") << "is_code" << QVariant(1.0);
        // Even a true bool is refused. A stored flag arrives as an integer, so another type means
        // that the value did not come from a sound row.
        QTest::newRow("bool flag") << "is_task" << QVariant(true);
        QTest::newRow("blob flag") << "completed" << QVariant(QByteArray("1"));
        QTest::newRow("text deleted flag") << "sync_deleted" << QVariant(QStringLiteral("0"));
        QTest::newRow("integer sync id") << "sync_id" << integer(42);
        // Revision and dirty are checked for their type too. Null is fine for both, as
        // fromMapRules shows, but a text or a real is not.
        QTest::newRow("text revision") << "sync_revision" << QVariant(QStringLiteral("12"));
        QTest::newRow("real dirty") << "sync_dirty" << QVariant(1.0);
    }

    void fromMapTypeErrors()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);

        Row row = fullRow();
        row.insert(column, value);
        // QFAIL marks the failure and leaves the function, so a missing exception cannot slip past
        // to the check below. An exception of another type is not caught here and fails the test
        // as well.
        try {
            TreeNode::fromMap(row);
            QFAIL("fromMap accepted a value of the wrong kind");
        } catch (const TypeError &e) {
            // The message names the column so a damaged row can be found.
            QVERIFY2(e.message().contains(column), qPrintable(e.message()));
        }
        // The column-wise path has to raise the same type of error; its message is not compared.
        QVERIFY_THROWS_EXCEPTION(TypeError, fromColumnsOf(row));
    }

    void fromColumnsFindsColumnsByName()
    {
        // Columns in any order, extra columns ignored, absent ones read as null.
        const QList<QString> names{"sync_id", "content_text", "title", "is_task", "id", "created_at"};
        // Runs parallel to the names: index 0 is sync_id, 1 is content_text, 2 is title and so on.
        // The two lists have to be changed together.
        const QVariantList values{QStringLiteral("abc"), QStringLiteral("plain"), QStringLiteral("T"), integer(1),
                                  integer(12), QStringLiteral("2026-03-01T10:00:00.000Z")};
        // Built once from the names. fromColumns() then asks for values by index, so one mapping
        // can serve many rows of the same result.
        const NodeColumns columns(names);
        QList<int> asked;
        const NodePtr node = TreeNode::fromColumns(columns, [&](int index) {
            // Records the requested indices, which makes it visible which columns were read and
            // which were left alone.
            asked.append(index);
            return values[index];
        });
        QCOMPARE(node->id, std::optional<qint64>(12));
        QCOMPARE(node->title, QStringLiteral("T"));
        QVERIFY(node->isTask);
        QCOMPARE(node->syncId, std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(node->createdAt.toUtcIso(), QStringLiteral("2026-03-01T10:00:00.000Z"));
        // parent_id, content and sort_order are not among the names. They have to read as null and
        // end up as absent, absent and 0, without a call for an index that does not exist.
        QVERIFY(!node->parentId);
        QVERIFY(!node->content);
        QCOMPARE(node->sortOrder, qint64(0));
        // The plain-text column is never read.
        QVERIFY(!asked.contains(1));
    }

    void rowValueHelpers()
    {
        // One row with an integer, a text and a null is enough to show the three outcomes of a
        // helper: the value, nothing for null or a missing column, and a TypeError for the wrong
        // type.
        const Row row{{QStringLiteral("n"), integer(4)}, {QStringLiteral("t"), QStringLiteral("x")}, {QStringLiteral("z"), QVariant()}};
        QCOMPARE(rowvalue::optInt(row, QStringLiteral("n")), std::optional<qint64>(4));
        QVERIFY(!rowvalue::optInt(row, QStringLiteral("z")));
        QVERIFY(!rowvalue::optInt(row, QStringLiteral("absent")));
        QCOMPARE(rowvalue::optText(row, QStringLiteral("t")), std::optional<QString>(QStringLiteral("x")));
        QVERIFY(!rowvalue::optText(row, QStringLiteral("z")));
        // The integer is 4, and a flag is true for 1 alone, so this gives false and not an error.
        QVERIFY(!rowvalue::flag(row, QStringLiteral("n")));
        QVERIFY(!rowvalue::flag(row, QStringLiteral("z")));
        QVERIFY_THROWS_EXCEPTION(TypeError, rowvalue::optInt(row, QStringLiteral("t")));
        QVERIFY_THROWS_EXCEPTION(TypeError, rowvalue::optText(row, QStringLiteral("n")));
        QVERIFY_THROWS_EXCEPTION(TypeError, rowvalue::flag(row, QStringLiteral("t")));
    }

    void uuidsAreVersion4Lowercase()
    {
        // The 4 that opens the third group is the version. The first digit of the fourth group
        // carries the variant bits 10, which leaves 8, 9, a or b. The anchors rule out extra
        // characters, and capital letters do not match.
        static const QRegularExpression v4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        std::set<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString id = newUuidV4();
            QVERIFY2(v4.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // A set drops duplicates, so a full count of 2000 means that no id came up twice. The
        // expected value is a size_t because QCOMPARE needs both sides to have the same type.
        QCOMPARE(seen.size(), size_t(2000));
    }

    void errorsCarryTheirMessage()
    {
        const ArgumentError e(QStringLiteral("Cannot move a node into its own descendant."));
        QCOMPARE(e.message(), QStringLiteral("Cannot move a node into its own descendant."));
        QCOMPARE(errorText(e), QStringLiteral("Cannot move a node into its own descendant."));
        // The text holds a character outside Latin-1, so a detour through an 8-bit encoding that
        // cannot hold it would change the message.
        const DatabaseError unicode(QStringLiteral("Pfad › Knoten"));
        QCOMPARE(errorText(unicode), QStringLiteral("Pfad › Knoten"));
        // Binding the reference compiles only if DatabaseError derives from std::exception. The
        // cast then shows at run time that a handler for the general type can still recognise an
        // Error.
        const std::exception &base = unicode;
        QVERIFY(dynamic_cast<const Error *>(&base));
    }
};

// These tests create no windows, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestTreeNode)
#include "test_tree_node.moc"

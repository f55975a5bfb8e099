/*
 * Lets QML tests compare what the window shows with what the database holds. The probe's methods
 * run plain SQL on the connection of the one DatabaseHelper instance, past the repository and the
 * tree, so they see stored rows and not the program's objects. The set-up class starts the
 * application first and then hands the probe to the QML engine.
 */
#include "store_probe.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include "store/database_helper.h"
#include "store/sqlite.h"

namespace twiglore::test {

namespace {

SqliteConnection &db()
{
    return DatabaseHelper::instance().connection();
}

} // namespace

// Writes one line per row in id order, as in "id=1;title=A;", so two dumps can be compared as
// text. NULL and empty text look the same here.
QString StoreProbe::dump() const
{
    QString text;
    for (const Row &row : db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"))) {
        for (auto it = row.begin(); it != row.end(); ++it)
            text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
        text += QLatin1Char('\n');
    }
    return text;
}

QString StoreProbe::setting(const QString &key) const
{
    const QVariant value = db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("<none>");
}

// Nothing orders the rows, so a test should keep the titles it looks up unique among live nodes.
qint64 StoreProbe::idOf(const QString &title) const
{
    const QVariant id = db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"), {title});
    return id.isValid() && !id.isNull() ? id.toLongLong() : -1;
}

// Also false when no live node has the title; idOf tells the two cases apart.
bool StoreProbe::expanded(const QString &title) const
{
    return db().scalar(QStringLiteral("SELECT is_expanded FROM nodes WHERE title = ? AND sync_deleted = 0"), {title}).toInt() != 0;
}

// The recursive query starts at the nodes with this title and adds children level by level; UNION
// drops repeats, so it ends even if parents form a loop. Nothing but sync_deleted changes: the
// rows are not marked dirty and keep their updated_at.
void StoreProbe::deleteElsewhere(const QString &title)
{
    db().execute(QStringLiteral("UPDATE nodes SET sync_deleted = 1 WHERE id IN (WITH RECURSIVE d(id) AS ("
                                "SELECT id FROM nodes WHERE title = ? UNION SELECT n.id FROM nodes n JOIN d ON n.parent_id = d.id) "
                                "SELECT id FROM d)"),
                 {title});
}

// Calls itself for the children of each row. With an open task A holding a finished B, and C
// beside A, the inner call returns "B*" and the outer one "A(B*) C". The top level needs its own
// query because `parent_id = NULL` matches no row in SQL.
QString StoreProbe::storedUnder(std::optional<qint64> parent) const
{
    const auto rows = parent
        ? db().query(QStringLiteral("SELECT id, title, completed FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order, id"), {*parent})
        : db().query(QStringLiteral("SELECT id, title, completed FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order, id"));
    QStringList parts;
    for (const Row &row : rows) {
        QString part = row.value(QStringLiteral("title")).toString();
        if (row.value(QStringLiteral("completed")).toInt())
            part += QLatin1Char('*');
        const QString children = storedUnder(row.value(QStringLiteral("id")).toLongLong());
        if (!children.isEmpty())
            part += QLatin1Char('(') + children + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

void ProbedSetup::applicationAvailable()
{
    m_app.start();
}

void ProbedSetup::qmlEngineAvailable(QQmlEngine *engine)
{
    QmlTestApp::attach(engine);
    // The engine does not take ownership of the probe, so this set-up object must outlive the QML
    // that uses it.
    engine->rootContext()->setContextProperty(QStringLiteral("probe"), &m_probe);
}

} // namespace twiglore::test

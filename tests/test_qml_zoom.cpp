// Runs the zoom's Qt Quick tests (tests/qml/zoom/tst_*.qml): real key events in a real window
// over an empty database in a temporary folder. `probe` reads the file back for the tests and
// changes it behind the window's back, as another device's sync would.

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "qml_test_app.h"
#include "store/database_helper.h"
#include "test_support.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

/// What the file holds, for QML tests.
class StoreProbe : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// The live tree: "A(B) C".
    Q_INVOKABLE QString stored() const { return storedUnder(std::nullopt); }

    /// A settings row's value; "<none>" when there is no row.
    Q_INVOKABLE QString setting(const QString &key) const
    {
        const QVariant value = db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        return value.isValid() && !value.isNull() ? value.toString() : QStringLiteral("<none>");
    }

    /// The id of the live node with this title, or -1.
    Q_INVOKABLE qint64 idOf(const QString &title) const
    {
        const QVariant id = db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"), {title});
        return id.isValid() && !id.isNull() ? id.toLongLong() : -1;
    }

    /// The stored expansion flag of the live node with this title.
    Q_INVOKABLE bool expanded(const QString &title) const
    {
        return db().scalar(QStringLiteral("SELECT is_expanded FROM nodes WHERE title = ? AND sync_deleted = 0"), {title}).toInt() != 0;
    }

    /// Marks the node and its branch deleted in the file, as a pull from another device does.
    Q_INVOKABLE void deleteElsewhere(const QString &title)
    {
        db().execute(QStringLiteral("UPDATE nodes SET sync_deleted = 1 WHERE id IN (WITH RECURSIVE d(id) AS ("
                                    "SELECT id FROM nodes WHERE title = ? UNION SELECT n.id FROM nodes n JOIN d ON n.parent_id = d.id) "
                                    "SELECT id FROM d)"),
                     {title});
    }

private:
    static SqliteConnection &db() { return DatabaseHelper::instance().connection(); }

    QString storedUnder(std::optional<qint64> parent) const
    {
        const auto rows = parent
            ? db().query(QStringLiteral("SELECT id, title FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order, id"), {*parent})
            : db().query(QStringLiteral("SELECT id, title FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order, id"));
        QStringList parts;
        for (const Row &row : rows) {
            QString part = row.value(QStringLiteral("title")).toString();
            const QString children = storedUnder(row.value(QStringLiteral("id")).toLongLong());
            if (!children.isEmpty())
                part += QLatin1Char('(') + children + QLatin1Char(')');
            parts << part;
        }
        return parts.join(QLatin1Char(' '));
    }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { m_app.start(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        test::QmlTestApp::attach(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("probe"), &m_probe);
    }

private:
    test::QmlTestApp m_app;
    StoreProbe m_probe;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/zoom) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_zoom, Setup)

#include "test_qml_zoom.moc"

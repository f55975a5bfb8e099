// Runs the keyboard's Qt Quick tests (tests/qml/keys/tst_*.qml): real key events in a real window
// over an empty database in a temporary folder. `probe` reads the file back for the tests.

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

    /// The live tree: "A(B) C"; * marks a done task.
    Q_INVOKABLE QString stored() const { return storedUnder(std::nullopt); }

    /// Every row of the nodes table, to prove that nothing was written.
    Q_INVOKABLE QString dump() const
    {
        QString text;
        for (const Row &row : db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
        return text;
    }

private:
    static SqliteConnection &db() { return DatabaseHelper::instance().connection(); }

    QString storedUnder(std::optional<qint64> parent) const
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

// QUICK_TEST_SOURCE_DIR (tests/qml/keys) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_keys, Setup)

#include "test_qml_keys.moc"

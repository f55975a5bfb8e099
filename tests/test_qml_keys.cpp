// Runs the keyboard's Qt Quick tests (tests/qml/keys/tst_*.qml): real key events in a real window
// over an empty database in a temporary folder. `probe` reads the file back for the tests.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "app/theme.h"
#include "app/twiglore_app.h"
#include "settings/settings_provider.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"
#include "tree/tree_provider.h"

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
    void applicationAvailable()
    {
        DatabaseHelper::setDataDirectory(m_dir.path());
        m_repository = new NodeRepository(&DatabaseHelper::instance(), this);
        m_tree = new TreeProvider(m_repository, this);
        m_settingsRepository = std::make_unique<SettingsRepository>(&DatabaseHelper::instance());
        m_settings = new SettingsProvider(m_settingsRepository.get(), this);
        test::await(m_settings->load());
        m_theme = new Theme(m_settings, this);
        m_app = new TwigloreApp(m_settings, m_theme, m_dir.path(), this);
        m_app->setTree(m_tree);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("probe"), &m_probe);
    }

private:
    QTemporaryDir m_dir;
    StoreProbe m_probe;
    NodeRepository *m_repository = nullptr;
    TreeProvider *m_tree = nullptr;
    std::unique_ptr<SettingsRepository> m_settingsRepository;
    SettingsProvider *m_settings = nullptr;
    Theme *m_theme = nullptr;
    TwigloreApp *m_app = nullptr;
};

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    Setup setup;
    // The compiler may have been given this file relative to the build folder, one above ours.
    QString source = QStringLiteral(__FILE__);
    if (QFileInfo(source).isRelative())
        source = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteDir().absoluteFilePath(QStringLiteral("../") + source);
    const QString sources = QFileInfo(source).absolutePath() + QStringLiteral("/qml/keys");
    return quick_test_main_with_setup(argc, argv, "qml_keys", qPrintable(sources), &setup);
}

#include "test_qml_keys.moc"

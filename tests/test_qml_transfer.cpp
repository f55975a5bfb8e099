// Runs the export dialogs' Qt Quick tests (tests/qml/transfer/tst_*.qml) in a real window. The
// save and open dialogs browse `saveFolder`, a temporary folder with a subfolder, an export and a
// file of another kind.

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "qml_test_app.h"

Q_IMPORT_QML_PLUGIN(TwiglorePlugin)

using namespace twiglore;

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_app.start();
        QDir(m_folder.path()).mkdir(QStringLiteral("Projects"));
        for (const QString &name : {QStringLiteral("old.tree"), QStringLiteral("notes.txt")}) {
            QFile file(QDir(m_folder.path()).filePath(name));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write the test folder");
        }
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        test::QmlTestApp::attach(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("saveFolder"), QUrl::fromLocalFile(m_folder.path()).toString());
    }

private:
    test::QmlTestApp m_app;
    QTemporaryDir m_folder;
};

// QUICK_TEST_SOURCE_DIR (tests/qml/transfer) comes from the build.
QUICK_TEST_MAIN_WITH_SETUP(qml_transfer, Setup)

#include "test_qml_transfer.moc"

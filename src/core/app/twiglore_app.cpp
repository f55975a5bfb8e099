/*
 * Holds the application-wide objects and passes requests from outside the window on to it. Setters
 * signal only on a real change. File and capture requests are both stored and signalled, so a
 * window that exists reacts at once and one made later can still collect them.
 */
#include "twiglore_app.h"

#include <utility>

namespace twiglore {

namespace {
TwigloreApp *g_instance = nullptr;
}

TwigloreApp::TwigloreApp(SettingsProvider *settings, Theme *theme, QString dataDirectory, QObject *parent)
    : QObject(parent), m_settings(settings), m_theme(theme), m_dataDirectory(std::move(dataDirectory)),
      m_longWork(new LongWorkStatus(this))
{
    g_instance = this;
}

TwigloreApp *TwigloreApp::instance()
{
    return g_instance;
}

TwigloreApp *TwigloreApp::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    // Without this the QML engine would take the singleton as its own and delete it at shutdown.
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

QString TwigloreApp::version() const
{
    return QStringLiteral(TWIGLORE_VERSION);
}

QString TwigloreApp::buildNumber() const
{
    return QStringLiteral(TWIGLORE_BUILD_NUMBER);
}

void TwigloreApp::setMessenger(SnackbarMessenger *messenger)
{
    if (m_messenger == messenger)
        return;
    m_messenger = messenger;
    Q_EMIT messengerChanged();
}

void TwigloreApp::setTrayShown(bool shown)
{
    if (m_trayShown == shown)
        return;
    m_trayShown = shown;
    Q_EMIT trayShownChanged();
}

void TwigloreApp::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    Q_EMIT treeChanged();
}

void TwigloreApp::setSync(SyncManager *sync, SupabaseSyncBackend *backend)
{
    if (m_sync == sync && m_backend == backend)
        return;
    m_sync = sync;
    m_backend = backend;
    Q_EMIT syncChanged();
}

void TwigloreApp::openFileFromCommandLine(const QString &path)
{
    if (path.isEmpty())
        return;
    // Kept until the outline screen takes it: at start-up the window does not exist yet.
    m_pendingFiles.append(path);
    Q_EMIT fileOpenRequested();
}

void TwigloreApp::reportDamagedStore()
{
    // Test and set are one atomic step, so of several threads reporting together only one queues
    // the signal, which is then emitted in this object's thread.
    if (m_damageReported.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT storeDamaged(); }, Qt::QueuedConnection);
}

void TwigloreApp::requestCapture()
{
    // Set before the signal, so a directly connected slot can already take it. Two requests before
    // a take yield a single true.
    m_captureWanted = true;
    Q_EMIT captureRequested();
}

bool TwigloreApp::takeCaptureRequest()
{
    return std::exchange(m_captureWanted, false);
}

QString TwigloreApp::takePendingFile()
{
    return m_pendingFiles.isEmpty() ? QString() : m_pendingFiles.takeFirst();
}

} // namespace twiglore

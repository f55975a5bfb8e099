#include "qml_dialog_host.h"

#include <QFile>
#include <QJSValue>
#include <QLoggingCategory>
#include <QCoroSignal>

Q_LOGGING_CATEGORY(lcDialogs, "twiglore.dialogs")

namespace twiglore {

// One outstanding ask: holds its answer and announces it once.
class QmlDialogHost::Pending : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<QVariant> result;
Q_SIGNALS:
    void done();
};

QmlDialogHost::QmlDialogHost(QObject *parent) : QObject(parent) {}

QmlDialogHost::~QmlDialogHost()
{
    cancelAll();
}

QCoro::Task<std::optional<QVariant>> QmlDialogHost::request(QString kind, QVariantMap params)
{
    const int id = m_nextId++;
    auto *pending = new Pending(this);
    m_pending.emplace(id, pending);
    Q_EMIT pendingCountChanged();
    qCDebug(lcDialogs) << "ask" << id << kind;

    // The presenter may answer synchronously from inside the signal; the wait below then must not
    // start, or it would miss the one `done` emission.
    bool answered = false;
    auto connection = connect(pending, &Pending::done, this, [&answered] { answered = true; });
    Q_EMIT requested(id, kind, params);
    disconnect(connection);
    if (!answered)
        co_await qCoro(pending, &Pending::done);
    std::optional<QVariant> result = std::move(pending->result);
    pending->deleteLater();
    co_return result;
}

void QmlDialogHost::respond(int requestId, const QVariant &result)
{
    QVariant value = result;
    // Answers from JavaScript arrive as QJSValue; flows read plain variants.
    if (value.canConvert<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    finish(requestId, value);
}

void QmlDialogHost::cancel(int requestId)
{
    finish(requestId, std::nullopt);
}

void QmlDialogHost::cancelAll()
{
    while (!m_pending.empty())
        finish(m_pending.begin()->first, std::nullopt);
}

bool QmlDialogHost::hasComponent(const QString &kind) const
{
    return QFile::exists(QStringLiteral(":/Twiglore/qml/") + kind + QStringLiteral(".qml"));
}

QString QmlDialogHost::componentUrl(const QString &kind) const
{
    return QStringLiteral("qrc:/Twiglore/qml/") + kind + QStringLiteral(".qml");
}

void QmlDialogHost::finish(int requestId, std::optional<QVariant> result)
{
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return;
    QPointer<Pending> pending = it->second;
    m_pending.erase(it);
    Q_EMIT pendingCountChanged();
    qCDebug(lcDialogs) << "answer" << requestId << (result ? "given" : "cancelled");
    if (pending) {
        pending->result = std::move(result);
        Q_EMIT pending->done();
    }
}

} // namespace twiglore

#include "qml_dialog_host.moc"

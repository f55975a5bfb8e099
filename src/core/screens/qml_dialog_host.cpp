#include "qml_dialog_host.h"

#include <coroutine>

#include <QFile>
#include <QJSValue>
#include <QLoggingCategory>
#include <QTimer>
#include "model/logging.h"

namespace twiglore {

// One outstanding ask: its answer, and the flow waiting for it.
struct QmlDialogHost::Pending
{
    bool done = false;
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;
};

// Suspends the asking flow until its ask is finished.
struct QmlDialogHost::Wait
{
    std::shared_ptr<Pending> pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    void await_resume() const noexcept {}
};

QmlDialogHost::QmlDialogHost(QObject *parent) : QObject(parent) {}

QmlDialogHost::~QmlDialogHost()
{
    // The flows resume here, before the host is gone; they find their screen closed or carry on
    // without an answer.
    while (!m_pending.empty())
        finish(m_pending.begin()->first, std::nullopt, true);
}

QCoro::Task<std::optional<QVariant>> QmlDialogHost::request(QString kind, QVariantMap params)
{
    const int id = m_nextId++;
    auto pending = std::make_shared<Pending>();
    m_pending.emplace(id, pending);
    Q_EMIT pendingCountChanged();
    qCDebug(lcDialogs) << "ask" << id << kind;
    Q_EMIT requested(id, kind, params);
    Wait wait{pending};
    co_await wait;
    co_return std::move(pending->result);
}

void QmlDialogHost::respond(int requestId, const QVariant &result)
{
    QVariant value = result;
    // Answers from JavaScript arrive as QJSValue; flows read plain variants.
    if (value.canConvert<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    finish(requestId, value, false);
}

void QmlDialogHost::cancel(int requestId)
{
    finish(requestId, std::nullopt, false);
}

void QmlDialogHost::cancelAll()
{
    while (!m_pending.empty())
        finish(m_pending.begin()->first, std::nullopt, false);
}

bool QmlDialogHost::hasComponent(const QString &kind) const
{
    return QFile::exists(QStringLiteral(":/Twiglore/qml/") + kind + QStringLiteral(".qml"));
}

QString QmlDialogHost::componentUrl(const QString &kind) const
{
    return QStringLiteral("qrc:/Twiglore/qml/") + kind + QStringLiteral(".qml");
}

void QmlDialogHost::finish(int requestId, std::optional<QVariant> result, bool resumeNow)
{
    const auto it = m_pending.find(requestId);
    if (it == m_pending.end())
        return;
    const std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    Q_EMIT pendingCountChanged();
    qCDebug(lcDialogs) << "answer" << requestId << (result ? "given" : "cancelled");
    pending->result = std::move(result);
    pending->done = true;
    const std::coroutine_handle<> waiter = std::exchange(pending->waiter, nullptr);
    if (!waiter)
        return; // answered from inside `requested`: the flow has not started waiting yet
    // The flow goes on from the event loop, not from inside the dialog's own handler.
    if (resumeNow)
        waiter.resume();
    else
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

} // namespace twiglore

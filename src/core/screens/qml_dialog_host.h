#pragma once

#include <map>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "dialog_host.h"

namespace twiglore {

/// The window's `DialogHost`: each ask becomes a `requested` signal that
/// qml/dialogs/DialogPresenter.qml turns into an open dialog or a pushed page; the presenter
/// answers with `respond` or `cancel`, and the awaiting flow resumes. One per window (Main.qml).
class QmlDialogHost : public QObject, public DialogHost
{
    Q_OBJECT
    QML_ELEMENT

    /// Number of asks waiting for an answer.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    explicit QmlDialogHost(QObject *parent = nullptr);
    /// Outstanding asks end as cancelled, so no flow waits forever.
    ~QmlDialogHost() override;

    QCoro::Task<std::optional<QVariant>> request(QString kind, QVariantMap params) override;

    int pendingCount() const { return int(m_pending.size()); }

    /// Completes ask `requestId` with `result`. Unknown or finished ids are ignored.
    Q_INVOKABLE void respond(int requestId, const QVariant &result);
    /// Completes ask `requestId` without a result.
    Q_INVOKABLE void cancel(int requestId);
    /// Cancels every outstanding ask (the window is closing).
    Q_INVOKABLE void cancelAll();
    /// Whether a QML file for `kind` is compiled in ("tasks/TasksScreen" → qml/tasks/TasksScreen.qml).
    Q_INVOKABLE bool hasComponent(const QString &kind) const;
    /// The resource URL of `kind`'s QML file.
    Q_INVOKABLE QString componentUrl(const QString &kind) const;

Q_SIGNALS:
    /// Show `kind` with `params`; answer through `respond` or `cancel` with `requestId`.
    void requested(int requestId, const QString &kind, const QVariantMap &params);
    void pendingCountChanged();

private:
    struct Pending;
    struct Wait;
    void finish(int requestId, std::optional<QVariant> result, bool resumeNow);

    int m_nextId = 1;
    std::map<int, std::shared_ptr<Pending>> m_pending;
};

} // namespace twiglore

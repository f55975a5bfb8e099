#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/progress.h"

namespace twiglore {

/// How far the long work now running has come (an import, an export, the search index's
/// catch-up, a rebuild from the server, a first pull), for the settings screen and the sync panel
/// to show as a bar and a line such as "Importing 45,000 of 100,000 nodes…", with "Cancel" where
/// the work can still be stopped. Work that fails or is cancelled reports 0 of 0, which ends it.
class LongWorkStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

    /// Long work is running and has told how far it has come.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    /// The line to show, such as "Indexing for search 5,000 of 20,000 nodes…"; empty when idle.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    /// Done so far, from 0 to 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    /// The work running can still be stopped with nothing left of it (an import, an export, a
    /// rebuild from the server that has not committed), and no stop was asked for yet.
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY changed)

public:
    explicit LongWorkStatus(QObject *parent = nullptr);

    bool active() const { return m_active; }
    QString text() const { return m_text; }
    double fraction() const { return m_fraction; }
    bool cancellable() const { return m_active && m_cancellableWork && !m_cancelAsked; }

    /// One report of a `ProgressListener`: `done` of `total`; done == total ends it.
    void report(LongWork work, qint64 done, qint64 total);
    /// A listener that reports here for as long as this object lives.
    ProgressListener listener();
    /// The token that `cancel` sets; handed to the work that can be cancelled, which clears it
    /// when it starts.
    CancelToken cancelToken() const { return m_cancel; }
    /// "Cancel": asks the work running to stop.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    QString m_text;
    double m_fraction = 0;
    LongWork m_work = LongWork::Import;
    bool m_cancellableWork = false;
    bool m_cancelAsked = false;
    CancelToken m_cancel = std::make_shared<std::atomic_bool>(false);
};

} // namespace twiglore

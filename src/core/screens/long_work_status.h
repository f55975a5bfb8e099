#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/progress.h"

namespace twiglore {

/// How far the long work now running has come (an import, an export, the search index's
/// catch-up, a rebuild from the server, a first pull), for the settings screen and the sync panel
/// to show as a bar and a line such as "Importing 45,000 of 100,000 nodes…".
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

public:
    explicit LongWorkStatus(QObject *parent = nullptr);

    bool active() const { return m_active; }
    QString text() const { return m_text; }
    double fraction() const { return m_fraction; }

    /// One report of a `ProgressListener`: `done` of `total`; done == total ends it.
    void report(LongWork work, qint64 done, qint64 total);
    /// A listener that reports here for as long as this object lives.
    ProgressListener listener();

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    QString m_text;
    double m_fraction = 0;
};

} // namespace twiglore

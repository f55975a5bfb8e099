#pragma once

#include <memory>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "sync/supabase/supabase_config.h"

namespace twiglore::test {

/// One private instance of the local backend stand-in (tools/cloud-dev: the hosted service's
/// auth, table and realtime endpoints over a throw-away PostgreSQL), in a state folder of its
/// own so several tests can run at once. Stopped when destroyed.
class CloudStandIn
{
public:
    /// `options` are passed to tools/cloud-dev/start ("--token-lifetime", "5", ...).
    explicit CloudStandIn(QStringList options = {});
    ~CloudStandIn();
    CloudStandIn(const CloudStandIn &) = delete;
    CloudStandIn &operator=(const CloudStandIn &) = delete;

    /// tools/cloud-dev of this source tree.
    static QString toolDir();
    /// The stand-in is part of this source tree (tests skip only when it is not).
    static bool available();

    /// Starts it; an empty text on success, else what went wrong.
    QString start();
    /// Ends it and deletes its state (server, database, accounts).
    void stop();
    bool isRunning() const { return !m_url.isEmpty(); }

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    supabase::SupabaseConfig config() const;
    /// The same project reached through another port (a proxy in front of it).
    supabase::SupabaseConfig configViaPort(quint16 port) const;
    quint16 port() const;
    /// Environment for a child process that talks to this instance: the two settings, the
    /// state folder, and no keychain (sessions stay in that process's memory).
    QProcessEnvironment environment() const;

    /// Marks an account's address as confirmed (instances started with --confirm-email).
    QString confirm(const QString &email) const;
    /// The last password-recovery code the stand-in "mailed" to `email` (empty when none).
    QString lastCode(const QString &email) const;
    /// Runs SQL as the database superuser (psql); an empty text on success, else the error.
    /// For set-ups the API cannot make, such as moving the revision sequence.
    QString sql(const QString &statement, QByteArray *out = nullptr) const;

private:
    QString run(const QString &tool, const QStringList &args, QByteArray *out) const;

    QStringList m_options;
    QTemporaryDir m_parent;
    QString m_stateDir;
    QString m_url;
    QString m_anonKey;
};

/// The stand-in a whole test case shares, for its initTestCase: skips the test case when the
/// stand-in is not part of this tree, keeps test sessions off the machine's keychain, and starts
/// `server` (a failure to start fails the test case). cleanupTestCase resets `server`.
void startSharedStandIn(std::unique_ptr<CloudStandIn> &server, QStringList options = {});

/// A fresh e-mail address for a test account.
QString uniqueEmail(const QString &prefix = QStringLiteral("user"));

} // namespace twiglore::test

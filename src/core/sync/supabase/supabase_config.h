#pragma once

#include <optional>

#include <QString>
#include <QUrl>

namespace twiglore::supabase {

/// Where the backend project lives: its URL and its public (anon) API key. The build carries
/// defaults; the environment variables TWIGLORE_SUPABASE_URL and TWIGLORE_SUPABASE_ANON_KEY
/// override them at run time.
struct SupabaseConfig
{
    QUrl url;
    QString anonKey;

    /// The configuration of this run, or nothing when no project URL is configured.
    /// Throws `ArgumentError` for a URL or key that cannot be used.
    static std::optional<SupabaseConfig> fromEnvironment();
    /// Checks and normalises a URL and key (trailing slash removed). Plain http is accepted only
    /// for this machine (a local development server): credentials never travel unencrypted.
    static SupabaseConfig make(const QString &url, const QString &anonKey);

    /// `<url><path>` with the given path appended to the project URL's own path.
    QUrl endpoint(const QString &path) const;
    /// The realtime WebSocket address (ws or wss), without query.
    QUrl realtimeEndpoint() const;
    /// "host:port", for the keychain entry that holds this project's session.
    QString projectKey() const;
};

} // namespace twiglore::supabase

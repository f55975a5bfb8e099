/*
 * Produces a checked backend address and key, and derives the other addresses from them. Values
 * from the environment or the build defaults pass through make(), which rejects unusable input by
 * throwing and stores a path without trailing slashes. The endpoint methods rely on that form when
 * they append their own path.
 */
#include "supabase_config.h"

#include <QHostAddress>

#include "model/errors.h"

namespace twiglore::supabase {

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

SupabaseConfig SupabaseConfig::make(const QString &urlText, const QString &anonKey)
{
    QUrl url(urlText.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        throw ArgumentError(QStringLiteral("The sync server URL is not a valid web address."));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopback(url.host())))
        throw ArgumentError(QStringLiteral("The sync server URL must start with https://."));
    if (anonKey.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("The sync server's public API key is not configured."));
    QString path = url.path();
    // Appended paths begin with a slash: "/base/" becomes "/base", and a lone "/" becomes empty,
    // so no double slash arises.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return SupabaseConfig{url, anonKey.trimmed()};
}

std::optional<SupabaseConfig> SupabaseConfig::fromEnvironment()
{
    QString url = qEnvironmentVariable("TWIGLORE_SUPABASE_URL");
    // A blank variable counts as unset. URL and key fall back separately, so one can be overridden
    // without the other.
    if (url.trimmed().isEmpty())
        url = QStringLiteral(TWIGLORE_DEFAULT_SUPABASE_URL);
    QString key = qEnvironmentVariable("TWIGLORE_SUPABASE_ANON_KEY");
    if (key.trimmed().isEmpty())
        key = QStringLiteral(TWIGLORE_DEFAULT_SUPABASE_ANON_KEY);
    // Tested before make(), which would throw for an empty URL instead of reporting that none is
    // configured.
    if (url.trimmed().isEmpty())
        return std::nullopt;
    return make(url, key);
}

QUrl SupabaseConfig::endpoint(const QString &path) const
{
    QUrl result = url;
    result.setPath(url.path() + path);
    return result;
}

QUrl SupabaseConfig::realtimeEndpoint() const
{
    QUrl result = endpoint(QStringLiteral("/realtime/v1/websocket"));
    result.setScheme(url.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return result;
}

QString SupabaseConfig::projectKey() const
{
    // Filling in the default port gives an https URL the same key with or without an explicit
    // :443.
    return QStringLiteral("%1:%2").arg(url.host().toLower()).arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

} // namespace twiglore::supabase

/*
 * Runs a private local backend for tests by calling the scripts in tools/cloud-dev as child
 * processes. Each call passes the instance's state folder in the environment, which is how the
 * scripts know which instance is meant. start reads the URL and key from the script's output, and
 * the configurations, the port and the child environment are derived from those two, so they are
 * of use only between start and stop. Errors travel as texts, with an empty one for success,
 * except that startSharedStandIn turns them into a test result.
 */
#include "cloud_standin.h"

#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

namespace twiglore::test {

CloudStandIn::CloudStandIn(QStringList options) : m_options(std::move(options))
{
    // The temporary folder itself is the state folder: the stand-in wants an empty one it can
    // open up to the database's own user, and deletes it when it stops.
    m_parent.setAutoRemove(true);
    m_stateDir = m_parent.path();
}

CloudStandIn::~CloudStandIn()
{
    stop();
}

QString CloudStandIn::toolDir()
{
    return QStringLiteral(TWIGLORE_SOURCE_DIR "/tools/cloud-dev");
}

bool CloudStandIn::available()
{
    return QFileInfo(toolDir() + QStringLiteral("/start")).isExecutable();
}

// Runs one script to its end, blocking the caller. `out` is left alone when the script does not
// start or times out, but it is filled before the exit code is checked, so a failed script's
// output still reaches the caller.
QString CloudStandIn::run(const QString &tool, const QStringList &args, QByteArray *out) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TWIGLORE_CLOUD_DEV_STATE"), m_stateDir);
    process.setProcessEnvironment(env);
    process.start(toolDir() + QLatin1Char('/') + tool, args);
    if (!process.waitForStarted(10000))
        return QStringLiteral("%1 did not start: %2").arg(tool, process.errorString());
    if (!process.waitForFinished(120000)) {
        // The second wait lets the killed process end before its QProcess object is destroyed.
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not finish in time").arg(tool);
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromUtf8(process.readAllStandardError()).trimmed());
    return {};
}

QString CloudStandIn::start()
{
    if (!m_parent.isValid())
        return QStringLiteral("no temporary folder for the stand-in's state");
    QByteArray out;
    if (QString error = run(QStringLiteral("start"), m_options, &out); !error.isEmpty())
        return error;
    for (const QByteArray &line : out.split('\n')) {
        // Splits at the first equals sign only, so "A=b=c" gives the key A and the value b=c; a
        // key that ends in padding signs stays whole. Lines without one are other output and are
        // passed over.
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq));
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == QLatin1String("TWIGLORE_SUPABASE_URL"))
            m_url = value;
        else if (key == QLatin1String("TWIGLORE_SUPABASE_ANON_KEY"))
            m_anonKey = value;
    }
    // The script succeeded but its settings are unusable, so the instance is stopped here instead
    // of being left running.
    if (m_url.isEmpty() || m_anonKey.isEmpty()) {
        stop();
        return QStringLiteral("start printed no URL and key");
    }
    return {};
}

void CloudStandIn::stop()
{
    // The marker file shows that the folder holds an instance. Without it there is nothing to
    // stop, which makes a call before start harmless, as well as the destructor's call after an
    // explicit stop has deleted the state.
    if (!QFileInfo::exists(m_stateDir + QStringLiteral("/.twiglore-cloud-dev")))
        return;
    run(QStringLiteral("stop"), {}, nullptr);
    m_url.clear();
    m_anonKey.clear();
}

supabase::SupabaseConfig CloudStandIn::config() const
{
    return supabase::SupabaseConfig::make(m_url, m_anonKey);
}

supabase::SupabaseConfig CloudStandIn::configViaPort(quint16 port) const
{
    QUrl url(m_url);
    // Only the port changes; scheme, host, path and key stay those of the instance, so a proxy on
    // the same host can stand in for it.
    url.setPort(port);
    return supabase::SupabaseConfig::make(url.toString(), m_anonKey);
}

quint16 CloudStandIn::port() const
{
    // Needs a started instance whose URL names its port, because QUrl answers -1 when there is
    // none.
    return quint16(QUrl(m_url).port());
}

QProcessEnvironment CloudStandIn::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TWIGLORE_SUPABASE_URL"), m_url);
    env.insert(QStringLiteral("TWIGLORE_SUPABASE_ANON_KEY"), m_anonKey);
    env.insert(QStringLiteral("TWIGLORE_CLOUD_DEV_STATE"), m_stateDir);
    env.insert(QStringLiteral("TWIGLORE_NO_KEYCHAIN"), QStringLiteral("1"));
    return env;
}

QString CloudStandIn::confirm(const QString &email) const
{
    return run(QStringLiteral("confirm"), {email}, nullptr);
}

QString CloudStandIn::lastCode(const QString &email) const
{
    QByteArray out;
    // A failed script also gives an empty text, so the caller cannot tell it from an address
    // without a code.
    if (!run(QStringLiteral("last-code"), {email}, &out).isEmpty())
        return {};
    return QString::fromUtf8(out).trimmed();
}

// Connects past the HTTP endpoints, through the socket folder and port that the instance noted in
// instance.json. The switches -X, -q and -At keep personal psql settings, chatter and table
// decoration out of the output, so `out` holds bare values with a bar between columns.
QString CloudStandIn::sql(const QString &statement, QByteArray *out) const
{
    QFile file(m_stateDir + QStringLiteral("/instance.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("no instance.json");
    const QJsonObject instance = QJsonDocument::fromJson(file.readAll()).object();
    QProcess process;
    process.start(QStringLiteral("psql"),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"),
                   QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), instance.value(QStringLiteral("pgSocketDir")).toString(),
                   QStringLiteral("-p"), QString::number(instance.value(QStringLiteral("pgPort")).toInt()),
                   QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                   QStringLiteral("-c"), statement});
    // Also taken when psql cannot be started, since waitForFinished returns false then too.
    if (!process.waitForFinished(60000))
        return QStringLiteral("psql did not finish");
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    return {};
}

QString uniqueEmail(const QString &prefix)
{
    // The Id128 form has no braces or dashes, so the 12 characters kept are all hex digits.
    return QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

void startSharedStandIn(std::unique_ptr<CloudStandIn> &server, QStringList options)
{
    if (!CloudStandIn::available()) {
        // qSkip only records the skip and does not leave the function, hence the return; `server`
        // stays null in this case.
        QTest::qSkip("tools/cloud-dev/start is not part of this tree", __FILE__, __LINE__);
        return;
    }
    // Set before the start, because the scripts inherit this process's environment.
    qputenv("TWIGLORE_NO_KEYCHAIN", "1");
    server = std::make_unique<CloudStandIn>(std::move(options));
    const QString error = server->start();
    if (!error.isEmpty())
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
}

} // namespace twiglore::test

/*
 * Keeps a login session's bytes in the system keychain, or in memory when that cannot be used.
 * Each keychain operation creates one job and waits a limited time for it. A timeout or a real
 * error switches the store to its in-memory member, which then serves the later calls.
 */
#include "session_store.h"

#include <chrono>
#include <memory>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "http_transport.h"

namespace twiglore::supabase {

namespace {

// Entries are looked up by this name together with the key, so changing it would leave saved
// sessions unfound.
const QString kService = QStringLiteral("Twiglore Cloud");
constexpr std::chrono::milliseconds kKeychainTimeout{10000};

// The waiting coroutine can resume from inside the job's own `finished` signal, so the job must
// not be destroyed on the spot.
struct JobDeleter
{
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

// Runs a keychain job; true when it finished (with or without error) in time.
QCoro::Task<bool> runJob(QKeychain::Job *job)
{
    // The callers read the error and data after the job has finished, and `JobPtr` does the
    // deleting.
    job->setAutoDelete(false);
    job->start();
    // The result is empty when the timeout passes before the signal arrives.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainTimeout);
    co_return finished.has_value();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> MemorySessionStore::load()
{
    // A copy on purpose: QCoro's return_value moves from any non-const lvalue it is given.
    co_return std::optional<QByteArray>(m_data);
}

QCoro::Task<> MemorySessionStore::save(QByteArray data)
{
    m_data = std::move(data);
    co_return;
}

QCoro::Task<> MemorySessionStore::clear()
{
    m_data.reset();
    co_return;
}

KeychainSessionStore::KeychainSessionStore(QString key) : m_key(std::move(key)) {}

std::unique_ptr<SessionStore> KeychainSessionStore::forProject(const QString &projectKey, Owner owner)
{
    // Any non-empty value counts, even "0".
    if (!qEnvironmentVariableIsEmpty("TWIGLORE_NO_KEYCHAIN"))
        return std::make_unique<MemorySessionStore>();
    // Each owner gets its own entry: project key "abc" gives "session@abc" or "cli-session@abc",
    // so neither overwrites the other's session.
    const QString prefix = owner == Owner::App ? QStringLiteral("session@") : QStringLiteral("cli-session@");
    return std::make_unique<KeychainSessionStore>(prefix + projectKey);
}

void KeychainSessionStore::fallBack(const QString &why)
{
    if (!m_fallback)
        qCWarning(lcSupabase).noquote() << "keychain unavailable, the login session lasts for this run only:" << why;
    // Nothing resets this flag, so the switch lasts as long as the object and the warning is
    // logged once.
    m_fallback = true;
}

QCoro::Task<std::optional<QByteArray>> KeychainSessionStore::load()
{
    if (m_fallback)
        co_return co_await m_memory.load();
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(kService));
    job->setKey(m_key);
    if (!co_await runJob(job.get())) {
        fallBack(QStringLiteral("no answer"));
        co_return std::nullopt;
    }
    // Having nothing saved is normal, as on a first start; the keychain stays in use for the next
    // save.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        fallBack(job->errorString());
        co_return std::nullopt;
    }
    co_return job->binaryData();
}

QCoro::Task<> KeychainSessionStore::save(QByteArray data)
{
    if (!m_fallback) {
        JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(kService));
        job->setKey(m_key);
        job->setBinaryData(data);
        if (!co_await runJob(job.get()))
            fallBack(QStringLiteral("no answer"));
        else if (job->error() != QKeychain::NoError)
            fallBack(job->errorString());
        else
            co_return;
    }
    // Reached after a failed write as well as in fallback, so the session just handed in is kept
    // for this run. The job was given `data` without moving it, so it is still whole here.
    co_await m_memory.save(std::move(data));
}

QCoro::Task<> KeychainSessionStore::clear()
{
    // A missing entry counts as cleared further down, so clearing twice does not trigger the
    // fallback.
    co_await m_memory.clear();
    if (m_fallback)
        co_return;
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(kService));
    job->setKey(m_key);
    if (!co_await runJob(job.get()))
        fallBack(QStringLiteral("no answer"));
    else if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fallBack(job->errorString());
}

} // namespace twiglore::supabase

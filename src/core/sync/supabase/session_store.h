#pragma once

#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace twiglore::supabase {

/// Where the login session (with its refresh token) is kept between runs.
class SessionStore
{
public:
    virtual ~SessionStore() = default;
    /// The stored session text, or nothing.
    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<> save(QByteArray data) = 0;
    virtual QCoro::Task<> clear() = 0;
    /// A saved session is still there when the program starts again (false: this run only).
    virtual bool keepsSessionsAcrossRuns() const { return true; }
};

/// Keeps the session for this run only. Used where no keychain works, and by tests.
class MemorySessionStore : public SessionStore
{
public:
    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray data) override;
    QCoro::Task<> clear() override;

    const std::optional<QByteArray> &data() const { return m_data; }
    bool keepsSessionsAcrossRuns() const override { return false; }

private:
    std::optional<QByteArray> m_data;
};

/// The operating system's keychain (Windows Credential Manager, Secret Service, macOS Keychain).
/// When the keychain does not work (no service on this machine, access refused, no answer), the
/// session is kept in memory for the rest of the run instead; nothing is ever written in clear.
class KeychainSessionStore : public SessionStore
{
public:
    /// `key` names the entry; one per backend project.
    explicit KeychainSessionStore(QString key);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray data) override;
    QCoro::Task<> clear() override;

    /// The keychain failed once and the session now lives in memory.
    bool usingMemory() const { return m_fallback; }
    bool keepsSessionsAcrossRuns() const override { return !m_fallback; }
    /// The entry's name.
    QString key() const { return m_key; }

    /// Whose session an entry holds. The app and the command-line tool keep one each: a refresh
    /// token works once, so two programs renewing one stored session sign each other out.
    enum class Owner {
        App,
        CommandLine
    };

    /// A store for this run: the keychain, or memory only when TWIGLORE_NO_KEYCHAIN is set
    /// (portable runs, tests).
    static std::unique_ptr<SessionStore> forProject(const QString &projectKey, Owner owner = Owner::App);

private:
    void fallBack(const QString &why);

    QString m_key;
    bool m_fallback = false;
    MemorySessionStore m_memory;
};

} // namespace twiglore::supabase

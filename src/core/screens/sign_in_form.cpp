/*
 * Runs sign-in, account creation and password recovery from one set of typed fields. The setters
 * store a value and emit `changed` when it differs; `submit` starts `submitFlow`, which awaits the
 * single request chosen by the mode and writes the outcome back as error, info and next mode. Once
 * signed in, control passes to `runInitialSync`, a detached task that holds just the manager and
 * so can outlive the form. `setSync` has to come before `submit`, because the flow returns at once
 * without a manager and a backend.
 */
#include "sign_in_form.h"

#include <QCoreApplication>

#include "model/async.h"
#include "model/errors.h"
#include "model/logging.h"
#include "screen_state.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_manager.h"

namespace twiglore {

// The pointer is taken by value so that the coroutine's frame owns it; a reference could dangle
// after the first suspension.
QCoro::Task<> runInitialSync(QPointer<SyncManager> manager)
{
    if (!manager)
        co_return;
    co_await manager->syncNow();
    // The manager may have been destroyed during the sync, which makes the QPointer null. If the
    // sync throws, live updates are not started.
    if (manager)
        manager->startRealtime();
}

namespace {

void startInitialSync(QPointer<SyncManager> manager)
{
    detachTask(runInitialSync(std::move(manager)), lcSyncPanel, "CloudSyncPanel initial sync error:");
}

} // namespace

SignInForm::SignInForm(ScreenState *screen) : QObject(screen), m_screen(screen) {}

SignInForm::~SignInForm()
{
    // The password lives no longer than the form.
    m_password.fill(QChar(u' '));
}

void SignInForm::setSync(SyncManager *manager, SupabaseSyncBackend *backend)
{
    m_manager = manager;
    m_backend = backend;
}

void SignInForm::setMode(Mode mode)
{
    // An equal value emits nothing, so a control bound both ways to the property does not set off
    // another round of changes. The other setters do the same.
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

void SignInForm::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInForm::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void SignInForm::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    Q_EMIT changed();
}

QString SignInForm::submitLabel() const
{
    switch (m_mode) {
    case Mode::SignUp:
        return QCoreApplication::translate("CloudSyncPanel", "Create account");
    case Mode::Forgot:
        return QCoreApplication::translate("CloudSyncPanel", "Send recovery code");
    case Mode::Recover:
        return QCoreApplication::translate("CloudSyncPanel", "Set new password");
    case Mode::SignIn:
        break;
    }
    // `SignIn` breaks out of the switch to here. With no `default`, the compiler can warn when a
    // new mode lacks a label.
    return QCoreApplication::translate("CloudSyncPanel", "Sign in");
}

void SignInForm::submit()
{
    detachTask(submitFlow(), lcSyncPanel, "CloudSyncPanel submit error:");
}

QCoro::Task<> SignInForm::submitFlow()
{
    if (!m_manager || !m_backend || !m_screen)
        co_return;
    // Blanks around the address are dropped for the request while the field keeps them; an address
    // of blanks alone counts as missing.
    const QString address = m_email.trimmed();
    if (address.isEmpty()) {
        m_error = QCoreApplication::translate("CloudSyncPanel", "Email is required.");
        Q_EMIT changed();
        co_return;
    }
    // The form belongs to its screen: nothing of it is touched once the screen is closed.
    const auto alive = m_screen->liveness();
    // These copies live in the coroutine's frame, so they can be read after an await even when the
    // form is gone, and they turn null if their object is destroyed.
    QPointer<SyncManager> manager = m_manager;
    QPointer<SupabaseSyncBackend> backend = m_backend;
    // From here on, `co_return` is used only once the screen is closed. Other paths, including a
    // caught exception, run on to the end, where busy is cleared again.
    m_busy = true;
    m_error.clear();
    m_info.clear();
    Q_EMIT changed();

    bool signedIn = false;
    try {
        switch (m_mode) {
        case Mode::Forgot:
            co_await backend->requestPasswordReset(address);
            if (!alive)
                co_return;
            // A link in the mail could not lead back to this program: the mail's code is asked for.
            m_info = QCoreApplication::translate("CloudSyncPanel",
                                                 "Recovery code sent to %1. Enter the code from the email and a new password.")
                         .arg(address);
            // The next step starts with an empty code and password, but the email stays because
            // `recoverWithCode` needs the address again.
            m_code.clear();
            m_password.clear();
            m_mode = Mode::Recover;
            break;
        case Mode::Recover: {
            // Both values are copied before the await, since the fields can be edited or destroyed
            // while the request runs.
            const QString code = m_code.trimmed();
            const QString password = m_password;
            // Thrown rather than returned, so a missing field takes the same way through the catch
            // block as a failed request, and nothing is sent.
            if (code.isEmpty())
                throw ArgumentError(QCoreApplication::translate("CloudSyncPanel", "Code is required."));
            if (password.isEmpty())
                throw ArgumentError(QCoreApplication::translate("CloudSyncPanel", "Password is required."));
            co_await backend->recoverWithCode(address, code, password);
            // The session is the backend's, not the form's, so listeners are told before the check
            // whether the screen is still open.
            if (manager)
                manager->notifyListeners();
            if (!alive) {
                // Only locals are used on this path, because the form may no longer exist.
                startInitialSync(manager);
                co_return;
            }
            m_password.clear();
            m_code.clear();
            m_mode = Mode::SignIn;
            signedIn = true;
            break;
        }
        case Mode::SignUp: {
            // The password is sent as typed: blanks can be part of it.
            const QString password = m_password;
            if (password.isEmpty())
                throw ArgumentError(QCoreApplication::translate("CloudSyncPanel", "Password is required."));
            co_await backend->signUpWithPassword(address, password);
            if (manager)
                manager->notifyListeners();
            const bool hasSession = backend && backend->isAuthenticated();
            if (!alive) {
                // The settings screen closed meanwhile: the new session still gets its first
                // sync and live updates.
                if (hasSession)
                    startInitialSync(manager);
                co_return;
            }
            // Signing up can succeed without giving a session. Then the password stays in its
            // field, `signedIn` stays false and no sync starts.
            if (!hasSession) {
                m_info = QCoreApplication::translate("CloudSyncPanel", "Check your email for a verification link, then sign in.");
            } else {
                m_password.clear();
                signedIn = true;
            }
            break;
        }
        case Mode::SignIn: {
            const QString password = m_password;
            if (password.isEmpty())
                throw ArgumentError(QCoreApplication::translate("CloudSyncPanel", "Password is required."));
            co_await backend->loginWithPassword(address, password);
            if (manager)
                manager->notifyListeners();
            if (!alive) {
                startInitialSync(manager);
                co_return;
            }
            m_password.clear();
            signedIn = true;
            break;
        }
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        m_error = SyncManager::redactSecrets(twiglore::errorText(e));
        // The code was taken but the new password was not: the user is signed in all the same,
        // so the form (and its error) goes away; the message says what is left to do.
        if (m_mode == Mode::Recover && backend && backend->isAuthenticated()) {
            Q_EMIT message(QCoreApplication::translate("CloudSyncPanel", "Password not changed: ") + m_error);
            m_mode = Mode::SignIn;
            if (manager)
                manager->notifyListeners();
            signedIn = true;
        }
    }
    // `signedIn` is set only after a liveness check, so members can be used here.
    if (signedIn)
        startInitialSync(m_manager);
    m_busy = false;
    Q_EMIT changed();
}

} // namespace twiglore

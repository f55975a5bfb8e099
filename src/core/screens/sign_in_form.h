#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

class ScreenState;
class SupabaseSyncBackend;
class SyncManager;

/// The first sync after signing in, then live updates. Needs nothing of any screen: it runs to
/// the end even when the settings screen closes meanwhile.
QCoro::Task<> runInitialSync(QPointer<SyncManager> manager);

/// The sign-in form of the cloud panel (CloudSyncPanel's `form`): what it is for (sign in,
/// create an account, ask for a recovery code, set a new password with that code), the typed
/// fields, whether a request runs and what it answered. A successful sign-in starts the first
/// sync.
class SignInForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The cloud panel makes its form.")

    /// What the main button does.
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY changed)
    /// The e-mail field's text.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    /// The password field's text (the new password while recovering).
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    /// The recovery code field's text.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    /// A request is running.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// Shown in the error colour; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// Shown in the primary colour; empty for none.
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)
    /// "Sign in", "Create account", "Send recovery code" or "Set new password".
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)

public:
    /// `Recover`: the code from the recovery mail and a new password are asked for.
    enum class Mode {
        SignIn,
        SignUp,
        Forgot,
        Recover
    };
    Q_ENUM(Mode)

    /// A form on `screen`: its flows stop once that screen is closed.
    explicit SignInForm(ScreenState *screen);
    ~SignInForm() override;

    /// The engine and the backend the form signs in to; without both it does nothing.
    void setSync(SyncManager *manager, SupabaseSyncBackend *backend);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    QString infoText() const { return m_info; }
    QString submitLabel() const;

    /// The main button (or Enter in a field): starts `submitFlow` without waiting.
    Q_INVOKABLE void submit();
    /// Checks the fields, sends the request of the mode and shows its answer.
    QCoro::Task<> submitFlow();

Q_SIGNALS:
    void changed();
    /// A message for the snack bar.
    void message(const QString &text);

private:
    QPointer<ScreenState> m_screen;
    QPointer<SyncManager> m_manager;
    QPointer<SupabaseSyncBackend> m_backend;
    Mode m_mode = Mode::SignIn;
    QString m_email;
    QString m_password;
    QString m_code;
    bool m_busy = false;
    QString m_error;
    QString m_info;
};

} // namespace twiglore

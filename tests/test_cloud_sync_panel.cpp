// The cloud sync panel's flows (sign-in form, account panel, recovery actions) over the real
// engine and backend against the local stand-in; dialogs answered from a script.

#include <QSignalSpy>
#include <QTest>

#include "cloud_standin.h"
#include "screens/cloud_sync_panel.h"
#include "screens/snackbar_messenger.h"
#include "scripted_dialog_host.h"
#include "settings/settings_provider.h"
#include "store/settings_repository.h"
#include "sync/supabase/supabase_client.h"
#include "sync/supabase_sync_backend.h"
#include "sync/sync_bootstrap.h"
#include "sync/sync_manager.h"
#include "tcp_proxy.h"
#include "test_support.h"

using namespace twiglore;
using twiglore::test::await;
using twiglore::test::CloudStandIn;
using twiglore::test::ScriptedDialogHost;
using twiglore::test::TempStore;
using twiglore::test::uniqueEmail;

namespace {

// Shared by account() and PanelDevice::signIn(), so an account made by the first can be signed in
// to by naming only its email.
const QString kPassword = QStringLiteral("correct horse battery");
const QString kConfirmKind = QString::fromLatin1(dialogkind::Confirm);

/// One device with the panel as the settings screen shows it.
struct PanelDevice
{
    // Declaration order matters. The repository is built from the store and the provider from the
    // repository, so each must follow what it uses. Destruction runs the other way: the panel goes
    // first, while the messenger, host and settings it holds pointers to still exist, and the
    // store goes last.
    TempStore store;
    QObject owner;
    SyncBootstrap sync;
    SettingsRepository settingsRepository;
    SettingsProvider settings;
    SnackbarMessenger messenger;
    ScriptedDialogHost host;
    std::unique_ptr<CloudSyncPanel> panel = std::make_unique<CloudSyncPanel>();

    // Leaves the panel wired but signed out. Settings are loaded and the sync objects created
    // before the panel hears of either, so its first reading is of finished objects. The manager
    // and backend pointers exist only once initSupabase() has been awaited.
    explicit PanelDevice(const supabase::SupabaseConfig &config)
        : settingsRepository(store.helper.get()), settings(&settingsRepository)
    {
        await(settings.load());
        sync = await(SyncBootstrap::initSupabase(store.repo.get(), config, &owner));
        panel->setManager(sync.manager);
        panel->setBackend(sync.backend);
        panel->setSettings(&settings);
        panel->setMessenger(&messenger);
        panel->setDialogHost(&host);
    }
    SyncManager *manager() const { return sync.manager; }
    /// Signs in through the form and waits for the first sync to finish.
    void signIn(const QString &email, const QString &password = kPassword)
    {
        // The mode is set every time because a test may have left the form in another one, and
        // submitFlow() acts on whichever mode is current.
        panel->form()->setMode(SignInForm::Mode::SignIn);
        panel->form()->setEmail(email);
        panel->form()->setPassword(password);
        await(panel->form()->submitFlow());
        QTRY_VERIFY(manager()->isRealtimeActive());
        // Both waits are needed: the live connection being up does not say that the run has ended.
        // They must also hold when an account choice is pending, since
        // anotherAccountsNotesWaitForAChoice() signs in through here in that state.
        QTRY_COMPARE(manager()->status(), SyncStatus::Idle);
    }
};

} // namespace

class TestCloudSyncPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudStandIn> m_server;

    // Registers through the backend, not the form, on a throwaway device that is gone when this
    // returns. The caller gets an account that exists on the server, while its own device still
    // starts signed out and has never synced.
    QString account()
    {
        PanelDevice device(m_server->config());
        QString email = uniqueEmail();
        await(device.sync.backend->signUpWithPassword(email, kPassword));
        return email;
    }

private Q_SLOTS:
    // Runs once before the tests, which read the server's config() and port() and so cannot run
    // without it.
    void initTestCase()
    {
        startSharedStandIn(m_server);
    }

    void cleanupTestCase() { m_server.reset(); }

    // A count of zero is left out of the message, so 3 pushed and 0 pulled gives "pushed 3." with
    // no word on pulling. An error takes over the whole text: the last row has 2 pulled rows, yet
    // its message names only the error.
    void syncResultMessages_data()
    {
        QTest::addColumn<qint64>("pushed");
        QTest::addColumn<qint64>("pulled");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("pushed only") << qint64(3) << qint64(0) << QString() << "Sync complete — pushed 3.";
        QTest::newRow("pulled only") << qint64(0) << qint64(2) << QString() << "Sync complete — pulled 2.";
        QTest::newRow("both") << qint64(1) << qint64(5) << QString() << "Sync complete — pushed 1, pulled 5.";
        QTest::newRow("nothing") << qint64(0) << qint64(0) << QString() << "Nothing to sync.";
        QTest::newRow("failed") << qint64(0) << qint64(0) << "Invalid API key"
                                << "Sync failed: Invalid API key";
        QTest::newRow("failed after pull") << qint64(0) << qint64(2) << "boom"
                                           << "Sync failed: boom";
    }

    void syncResultMessages()
    {
        QFETCH(qint64, pushed);
        QFETCH(qint64, pulled);
        QFETCH(QString, error);
        QFETCH(QString, message);
        // A null string in the error column stands for success and becomes an empty optional. Rows
        // without an error therefore have to pass a default-constructed QString.
        const SyncResult result{pushed, pulled, error.isNull() ? std::nullopt : std::optional<QString>(error)};
        QCOMPARE(syncResultMessage(result), message);
    }

    // The panel here has no manager, backend, settings, messenger or dialog host. Each flow must
    // still run to its end: submitting leaves neither an error nor a stuck busy state, and the
    // sync and sign-out flows only have to return.
    void withoutBackendTheSectionSaysSo()
    {
        CloudSyncPanel panel;
        QVERIFY(!panel.configured());
        QVERIFY(!panel.signedIn());
        panel.form()->setEmail(QStringLiteral("a@example.com"));
        panel.form()->setPassword(kPassword);
        await(panel.form()->submitFlow());
        QVERIFY(panel.form()->errorText().isEmpty());
        QVERIFY(!panel.form()->busy());
        await(panel.syncNowFlow());
        await(panel.signOutFlow());
    }

    // Covers emails that are blank without being empty, such as three spaces or a space and a tab.
    // The reset row also has no password and still expects the email message, as a recovery
    // request asks for the address alone.
    void formChecksComeBeforeAnyRequest_data()
    {
        QTest::addColumn<SignInForm::Mode>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::newRow("no email") << SignInForm::Mode::SignIn << ""
                                  << "pw"
                                  << "Email is required.";
        QTest::newRow("blank email") << SignInForm::Mode::SignUp << "   "
                                     << "pw"
                                     << "Email is required.";
        QTest::newRow("blank email, reset") << SignInForm::Mode::Forgot << " \t"
                                            << ""
                                            << "Email is required.";
        QTest::newRow("no password, sign in") << SignInForm::Mode::SignIn << "a@example.com"
                                              << ""
                                              << "Password is required.";
        QTest::newRow("no password, sign up") << SignInForm::Mode::SignUp << "a@example.com"
                                              << ""
                                              << "Password is required.";
    }

    void formChecksComeBeforeAnyRequest()
    {
        QFETCH(SignInForm::Mode, mode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, error);
        // A server that is not there: a request would fail with another text.
        test::TcpProxy gone(m_server->port());
        // Listening first gives the proxy a port, and stopping it leaves nobody to answer there. A
        // form that skipped its own check would end with a connection error in place of the row's
        // text.
        QVERIFY(gone.listen());
        gone.stop();
        PanelDevice device(m_server->configViaPort(gone.port()));
        CloudSyncPanel *panel = device.panel.get();
        panel->form()->setMode(mode);
        panel->form()->setEmail(email);
        panel->form()->setPassword(password);
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), error);
        QVERIFY(panel->form()->infoText().isEmpty());
        // A refused form keeps what was typed. The email is compared untrimmed, so the blank check
        // must not write a trimmed text back: the row with three spaces still has to show three
        // spaces.
        QCOMPARE(panel->form()->mode(), mode);
        QCOMPARE(panel->form()->email(), email);
        QCOMPARE(panel->form()->password(), password);
        QVERIFY(!panel->form()->busy());
    }

    void signUpSignInAndSignOut()
    {
        PanelDevice device(m_server->config());
        CloudSyncPanel *panel = device.panel.get();
        // Written while signed out: goes up with the first sync after sign-up.
        device.store.add(QStringLiteral("Written before signing up"));
        QVERIFY(!panel->signedIn());
        QCOMPARE(panel->form()->submitLabel(), QStringLiteral("Sign in"));
        panel->form()->setMode(SignInForm::Mode::SignUp);
        QCOMPARE(panel->form()->submitLabel(), QStringLiteral("Create account"));
        // The padding has to be dropped both at sign-up and at sign-in, because the same padded
        // text is entered again after signing out. The password gets the opposite treatment: its
        // six blanks must reach the server whole.
        const QString email = QStringLiteral("  ") + uniqueEmail() + QStringLiteral(" ");
        panel->form()->setEmail(email);
        // Blanks are a valid password and are sent as typed.
        panel->form()->setPassword(QStringLiteral("      "));
        // Attached after the fields are filled, so what they record comes from the submission and
        // not from the setters.
        QSignalSpy state(panel, &CloudSyncPanel::stateChanged);
        QList<bool> busy;
        // The flow is no longer busy by the time await() returns, so the state is noted at every
        // change signal. One true in the list proves that the form was busy on the way.
        connect(panel->form(), &SignInForm::changed, this, [&] { busy << panel->form()->busy(); });
        await(panel->form()->submitFlow());
        QVERIFY2(panel->form()->errorText().isEmpty(), qPrintable(panel->form()->errorText()));
        QVERIFY(busy.contains(true));
        QVERIFY(!panel->form()->busy());
        QVERIFY(panel->signedIn());
        QVERIFY(state.count() > 0);
        QCOMPARE(panel->accountTitle(), email.trimmed());
        QCOMPARE(panel->accountSubtitle(), QStringLiteral("Twiglore Cloud"));
        // The first sync runs by itself and starts realtime.
        QTRY_VERIFY(device.manager()->isRealtimeActive());
        // The count is queried anew on each try until no row is waiting to be pushed, which here
        // means the note written before sign-up has gone up.
        QTRY_COMPARE(await(device.store.repo->countRows()).dirty, 0);
        // The first sync is a sync of this device: the status line says when, not "Never synced".
        QTRY_VERIFY2(panel->describe().startsWith(QStringLiteral("Last synced ")), qPrintable(panel->describe()));
        // Called on the manager directly, not through the panel's flow, so the status line has to
        // follow syncs that the panel did not start.
        QVERIFY(!await(device.manager()->syncNow()).error);
        QVERIFY2(panel->describe().startsWith(QStringLiteral("Last synced ")), qPrintable(panel->describe()));

        // Sign out: the form again, local rows stay, realtime listening stops.
        await(panel->signOutFlow());
        QVERIFY(!panel->signedIn());
        QVERIFY(!device.manager()->isRealtimeActive());
        QCOMPARE(await(device.store.repo->countRows()).live, 1);

        // Wrong password: the server's text, the entered texts stay.
        panel->form()->setMode(SignInForm::Mode::SignIn);
        panel->form()->setEmail(email);
        panel->form()->setPassword(QStringLiteral("nope nope"));
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), QStringLiteral("Invalid login credentials"));
        QCOMPARE(panel->form()->password(), QStringLiteral("nope nope"));
        QVERIFY(!panel->signedIn());

        // The right one (the blanks typed at sign-up) signs in again.
        device.signIn(email, QStringLiteral("      "));
        QVERIFY(panel->signedIn());
        QVERIFY(panel->form()->errorText().isEmpty());
    }

    // Needs a server of its own, because the shared one signs a new account in at once. With
    // --confirm-email, sign-up ends with a notice and no session, and the recovery code then
    // serves as the confirmation.
    void confirmationAndPasswordReset()
    {
        CloudStandIn confirming({QStringLiteral("--confirm-email")});
        QCOMPARE(confirming.start(), QString());
        PanelDevice device(confirming.config());
        CloudSyncPanel *panel = device.panel.get();
        const QString email = uniqueEmail();
        panel->form()->setMode(SignInForm::Mode::SignUp);
        panel->form()->setEmail(email);
        panel->form()->setPassword(kPassword);
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->infoText(), QStringLiteral("Check your email for a verification link, then sign in."));
        QCOMPARE(panel->form()->mode(), SignInForm::Mode::SignUp);
        QVERIFY(!panel->signedIn());

        // Only the mode changes here; the email typed for sign-up must survive the switch, as the
        // request below uses it without another setEmail().
        panel->form()->setMode(SignInForm::Mode::Forgot);
        QCOMPARE(panel->form()->submitLabel(), QStringLiteral("Send recovery code"));
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->infoText(), QStringLiteral("Recovery code sent to ") + email + QStringLiteral(". Enter the code from the email and a new password."));
        // The form moves on to Recover by itself once the code has been sent. Later steps rely on
        // this and enter a code straight after submitting in Forgot mode.
        QCOMPARE(panel->form()->mode(), SignInForm::Mode::Recover);
        QCOMPARE(panel->form()->submitLabel(), QStringLiteral("Set new password"));
        QVERIFY(panel->form()->errorText().isEmpty());

        // The code from the mail and a new password: signed in (the address is confirmed by it).
        panel->form()->setCode(QStringLiteral(" ") + confirming.lastCode(email) + QStringLiteral(" "));
        // The code above was entered with a blank on each side, as pasted text may be, so it must
        // be trimmed before it is sent.
        panel->form()->setPassword(QStringLiteral("a new password"));
        await(panel->form()->submitFlow());
        QVERIFY2(panel->form()->errorText().isEmpty(), qPrintable(panel->form()->errorText()));
        QVERIFY(panel->signedIn());
        QTRY_VERIFY(device.manager()->isRealtimeActive());
        await(panel->signOutFlow());
        // The new password is the one that works now.
        panel->form()->setPassword(kPassword);
        // Neither mode nor email is set again after signing out. The form must have gone back from
        // Recover to SignIn on its own with the address kept, or this would not be answered as a
        // failed login.
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), QStringLiteral("Invalid login credentials"));
        panel->form()->setPassword(QStringLiteral("a new password"));
        await(panel->form()->submitFlow());
        QVERIFY(panel->signedIn());
        await(panel->signOutFlow());

        // A wrong or spent code is refused with the server's text; nothing changes.
        panel->form()->setMode(SignInForm::Mode::Forgot);
        await(panel->form()->submitFlow());
        panel->form()->setCode(QStringLiteral("not the code"));
        panel->form()->setPassword(QStringLiteral("yet another password"));
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), QStringLiteral("Token has expired or is invalid"));
        // Staying in Recover lets the user correct the code without asking for a new one.
        QCOMPARE(panel->form()->mode(), SignInForm::Mode::Recover);
        QVERIFY(!panel->signedIn());
        // A missing code is caught by the form with its own message, unlike the wrong code above,
        // which the server had to judge.
        panel->form()->setCode(QString());
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), QStringLiteral("Code is required."));

        panel->form()->setMode(SignInForm::Mode::Forgot);
        // This text is not blank, so it passes the form's own check and is refused later. A
        // refused request must not advance to Recover, since no code was sent.
        panel->form()->setEmail(QStringLiteral("not an address"));
        await(panel->form()->submitFlow());
        QCOMPARE(panel->form()->errorText(), QStringLiteral("Unable to validate email address: invalid format"));
        QVERIFY(panel->form()->infoText().isEmpty());
        QCOMPARE(panel->form()->mode(), SignInForm::Mode::Forgot);
    }

    // The device talks to the server through a proxy, so its connection can be stopped, resumed or
    // cut while the shared server keeps running for the other tests.
    void syncNowAndDescribe()
    {
        const QString email = account();
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        PanelDevice device(m_server->configViaPort(proxy.port()));
        CloudSyncPanel *panel = device.panel.get();
        QCOMPARE(panel->describe(), QStringLiteral("Never synced on this device"));
        device.signIn(email);

        for (int i = 0; i < 3; ++i)
            device.store.add(QStringLiteral("Note %1").arg(i));
        QStringList seen;
        // Pairs the status text with the busy state at the same moment by adding a star while
        // busy. "Pulling…*" is therefore found only if the panel showed that text and was busy at
        // once.
        connect(panel, &CloudSyncPanel::stateChanged, this, [&] { seen << panel->describe() + (panel->busy() ? "*" : ""); });
        await(panel->syncNowFlow());
        // The exact number depends on none of the three notes having been sent before this run.
        // The first sync at sign-in ended before they were added.
        QCOMPARE(device.messenger.text(), QStringLiteral("Sync complete — pushed 3."));
        QVERIFY(seen.contains(QStringLiteral("Pulling…*")));
        QVERIFY(seen.contains(QStringLiteral("Pushing…*")));
        await(panel->syncNowFlow());
        // The three rows just pushed must not count as pulled when the next run looks at the
        // server, or this would report "pulled 3".
        QCOMPARE(device.messenger.text(), QStringLiteral("Nothing to sync."));

        // The server goes away: the run fails with its text, shown in the panel too. (Live
        // updates off for now, so only the run reports the loss.)
        device.manager()->stopRealtime();
        proxy.stop();
        device.store.add(QStringLiteral("Offline"));
        await(panel->syncNowFlow());
        QVERIFY2(device.messenger.text().startsWith(QStringLiteral("Sync failed: Could not reach the sync server: ")),
                 qPrintable(device.messenger.text()));
        // The same engine error appears in two places with different openings: "Sync failed: " in
        // the snackbar and "Error: " in the status line.
        QVERIFY(panel->describe().startsWith(QStringLiteral("Error: Could not reach the sync server: ")));
        QVERIFY(!panel->busy());
        // A dropped live connection that comes back runs a sync, which sends what was written
        // meanwhile: the status line then shows that sync, not the connection's loss.
        QVERIFY(proxy.resume());
        // Live updates are still off, so this explicit run is what sends the note written offline,
        // which accounts for the single pushed row.
        await(panel->syncNowFlow());
        QCOMPARE(device.messenger.text(), QStringLiteral("Sync complete — pushed 1."));
        QVERIFY2(panel->describe().startsWith(QStringLiteral("Last synced ")), qPrintable(panel->describe()));
        device.manager()->startRealtime();
        // The channel must be joined before the cut. Otherwise the cut could hit a connection
        // still being set up, and the return of a working one would go untested.
        QTRY_VERIFY(device.sync.backend->client()->realtime()->isJoined(QStringLiteral("public:nodes")));
        device.store.add(QStringLiteral("Written while the live connection drops"));
        proxy.cutAll();
        // No sync is asked for here; the reconnect has to trigger it. The limit is 15 seconds
        // instead of Qt Test's usual five, which leaves room for the client to notice the loss and
        // connect again.
        QTRY_COMPARE_WITH_TIMEOUT(await(device.store.repo->countRows()).dirty, 0, 15000);
        QTRY_VERIFY2(panel->describe().startsWith(QStringLiteral("Last synced ")), qPrintable(panel->describe()));
    }

    void recoveryActions()
    {
        const QString email = account();
        test::TcpProxy proxy(m_server->port());
        QVERIFY(proxy.listen());
        PanelDevice device(m_server->configViaPort(proxy.port()));
        CloudSyncPanel *panel = device.panel.get();
        device.signIn(email);
        device.store.add(QStringLiteral("One"));
        device.store.add(QStringLiteral("Two"));
        // Brings the device to a known state of two live rows, both on the server and none waiting
        // to be pushed. The counts below build on it.
        await(panel->syncNowFlow());

        // Cancelled or dismissed: nothing runs, nothing shows.
        device.messenger.dismiss();
        // Answers are scripted before the flow starts, because the flow asks and waits inside the
        // await(). A false answer and a dismissed dialog are separate cases, and both have to
        // count as no.
        device.host.answer(kConfirmKind, QVariant(false));
        await(panel->replaceLocalFromServerFlow());
        device.host.cancelNext(kConfirmKind);
        await(panel->pushAllFromScratchFlow());
        // This holds only because the snackbar of the earlier sync was dismissed first.
        QVERIFY(!device.messenger.showing());
        QCOMPARE(await(device.store.repo->countRows()).dirty, 0);
        QCOMPARE(device.host.asks().size(), 2);
        // The host records its questions in the order asked, so index 0 is the replace dialog and
        // index 1 the push dialog.
        const QVariantMap replaceAsk = device.host.asks()[0].params;
        QCOMPARE(replaceAsk.value("title").toString(), QStringLiteral("Replace local from server?"));
        QCOMPARE(replaceAsk.value("confirmLabel").toString(), QStringLiteral("Replace"));
        QCOMPARE(replaceAsk.value("destructive").toBool(), true);
        const QVariantMap pushAsk = device.host.asks()[1].params;
        QCOMPARE(pushAsk.value("title").toString(), QStringLiteral("Push everything from scratch?"));
        // Matches across the blank line, so the paragraph break in the dialog text is checked
        // along with the words.
        QVERIFY(pushAsk.value("text").toString().contains(QStringLiteral("never receives them.\n\nLocal content")));
        QCOMPARE(pushAsk.value("destructive").toBool(), false);

        device.host.answer(kConfirmKind, QVariant(true));
        await(panel->pushAllFromScratchFlow());
        QCOMPARE(device.messenger.text(), QStringLiteral("Re-staged 2 rows for push."));
        // Re-staging marks both rows as unsent; zero dirty rows afterwards shows that the flow
        // also pushed them.
        QCOMPARE(await(device.store.repo->countRows()).dirty, 0);

        device.host.answer(kConfirmKind, QVariant(true));
        await(panel->resyncFromScratchFlow());
        QCOMPARE(device.messenger.text(), QStringLiteral("Resync complete."));
        QCOMPARE(device.host.asks().last().params.value("confirmLabel").toString(), QStringLiteral("Resync"));

        // Replace: an unpushed local row is gone, the server's rows are back.
        device.store.add(QStringLiteral("Never pushed"));
        device.host.answer(kConfirmKind, QVariant(true));
        await(panel->replaceLocalFromServerFlow());
        QCOMPARE(device.messenger.text(), QStringLiteral("Local rebuilt from server."));
        // With "One", "Two" and "Never pushed" the device held three live rows. Two remain,
        // because the last was never on the server to be fetched back.
        QCOMPARE(await(device.store.repo->countRows()).live, 2);

        // A failing action reports the engine's error with its prefix.
        device.manager()->stopRealtime();
        proxy.stop();
        device.host.answer(kConfirmKind, QVariant(true));
        await(panel->pushAllFromScratchFlow());
        QVERIFY2(device.messenger.text().startsWith(QStringLiteral("Push failed: Could not reach the sync server: ")),
                 qPrintable(device.messenger.text()));
        device.host.answer(kConfirmKind, QVariant(true));
        await(panel->replaceLocalFromServerFlow());
        QVERIFY(device.messenger.text().startsWith(QStringLiteral("Replace failed: Could not reach the sync server: ")));
        // A replace that cannot reach the server must leave the local rows as they were. If
        // clearing them took effect before the server's rows had arrived, this would be 0.
        QCOMPARE(await(device.store.repo->countRows()).live, 2);
    }

    void anotherAccountsNotesWaitForAChoice_data()
    {
        // The strings pick the branch in the test below. Anything other than "replace" or "merge"
        // falls into the sign-out branch.
        QTest::addColumn<QString>("choice");
        QTest::newRow("replace them with this account's notes") << QStringLiteral("replace");
        QTest::newRow("add them to this account") << QStringLiteral("merge");
        QTest::newRow("cancel by signing out") << QStringLiteral("cancel");
    }

    // The device keeps its rows after sign-out, and they belong to the first account. Signing in
    // as the second must neither upload them there nor overwrite them until the user chooses, and
    // each data row follows one of the three ways out.
    void anotherAccountsNotesWaitForAChoice()
    {
        QFETCH(QString, choice);
        const QString first = account();
        const QString second = account();
        {
            // The second account already has notes of its own on the server.
            PanelDevice other(m_server->config());
            // This device lives only in the inner block. Afterwards "Second's note" exists just on
            // the server, so finding it on the other device proves that it was pulled.
            other.signIn(second);
            other.store.add(QStringLiteral("Second's note"));
            await(other.panel->syncNowFlow());
            QCOMPARE(other.messenger.text(), QStringLiteral("Sync complete — pushed 1."));
        }
        PanelDevice device(m_server->config());
        CloudSyncPanel *panel = device.panel.get();
        device.signIn(first);
        device.store.add(QStringLiteral("First's note"));
        await(panel->syncNowFlow());
        QVERIFY(!panel->accountChoicePending());
        await(panel->signOutFlow());

        // Signed in as the second account: nothing syncs, the panel asks.
        device.store.add(QStringLiteral("Written while signed out"));
        device.signIn(second);
        QVERIFY(panel->accountChoicePending());
        // The two rows are "First's note" and the one written while signed out. A third would mean
        // that the second account's note had been pulled before the choice.
        QCOMPARE(await(device.store.repo->countRows()).live, 2);
        await(panel->syncNowFlow());
        QCOMPARE(device.messenger.text(),
                 QStringLiteral("Sync failed: ") + QString::fromLatin1(SyncManager::kAccountChoiceError));
        QCOMPARE(await(device.store.repo->countRows()).live, 2);
        // Asks the backend directly, past the engine that is holding back. One node is the second
        // account's own note, so nothing from this device has reached that account.
        QCOMPARE(await(device.sync.backend->pull(0)).nodes.size(), 1);
        QVERIFY(panel->accountChoicePending());

        // Reads the table itself and skips rows marked deleted. The sort makes the comparisons
        // independent of insertion order, so the expected lists must be written alphabetically.
        auto titles = [&device] {
            QStringList out;
            for (const Row &row : device.store.db().query(
                     QStringLiteral("SELECT title FROM nodes WHERE sync_deleted = 0 ORDER BY title")))
                out << row.value(QStringLiteral("title")).toString();
            return out;
        };
        if (choice == QLatin1String("replace")) {
            device.host.answer(kConfirmKind, QVariant(true));
            await(panel->replaceLocalFromServerFlow());
            QCOMPARE(device.messenger.text(), QStringLiteral("Local rebuilt from server."));
            QCOMPARE(titles(), QStringList{QStringLiteral("Second's note")});
        } else if (choice == QLatin1String("merge")) {
            // No dialog answer is scripted, unlike for replace: merging discards nothing and runs
            // without a confirmation.
            await(panel->mergeLocalIntoAccountFlow());
            // "First's note" had already been pushed, but to the first account, so the merge has
            // to send it again. Together with the note written while signed out that makes 2
            // pushed, and "Second's note" is the 1 pulled. The account then holds 1 + 2 = 3 nodes.
            QCOMPARE(device.messenger.text(), QStringLiteral("Sync complete — pushed 2, pulled 1."));
            QCOMPARE(titles(), (QStringList{QStringLiteral("First's note"), QStringLiteral("Second's note"), QStringLiteral("Written while signed out")}));
            QCOMPARE(await(device.sync.backend->pull(0)).nodes.size(), 3);
        } else {
            await(panel->signOutFlow());
            QVERIFY(!panel->signedIn());
            // Signing out withdraws the question without settling it: both local rows stay, and
            // the device still counts as the first account's.
            QVERIFY(!panel->accountChoicePending());
            QCOMPARE(titles(), (QStringList{QStringLiteral("First's note"), QStringLiteral("Written while signed out")}));
            // Back as the first account, the device syncs as before, the unsynced note included.
            device.signIn(first);
            QVERIFY(!panel->accountChoicePending());
            QTRY_COMPARE(await(device.store.repo->countRows()).dirty, 0);
            QCOMPARE(await(device.sync.backend->pull(0)).nodes.size(), 2);
            // Leaves early because the checks below expect a device that has passed to the second
            // account.
            return;
        }
        QVERIFY(!panel->accountChoicePending());
        QCOMPARE(await(device.store.repo->countRows()).dirty, 0);
        // From now on the device is the second account's: a new note goes there.
        device.store.add(QStringLiteral("Afterwards"));
        await(panel->syncNowFlow());
        QCOMPARE(device.messenger.text(), QStringLiteral("Sync complete — pushed 1."));
    }

    void autoSyncSwitch()
    {
        PanelDevice device(m_server->config());
        CloudSyncPanel *panel = device.panel.get();
        QVERIFY(panel->autoSync());
        QSignalSpy state(panel, &CloudSyncPanel::stateChanged);
        // The call gives nothing to await, so the result is polled. The provider is checked as
        // well as the panel, which shows that the switch changes the setting itself.
        panel->changeAutoSync(false);
        QTRY_VERIFY(!panel->autoSync());
        QVERIFY(state.count() > 0);
        QVERIFY(!device.settings.autoSync());
    }

    void closedScreenStopsAfterTheRequest()
    {
        const QString email = account();
        PanelDevice device(m_server->config());
        CloudSyncPanel *panel = device.panel.get();
        panel->form()->setEmail(email);
        panel->form()->setPassword(kPassword);
        // The flow is kept in a variable instead of being awaited at once, so the panel can be
        // closed before the sign-in has been answered.
        auto submit = panel->form()->submitFlow();
        panel->close();
        await(std::move(submit));
        // The closed form was not touched afterwards, but the new session got its first sync
        // and live updates all the same.
        QVERIFY(device.sync.backend->isAuthenticated());
        // On an open panel the busy state ends with the flow. Here it stays set, which shows that
        // the flow left the form alone once the panel was closed.
        QVERIFY(panel->form()->busy());
        QCOMPARE(panel->form()->password(), kPassword);
        QTRY_VERIFY(device.manager()->isRealtimeActive());
    }
};

// Runs on a core application without a GUI, so the panel and the classes it uses must work without
// one. The .moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCloudSyncPanel)
#include "test_cloud_sync_panel.moc"

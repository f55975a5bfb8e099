// The tray and what it offers where there is none: the icon and its menu where a tray exists,
// the reminder through the desktop's service, else the tray's balloon, else a message in the
// window, with a click on any of them opening Tasks. The tray's presence is faked.

#include <QSignalSpy>
#include <QTest>

#include "app/system_tray.h"
#include "app/theme.h"
#include "app/twiglore_app.h"
#include "screens/snackbar_messenger.h"
#include "screens/task_reminders.h"
#include "settings/settings_provider.h"
#include "store/node_repository.h"
#include "store/settings_repository.h"
#include "test_support.h"

using namespace twiglore;
using namespace twiglore::test;
using namespace Qt::StringLiterals;

namespace {

// Plays the platform's tray: it answers from public fields that a test sets beforehand and records
// what it was asked to show, so a test can check what did not appear as well as what did.
class FakeTray : public SystemTray
{
public:
    bool isAvailable() const override { return available; }
    void showIcon() override { ++iconsShown; }
    bool showMessage(const QString &title, const QString &body) override
    {
        // A refused balloon is not recorded, so the list holds only messages that were really
        // shown.
        if (!balloons)
            return false;
        messages.append(title + u"|"_s + body);
        return true;
    }
    // Plays a user's choice by emitting the signal passed in. One parameter type fits the menu
    // entries and the balloon click because those signals take no arguments.
    void choose(void (SystemTray::*signal)())
    {
        Q_EMIT(this->*signal)
        ();
    }

    bool available = true;
    bool balloons = true;
    int iconsShown = 0;
    QStringList messages;
};

// Unlike the tray's separate availability and balloon flags, one flag decides here: while it is
// false, notify records nothing and reports failure, which sends the reminder on to the next way.
class FakeDesktop : public TaskNotifier
{
public:
    bool notify(const QString &title, const QString &body) override
    {
        if (running)
            shown.append(title + u"|"_s + body);
        return running;
    }
    void click() { Q_EMIT activated(); }
    bool running = true;
    QStringList shown;
};

// Members are built in the order they are declared and destroyed in reverse. The store has to stay
// first and the settings ahead of the theme and the app, since later members hold pointers to
// earlier ones.
struct Fixture
{
    TempStore store;
    SettingsRepository settingsRepository{store.helper.get()};
    SettingsProvider settings{&settingsRepository};
    Theme theme{&settings};
    TwigloreApp app{&settings, &theme, store.dir.path()};
    SnackbarMessenger messenger;
    FakeTray tray;
    FakeDesktop desktop;

    Fixture()
    {
        await(settings.load());
        app.setMessenger(&messenger);
        // Due on the day the reminder test's clock shows, 3 March 2027, while the next task was
        // due two days earlier. Together they give one title and an overdue count of 1.
        auto node = TreeNode::create(u"Water plants"_s);
        node->isTask = true;
        node->dueDate = DateTime::localMidnight(QDate(2027, 3, 3)).toUtc();
        await(store.repo->insertNode(node));
        auto late = TreeNode::create(u"Pay rent"_s);
        late->isTask = true;
        late->dueDate = DateTime::localMidnight(QDate(2027, 3, 1)).toUtc();
        await(store.repo->insertNode(late));
    }
};

} // namespace

class TestSystemTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reminderTakesTheFirstWayThatWorks_data();
    void reminderTakesTheFirstWayThatWorks();
    void trayMenuDrivesTheWindow();
    void noTrayPutsUpNoIcon();
};

// The first row has all three ways open and still expects the service, which fixes the order of
// preference. The last row has a tray that refuses the message, so a visible icon alone must not
// count as delivery.
void TestSystemTray::reminderTakesTheFirstWayThatWorks_data()
{
    QTest::addColumn<bool>("service");  // the desktop's notification service runs
    QTest::addColumn<bool>("tray");     // the desktop has a tray
    QTest::addColumn<bool>("balloons"); // the tray shows balloon messages
    QTest::addColumn<QString>("way");   // "service", "tray" or "window"
    QTest::newRow("Linux desktop with both") << true << true << true << u"service"_s;
    QTest::newRow("Linux desktop without a tray") << true << false << false << u"service"_s;
    QTest::newRow("Windows with a tray") << false << true << true << u"tray"_s;
    QTest::newRow("Windows without a tray") << false << false << false << u"window"_s;
    QTest::newRow("a tray without balloons") << false << true << false << u"window"_s;
}

// Sends one reminder through the chain for each row, then checks that it arrived in the expected
// place and nowhere else, is not repeated, and answers a click.
void TestSystemTray::reminderTakesTheFirstWayThatWorks()
{
    QFETCH(bool, service);
    QFETCH(bool, tray);
    QFETCH(bool, balloons);
    QFETCH(QString, way);
    Fixture f;
    f.desktop.running = service;
    f.tray.available = tray;
    f.tray.balloons = balloons;
    TrayPresence presence(&f.tray, &f.desktop, &f.app);
    presence.start();
    QCOMPARE(f.app.trayShown(), tray);
    TaskReminders reminders(f.store.repo.get(), &f.settings, presence.notifier());
    // Half past nine is after the default reminder time of 09:00, so the first check already has a
    // reminder to give.
    reminders.setClock([] { return QDateTime(QDate(2027, 3, 3), QTime(9, 30)); });
    QSignalSpy wanted(&f.app, &TwigloreApp::attentionWanted);
    QSignalSpy tasks(&reminders, &TaskReminders::openTasksRequested);

    await(reminders.check());
    // Both fakes join title and body with a bar, so one string serves for either.
    const QString said = u"Due today: Water plants|1 overdue"_s;
    QCOMPARE(f.desktop.shown, way == u"service"_s ? QStringList{said} : QStringList());
    QCOMPARE(f.tray.messages, way == u"tray"_s ? QStringList{said} : QStringList());
    QCOMPARE(f.messenger.showing(), way == u"window"_s);
    QCOMPARE(wanted.count(), way == u"window"_s ? 1 : 0);
    // Given once only, whichever way it went.
    await(reminders.check());
    // The two lists hold one message between them for service or tray and none for the window,
    // where the signal count below shows that nothing was repeated.
    QCOMPARE(f.desktop.shown.size() + f.tray.messages.size(), way == u"window"_s ? 0 : 1);
    QCOMPARE(wanted.count(), way == u"window"_s ? 1 : 0);

    // A click on it, wherever it was shown, asks for the tasks page.
    if (way == u"service"_s)
        f.desktop.click();
    else if (way == u"tray"_s)
        f.tray.choose(&SystemTray::messageClicked);
    else {
        QCOMPARE(f.messenger.text(), u"Due today: Water plants · 1 overdue"_s);
        QCOMPARE(f.messenger.actionLabel(), u"Open Tasks"_s);
        QVERIFY(f.messenger.duration() >= 30'000);
        f.messenger.triggerAction();
    }
    // The spy sits on the reminders, not on the app, so each of the three clicks has to come back
    // through the notifier to pass.
    QCOMPARE(tasks.count(), 1);
}

void TestSystemTray::trayMenuDrivesTheWindow()
{
    Fixture f;
    TrayPresence presence(&f.tray, &f.desktop, &f.app);
    presence.start();
    QCOMPARE(f.tray.iconsShown, 1);
    QVERIFY(presence.trayShown());
    QSignalSpy capture(&f.app, &TwigloreApp::captureRequested);
    QSignalSpy tasks(&f.app, &TwigloreApp::tasksRequested);
    QSignalSpy window(&f.app, &TwigloreApp::windowRequested);
    QSignalSpy quit(&f.app, &TwigloreApp::quitRequested);
    // Nothing is pending before the menu is used, so the request found below can only come from
    // the choice.
    QVERIFY(!f.app.takeCaptureRequest());
    f.tray.choose(&SystemTray::captureChosen);
    // Kept for a window that comes later, taken once.
    QVERIFY(f.app.takeCaptureRequest());
    QVERIFY(!f.app.takeCaptureRequest());
    f.tray.choose(&SystemTray::tasksChosen);
    f.tray.choose(&SystemTray::windowChosen);
    f.tray.choose(&SystemTray::quitChosen);
    QCOMPARE(capture.count(), 1);
    QCOMPARE(tasks.count(), 1);
    QCOMPARE(window.count(), 1);
    QCOMPARE(quit.count(), 1);
}

void TestSystemTray::noTrayPutsUpNoIcon()
{
    Fixture f;
    f.tray.available = false;
    TrayPresence presence(&f.tray, nullptr, &f.app);
    presence.start();
    QCOMPARE(f.tray.iconsShown, 0);
    QVERIFY(!presence.trayShown());
    QVERIFY(!f.app.trayShown());
    // No platform tray object at all, no notification service, no window yet: nothing fails,
    // and once the window is there the reminder shows in it.
    Fixture g;
    // The fixture's constructor has already set a messenger; clearing it gives the state before a
    // window exists.
    g.app.setMessenger(nullptr);
    TrayPresence bare(nullptr, nullptr, &g.app);
    bare.start();
    // With no service, tray or window the notifier reports failure. The same notifier succeeds
    // once the messenger is set, so the window must be looked up at each call and not remembered
    // from start.
    QVERIFY(!bare.notifier()->notify(u"Due today: A"_s, QString()));
    g.app.setMessenger(&g.messenger);
    QVERIFY(bare.notifier()->notify(u"Due today: A"_s, QString()));
    // An empty body adds no separator: the text is the title alone.
    QCOMPARE(g.messenger.text(), u"Due today: A"_s);
}

QTEST_MAIN(TestSystemTray)
#include "test_system_tray.moc"

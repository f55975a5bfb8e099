/*
 * Plays the user for tests of dialog flows. The answer helpers turn typed values into a kind and a
 * QVariant and append them to one queue. A call to request() records the ask, lets the event loop
 * turn once, then takes the front of that queue, so answers must be queued in the order the
 * dialogs will open. A wrong kind or an empty queue fails the running test and looks like a cancel
 * to the caller.
 */
#include "scripted_dialog_host.h"

#include <chrono>

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

namespace twiglore::test {

// A suspended request still uses this object's script and counter, so the event loop is run until
// the count of open requests is zero. The wait gives up after five seconds, so a stuck request
// cannot hang the test run.
ScriptedDialogHost::~ScriptedDialogHost()
{
    QElapsedTimer waited;
    waited.start();
    while (m_inFlight > 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QCoro::Task<std::optional<QVariant>> ScriptedDialogHost::request(QString kind, QVariantMap params)
{
    // Recorded before the first suspension, so an ask shows up in asks() even if it later fails or
    // is cancelled.
    m_asks.append({kind, params});
    ++m_inFlight;
    // Lowers the count on each way out, including the early returns and a throwing `before`; the
    // destructor's wait relies on it.
    const auto done = qScopeGuard([this] { --m_inFlight; });
    // Dialogs answer later, never inside the call that opened them.
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(nextTurn);
    // Looked at after the wait, so an answer queued after the ask but before the loop turns still
    // counts.
    if (m_script.empty()) {
        QTest::qFail(qPrintable(QString::fromUtf8("unscripted ask: ") + kind), __FILE__, __LINE__);
        co_return std::nullopt;
    }
    Answer next = std::move(m_script.front());
    m_script.pop_front();
    // The mismatched answer is already off the queue and its `before` does not run; the next ask
    // meets the answer behind it.
    if (next.kind != kind) {
        QTest::qFail(qPrintable(QString::fromUtf8("expected an ask of %1, got %2").arg(next.kind, kind)), __FILE__, __LINE__);
        co_return std::nullopt;
    }
    if (next.before)
        next.before();
    co_return next.value;
}

ScriptedDialogHost &ScriptedDialogHost::answer(QString kind, std::optional<QVariant> value, std::function<void()> before)
{
    m_script.push_back({std::move(kind), std::move(value), std::move(before)});
    return *this;
}

ScriptedDialogHost &ScriptedDialogHost::cancelNext(QString kind, std::function<void()> before)
{
    // An empty optional means cancelled, unlike answerConfirm(false), which delivers a real value
    // of false.
    return answer(std::move(kind), std::nullopt, std::move(before));
}

ScriptedDialogHost &ScriptedDialogHost::answerDestination(DestinationChoice choice)
{
    const char *name = choice == DestinationChoice::TopLevel ? "topLevel" : choice == DestinationChoice::Inbox ? "inbox"
                                                                                                               : "choose";
    return answer(QString::fromLatin1(dialogkind::Destination), QVariant(QString::fromLatin1(name)));
}

ScriptedDialogHost &ScriptedDialogHost::answerTitle(QString title, std::optional<QDate> dueDay, bool openEditor)
{
    QVariantMap map{{QString::fromUtf8("title"), title}, {QString::fromUtf8("openEditor"), openEditor}};
    // The key is present even without a due day; it then holds an empty string.
    map.insert(QString::fromUtf8("dueDate"), dueDay ? dueDay->toString(Qt::ISODate) : QString());
    return answer(QString::fromLatin1(dialogkind::TitlePrompt), QVariant(map));
}

ScriptedDialogHost &ScriptedDialogHost::answerChecklist(QString title, QString items)
{
    return answer(QString::fromLatin1(dialogkind::Checklist),
                  QVariant(QVariantMap{{QString::fromUtf8("title"), title}, {QString::fromUtf8("items"), items}}));
}

ScriptedDialogHost &ScriptedDialogHost::answerQuickCapture(QString text, bool isTask)
{
    return answer(QString::fromLatin1(dialogkind::QuickCapture),
                  QVariant(QVariantMap{{QString::fromUtf8("text"), text}, {QString::fromUtf8("isTask"), isTask}}));
}

ScriptedDialogHost &ScriptedDialogHost::answerConfirm(bool yes)
{
    return answer(QString::fromLatin1(dialogkind::Confirm), QVariant(yes));
}

ScriptedDialogHost &ScriptedDialogHost::answerSortMode(SortMode mode)
{
    return answer(QString::fromLatin1(dialogkind::SortMode), QVariant(DialogHost::sortModeName(mode)));
}

ScriptedDialogHost &ScriptedDialogHost::answerParent(std::optional<qint64> parentId, QString parentTitle)
{
    // The top level is a map whose parentId is an invalid QVariant, which keeps it apart from a
    // cancelled picker, where there is no map at all.
    return answer(QString::fromLatin1(dialogkind::MovePicker),
                  QVariant(QVariantMap{{QString::fromUtf8("parentId"), parentId ? QVariant(*parentId) : QVariant()},
                                       {QString::fromUtf8("parentTitle"), parentTitle}}));
}

ScriptedDialogHost &ScriptedDialogHost::answerNodeMenu(NodeMenuEntry entry)
{
    return answer(QString::fromLatin1(dialogkind::NodeMenu), QVariant(DialogHost::nodeMenuEntryName(entry)));
}

QStringList ScriptedDialogHost::askedKinds() const
{
    QStringList kinds;
    for (const Ask &ask : m_asks)
        kinds << ask.kind;
    return kinds;
}

} // namespace twiglore::test

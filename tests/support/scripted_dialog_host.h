#pragma once

#include <deque>
#include <functional>
#include <optional>

#include <QDate>
#include <QList>
#include <QVariant>

#include "screens/dialog_host.h"

namespace twiglore::test {

/// A `DialogHost` that answers from a script: each ask takes the next answer queued with the
/// helpers below (in order) and records what was asked. An ask with nothing left in the script
/// fails the test and answers "cancelled".
///
///     ScriptedDialogHost host;
///     host.answerDestination(DestinationChoice::TopLevel);
///     host.answerTitle(u"Groceries"_s);
///     await(screen.newNoteFlow());
///     QCOMPARE(host.asks()[1].params["heading"], u"New root note"_s);
class ScriptedDialogHost : public DialogHost
{
public:
    struct Ask
    {
        QString kind;
        QVariantMap params;
    };
    struct Answer
    {
        QString kind;                  ///< the kind this answer is meant for
        std::optional<QVariant> value; ///< nothing: the user cancelled
        std::function<void()> before;  ///< runs just before the answer is given
    };

    /// Lets asks still on their way finish first (they resume from the event loop).
    ~ScriptedDialogHost() override;

    QCoro::Task<std::optional<QVariant>> request(QString kind, QVariantMap params) override;

    /// Queues an answer for an ask of `kind`; `before` runs right before it is given (for
    /// example to close the screen while the dialog is open).
    ScriptedDialogHost &answer(QString kind, std::optional<QVariant> value, std::function<void()> before = {});
    ScriptedDialogHost &cancelNext(QString kind, std::function<void()> before = {});

    ScriptedDialogHost &answerDestination(DestinationChoice choice);
    ScriptedDialogHost &answerTitle(QString title, std::optional<QDate> dueDay = std::nullopt, bool openEditor = false);
    ScriptedDialogHost &answerChecklist(QString title, QString items);
    ScriptedDialogHost &answerQuickCapture(QString text, bool isTask = false);
    ScriptedDialogHost &answerConfirm(bool yes);
    ScriptedDialogHost &answerSortMode(SortMode mode);
    /// The move picker's answer: a parent, or the top level.
    ScriptedDialogHost &answerParent(std::optional<qint64> parentId, QString parentTitle = {});
    ScriptedDialogHost &answerNodeMenu(NodeMenuEntry entry);

    const QList<Ask> &asks() const { return m_asks; }
    QStringList askedKinds() const;
    /// Answers not used yet.
    int remaining() const { return int(m_script.size()); }

private:
    std::deque<Answer> m_script;
    int m_inFlight = 0;
    QList<Ask> m_asks;
};

} // namespace twiglore::test

#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/node_layout.h"
#include "model/tree_node.h"
#include "tree/snapshots.h"

namespace twiglore {

class TreeProvider;

/// The undo and redo history of the tree operations, with the contract of `QUndoStack` (steps
/// with a text, undo and redo, a new step clears the redo side, a bound) for operations that are
/// asynchronous. It holds ids, positions and the few fields a step changes, never copies of
/// subtrees: undoing a delete makes the soft-deleted rows live again under their ids.
///
/// A flow records a step around the `TreeProvider` operation it runs:
///
///     auto draft = co_await history->beginMove(node, destinationParentId);
///     co_await tree->moveAndPositionAt(anchor, after, node);
///     const qint64 step = co_await history->commit(std::move(draft));
///
/// `commit` records nothing when the operation changed nothing. Creations are recorded after the
/// fact with `recordCreated`. Undo and redo replay a step through the `TreeProvider` operations
/// (`applyFields`, `applyLayout`, `removeRows`, `restoreRows`), each in one transaction.
///
/// Before replaying, a step is compared with the store: the fields it set, the sibling lists it
/// left, the rows it deleted or created must still be as it left them. (Not `updated_at`: the
/// history's own replays renumber siblings and so restamp rows that other steps name.) A fields
/// step writes back only the fields it changed, so a later edit of another field stays. When they are not (the
/// node was edited in the editor, moved or deleted on another device) the step is refused with
/// "Can't undo: the note changed since." and dropped; nothing is written.
class TreeHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the tree state")

    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
    /// The text of the step an undo would take back ("move of "Groceries""); empty when none.
    Q_PROPERTY(QString undoText READ undoText NOTIFY historyChanged)
    Q_PROPERTY(QString redoText READ redoText NOTIFY historyChanged)
    /// "Undo move of "Groceries"", or "Undo" when there is nothing to undo.
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY historyChanged)
    /// "Redo move of "Groceries"", or "Redo" when there is nothing to redo.
    Q_PROPERTY(QString redoLabel READ redoLabel NOTIFY historyChanged)
    /// An undo or redo is running; further requests are ignored until it ends.
    Q_PROPERTY(bool busy READ busy NOTIFY historyChanged)

public:
    /// The history keeps this many steps; older ones are forgotten.
    static constexpr int kLimit = 200;
    static constexpr auto kUndoRefused = "Can't undo: the note changed since.";
    static constexpr auto kRedoRefused = "Can't redo: the note changed since.";

    /// What a `begin…` call saw before the operation; handed to `commit` after it.
    class Draft
    {
    public:
        bool isValid() const { return m_kind != Kind::none; }
        /// The step's text, for an operation on several rows ("move of 3 rows").
        void setText(QString text) { m_text = std::move(text); }

    private:
        friend class TreeHistory;
        enum class Kind {
            none,
            fields,
            layout,
            remove
        };
        Kind m_kind = Kind::none;
        QString m_text;
        qint64 m_nodeId = 0;
        NodeFields m_fields;
        bool m_withContent = false;
        /// A tick: a repeating task's tick adds a line to the page, which belongs to the step.
        bool m_tick = false;
        std::vector<SiblingLayout> m_layouts;
        std::vector<qint64> m_rows;
        std::optional<qint64> m_parentId;
    };

    explicit TreeHistory(TreeProvider *tree);
    ~TreeHistory() override;

    // --- Recording ---------------------------------------------------------------------------
    /// Before a change of the node's fields: `action` names it ("rename", "tick", "due date",
    /// "task switch", "code switch", "restore" of an earlier version, the one that covers the
    /// page too); the step reads "<action> of "<title>"".
    QCoro::Task<Draft> beginEdit(NodePtr node, QString action);
    /// Before a move of `node` (drop, picker, keyboard move, indent, outdent, reorder): the lists
    /// of its current parent and of `destinationParentId` (none: the roots) are remembered.
    QCoro::Task<Draft> beginMove(NodePtr node, std::optional<qint64> destinationParentId);
    /// Before a sort of the children of `parent` (null: the roots).
    QCoro::Task<Draft> beginSort(NodePtr parent);
    /// Before a delete of `node` with its subtree.
    QCoro::Task<Draft> beginDelete(NodePtr node);
    /// After the operation: records the step when it changed something, clearing the redo side.
    /// Yields the step's serial number (for a snack's Undo), or 0 when nothing was recorded.
    QCoro::Task<qint64> commit(Draft draft);
    /// The same for one operation made of several (a block of rows ticked or deleted): the drafts
    /// that changed something become one step named `text`, undone and redone as a whole. They
    /// must concern different nodes, so that each can be checked and replayed on its own.
    QCoro::Task<qint64> commitGroup(std::vector<Draft> drafts, QString text);
    /// After a creation: the new nodes `topIds` with everything below them (a checklist with its
    /// tasks, a new Inbox with its capture) become one step with `text` ("creation of "Milk"").
    QCoro::Task<qint64> recordCreated(std::vector<qint64> topIds, QString text);
    /// Forgets every step (after an import or "Replace all", which cannot be undone). True when
    /// there was anything to forget.
    Q_INVOKABLE bool clear();

    // --- Undo and redo -----------------------------------------------------------------------
    /// Takes back the last step; false when there was none, it was refused or it failed (the
    /// reason goes out on `message`).
    QCoro::Task<bool> undo();
    QCoro::Task<bool> redo();
    /// Undoes the step with this serial number, also when later steps were recorded after it,
    /// provided the store is still as the step left it (otherwise "Can't undo: the note changed
    /// since." goes out and the step is dropped). A step taken out of the middle is not offered
    /// for redo. A step already taken back (by Ctrl+Z) is left as it is; a step the history no
    /// longer holds is refused with the same message.
    QCoro::Task<bool> undoStep(qint64 serial);
    /// True while the step with this serial number can still be undone.
    bool holdsStep(qint64 serial) const;
    /// Brings the trash entry `id` back in its old place as one step ("restore of "…""), which
    /// undo deletes again. Yields the restored top, or null when it is not in the trash.
    QCoro::Task<NodePtr> restoreFromTrash(qint64 id);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    QString undoText() const;
    QString redoText() const;
    QString undoLabel() const;
    QString redoLabel() const;
    bool busy() const { return m_busy; }
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    /// Bytes the recorded steps hold (ids, positions, fields), for diagnostics.
    qint64 approximateBytes() const;

    /// "move of "Groceries"": an action and a node title as a step text.
    static QString stepText(const QString &action, const QString &title);

    Q_INVOKABLE void startUndo();
    Q_INVOKABLE void startRedo();

Q_SIGNALS:
    void historyChanged();
    /// A refusal or failure the user should read (shown as a snack message by the screen).
    void message(const QString &text);
    /// An undo took back a step that concerned `nodeId` (the node restored, moved back or
    /// changed back), so the outline can make it the current row.
    void tookBack(qint64 nodeId);
    /// An undo or redo changed node `nodeId` back or made it live again: the outline shows it.
    void replayedOn(qint64 nodeId);

private:
    struct Step
    {
        enum class Kind {
            fields,
            layout,
            rows,
            /// Several of the others, as one step (`parts`).
            group
        };
        Kind kind = Kind::fields;
        qint64 serial = 0;
        QString text;
        // fields: one node's values before and after, and which of them the step changed
        qint64 nodeId = 0;
        int fields = 0;
        NodeFields before;
        NodeFields after;
        /// What a tick added at the end of the page ("\n✓ Done 2027-03-03"): undo takes out just
        /// that, so typing in the page since stays; redo adds it again.
        QString pageAdded;
        // layout: the touched sibling lists before and after
        std::vector<SiblingLayout> layoutBefore;
        std::vector<SiblingLayout> layoutAfter;
        // rows: the rows a delete removed (`deletes`) or a creation added, and the topmost ones
        bool deletes = false;
        /// A restore from the trash: the rows came back live; undo deletes them again.
        bool restored = false;
        std::vector<qint64> rows;
        std::vector<qint64> tops;
        std::vector<std::optional<qint64>> topParents;
        /// For a creation: each row's fields as created, in the order of `rows`.
        std::vector<NodeFields> created;
        /// group: its steps, in the order they were made.
        std::vector<Step> parts;
    };
    /// The step a draft makes, or nothing when the operation changed nothing.
    QCoro::Task<std::optional<Step>> stepOf(Draft draft);

    /// The page after replaying a tick step: its line taken out (undo) or added again (redo).
    static std::optional<QString> tickedPage(const std::optional<QString> &current, const Step &step, bool forward);
    /// The stored version of `node` (what a step must restore), or null when it has none.
    QCoro::Task<NodePtr> storedCopy(NodePtr node);
    QCoro::Task<std::vector<SiblingLayout>> layoutsOf(std::vector<std::optional<qint64>> parents);
    qint64 push(Step step);
    /// True when the store is as the step leaves it after `forward` (redo) or before it (undo
    /// side), so replaying the other way overwrites nothing newer.
    QCoro::Task<bool> isIntact(const Step &step, bool afterStep);
    /// Replays the step backward (`forward` false) or forward.
    QCoro::Task<> replay(Step &step, bool forward);
    QCoro::Task<bool> run(bool forward, std::optional<qint64> serial);
    void setBusy(bool busy);

    TreeProvider *m_tree;
    std::deque<Step> m_undo;
    std::vector<Step> m_redo;
    qint64 m_nextSerial = 1;
    bool m_busy = false;
};

} // namespace twiglore

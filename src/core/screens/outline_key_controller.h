#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "main_screen.h"
#include "tree/outline_model.h"

namespace twiglore {

class TreeHistory;

/// The outline's keyboard: the current row and what each key does to it. Every key is one entry
/// of a table (key and modifiers → action) and every action is a `TreeProvider` operation or one
/// of the screen's flows, so a move from the keyboard writes, notifies and offers Undo exactly as
/// the same move made by drag and drop. QML forwards the key presses and draws the current row.
///
/// The key tables and the shortcuts page that lists them are in outline_key_table.cpp.
///
/// A title is edited in the row itself. A new row typed in place exists only in the outline model
/// (a row without a node) until its title is saved; nothing is written while typing.
class OutlineKeyController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// The screen whose flows and tree state the keys act on.
    Q_PROPERTY(twiglore::MainScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    /// The rows the current row moves over.
    Q_PROPERTY(twiglore::OutlineModel *model READ model WRITE setModel NOTIFY modelChanged)
    /// Rows in one screenful, for Page Up and Page Down.
    Q_PROPERTY(int pageRows READ pageRows WRITE setPageRows NOTIFY pageRowsChanged)
    /// The current row's index, or -1 when the outline is empty.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    /// The current row's node id; -1 for none and for a new row not yet saved.
    Q_PROPERTY(qint64 currentNodeId READ currentNodeId NOTIFY currentChanged)
    /// A title is being edited in the current row.
    Q_PROPERTY(bool editing READ isEditing NOTIFY editingChanged)
    /// The title being edited (the field's text; written only on save).
    Q_PROPERTY(QString editText READ editText WRITE setEditText NOTIFY editTextChanged)
    /// The field opens with its whole title selected (a rename with F2); otherwise the cursor
    /// goes to the end of the title, so typing on from row to row never replaces a title.
    Q_PROPERTY(bool selectTitle READ selectTitle NOTIFY selectTitleChanged)
    /// The rows selected as a block (Shift+Up/Down, Shift+click): node ids of a run of siblings,
    /// in order; empty when there is no block (a block has at least two rows).
    Q_PROPERTY(QVariantList selectedIds READ selectedIds NOTIFY selectionChanged)

public:
    /// What a key does outside title editing.
    enum Action {
        NoAction,
        PreviousRow,
        NextRow,
        FirstRow,
        LastRow,
        PageUp,
        PageDown,
        ExpandOrFirstChild,
        CollapseOrParent,
        Open,
        ToggleTask,
        Rename,
        Delete,
        Menu,
        MoveUp,
        MoveDown,
        Indent,
        Outdent,
        NewSibling,
        Shortcuts,
        /// Ctrl+K: "Go to…" (`goToRequested`).
        GoTo,
        /// Ctrl+V: a hook; `pasteRequested` tells whoever pastes an outline below the current row.
        Paste,
        /// Ctrl+Enter: ticks or unticks a task; a note becomes a done task.
        Complete,
        /// Ctrl+C: the row with its subtree to the clipboard.
        Copy,
        /// Ctrl+X: copied, then deleted (one undo step).
        Cut,
        /// Ctrl+1 (and Ctrl+Shift+Left): the roots only, everything collapsed.
        ShowLevel1,
        /// Ctrl+2, Ctrl+3: two or three levels of rows.
        ShowLevel2,
        ShowLevel3,
        /// Ctrl+Shift+Right: everything expanded.
        ShowAllLevels,
        /// Alt+Right: the current row's branch becomes the whole outline.
        ZoomIn,
        /// Alt+Left: one level out.
        ZoomOut,
        /// Shift+Up / Shift+Down: the block of siblings grows or shrinks by one row.
        SelectUp,
        SelectDown,
        /// Escape: no block any more.
        ClearSelection,
    };
    Q_ENUM(Action)

    /// What a key does while a title is edited in the row.
    enum EditAction {
        NoEditAction,
        SaveAndAddNext,
        IndentEdited,
        OutdentEdited,
        SaveAndEditAbove,
        SaveAndEditBelow,
        SaveAndLeave,
        RemoveEmptyAndEditAbove,
        /// Escape: a rename (F2) is cancelled, a typed row keeps what was typed.
        CancelOrLeave,
        /// Ctrl+V or Shift+Insert with lines on the clipboard: rows, not one long title.
        PasteLines,
    };
    Q_ENUM(EditAction)

    struct Binding
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        Action action;
    };

    explicit OutlineKeyController(QObject *parent = nullptr);

    /// The key table.
    static const std::vector<Binding> &bindings();
    static Action actionFor(int key, Qt::KeyboardModifiers modifiers);
    /// `textEmpty`: the title field holds nothing (Backspace then removes a new row);
    /// `linesToPaste`: the clipboard holds text of more than one line.
    static EditAction editActionFor(int key, Qt::KeyboardModifiers modifiers, bool textEmpty, bool linesToPaste = false);
    /// For the "Keyboard shortcuts" page: [{ keys, text }] in reading order.
    static QVariantList shortcutList();

    MainScreen *screen() const { return m_screen; }
    void setScreen(MainScreen *screen);
    OutlineModel *model() const { return m_model; }
    void setModel(OutlineModel *model);
    int pageRows() const { return m_pageRows; }
    void setPageRows(int rows);
    int currentRow() const { return m_currentRow; }
    qint64 currentNodeId() const;
    NodePtr currentNode() const;
    bool isEditing() const { return m_editing; }
    QString editText() const { return m_editText; }
    void setEditText(const QString &text);
    bool selectTitle() const { return m_selectTitle; }
    QVariantList selectedIds() const { return m_selectedIds; }
    /// Whether the row of `nodeId` is in the block; bindings pass `selectedIds` so that they
    /// follow its changes.
    Q_INVOKABLE bool isSelected(qint64 nodeId, const QVariantList &selectedIds) const
    {
        Q_UNUSED(selectedIds)
        return std::find(m_selection.begin(), m_selection.end(), nodeId) != m_selection.end();
    }
    /// The block's nodes, in order (empty: no block).
    std::vector<NodePtr> selectedBlock() const;
    /// The new row's place while one is typed: its parent and the sibling it follows.
    std::optional<OutlineModel::PendingRow> pendingRow() const { return m_model ? m_model->pendingRow() : std::nullopt; }

    // --- Awaited by tests; QML goes through the invokables below -----------------------------
    QCoro::Task<> run(Action action);
    QCoro::Task<> runEdit(EditAction action);
    /// Pastes `text` as rows while a title is typed: the row typed so far is saved and the
    /// lines follow it (a blank new row gives its place to them); editing ends on the first.
    QCoro::Task<> pasteWhileEditing(QString text);
    /// Saves an edit in progress (a blank new row is dropped) and leaves editing.
    QCoro::Task<> finishEditingFlow();
    /// Makes the row of `nodeId` current, saving any title being edited first.
    QCoro::Task<> setCurrentNodeFlow(qint64 nodeId);

    /// A key outside editing; true when it was taken.
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    /// A key in the row's title field; true when it was taken (the field gets the rest).
    Q_INVOKABLE bool editKeyPressed(int key, int modifiers);
    /// A click on a row.
    Q_INVOKABLE void setCurrentNode(qint64 nodeId);
    /// The field lost the keyboard to something else: save and leave editing.
    Q_INVOKABLE void finishEditing();
    /// Shift+click on a row: the block runs from the current row (or the block's first end) to
    /// it when they are siblings; otherwise that row alone is current.
    Q_INVOKABLE void extendBlockTo(qint64 nodeId);
    /// A row picked up to be dragged: current, and a block it belongs to stays selected.
    Q_INVOKABLE void pickUp(qint64 nodeId);

Q_SIGNALS:
    void screenChanged();
    void modelChanged();
    void pageRowsChanged();
    void currentChanged();
    void editingChanged();
    void editTextChanged();
    void selectTitleChanged();
    void selectionChanged();
    /// The "Keyboard shortcuts" page was asked for.
    void shortcutsRequested();
    /// Ctrl+K: whoever shows "Go to…" opens it.
    void goToRequested();
    /// Ctrl+V on the current row (-1: the outline is empty).
    void pasteRequested(qint64 anchorNodeId);

private:
    TreeProvider *tree() const;
    int rowCount() const { return m_model ? m_model->count() : 0; }
    void setCurrentRow(int row);
    /// Follows the current node through a model change.
    void followModel();
    /// `rename`: an existing row's title, opened with F2 (selected, and Escape cancels it);
    /// otherwise typing goes on in this row (the cursor at the end).
    void beginEditing(const QString &text, bool rename = false);
    void endEditing();
    QCoro::Task<> moveCurrent(Action action);
    /// A key's action on the selected block (outline_blocks.h).
    QCoro::Task<> runOnBlock(Action action, std::vector<NodePtr> block);
    QCoro::Task<> expandOrEnter();
    QCoro::Task<> collapseOrLeave();
    /// Writes the title being edited: a new row is added (nothing when blank), an existing node
    /// renamed (a blank title keeps the stored one). Returns the node, null for a dropped row.
    QCoro::Task<NodePtr> saveEdit();
    void startNewRow(std::optional<qint64> parentId, std::optional<qint64> afterId, bool first = false);
    /// A new row right below `node`'s row: its first child when it is an expanded parent,
    /// otherwise its next sibling.
    void startRowBelow(const NodePtr &node);
    void watchHistory();
    /// Makes the row of `nodeId` current (after the keys queued before it), revealing it.
    void showNode(qint64 nodeId);
    /// A flow of the screen made `nodeId`: its row becomes current.
    QCoro::Task<> followCreated(qint64 nodeId);
    /// The block again from its fixed end (`m_anchorId`) and the current row; tells the screen.
    void updateSelection();
    void clearSelection();
    /// Shift+Up (`offset` -1) or Shift+Down: the current row goes on to the neighbouring sibling.
    void extendSelection(int offset);
    /// After a zoom: the row of `nodeId` (-1: the first row) becomes current.
    void followZoom(qint64 nodeId);
    /// The node is a direct child of the zoomed node: moves must not take it out of the zoom.
    bool atZoomTop(const NodePtr &node) const;
    bool atZoomTop(std::optional<qint64> parentId) const;
    /// Runs key actions one after another, in the order the keys came.
    void enqueue(std::function<QCoro::Task<>()> step);
    QCoro::Task<> drain();

    QPointer<MainScreen> m_screen;
    QPointer<TreeHistory> m_history;
    QPointer<OutlineModel> m_model;
    int m_pageRows = 10;
    int m_currentRow = -1;
    NodePtr m_currentNode;
    bool m_editing = false;
    /// The edit is a rename of an existing row begun with F2 (Escape cancels it).
    bool m_renaming = false;
    /// The field selects its title when it opens (only the row F2 was pressed on).
    bool m_selectTitle = false;
    QString m_editText;
    /// The end of the block that stays put while Shift+arrows move the other (the current row).
    std::optional<qint64> m_anchorId;
    std::vector<qint64> m_selection;
    QVariantList m_selectedIds;
    std::deque<std::function<QCoro::Task<>()>> m_queue;
    bool m_draining = false;
};

} // namespace twiglore

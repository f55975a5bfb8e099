#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "auto_saver.h"
#include "model/tree_node.h"
#include "tree/tree_history.h"
#include "screen_state.h"
#include "tree/tree_provider.h"
#include "settings/settings_provider.h"
#include "sync/sync_manager.h"

namespace twiglore {

class UrlOpener;

/// What the editor needs of the sync engine: whether a user is signed in, and a pull that is
/// started without waiting for it.
struct EditorSyncHook
{
    std::function<bool()> isAuthenticated;
    std::function<void()> pull;
};

/// The hook for the application's sync engine (`TwigloreApp.sync`); empty for none.
EditorSyncHook syncHookFor(SyncManager *sync);

/// The page editor's state and flows: one node's title and page with auto-save, task and code
/// modes, the due date, the breadcrumb path and the links of the page. qml/editor/PageEditorScreen.qml
/// (a page of its own) and qml/editor/PageEditorPane.qml (the outline's split pane) draw it.
///
/// The two text fields report every change of their text (`titleEdited`, `contentEdited`); only a
/// change of the text is an edit. Cursor moves and selections never reach this class, and a
/// reported text equal to the one already held is not an edit either, so merely clicking into a
/// page never rewrites it (a rewrite would carry a newer `updated_at` that wins against a real
/// edit made on another device).
///
/// When the editor itself puts text into the fields (reload from the store) it says so with
/// `titleReplaced` / `contentReplaced`; the fields' echo of that text is ignored.
///
/// The editor works on its own copy of the node's fields. The node object it opened is shared
/// with the outline and is only ever changed by `TreeProvider`, which announces its writes.
class PageEditorScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PageEditorScreenState)

    /// The tree state every write goes through.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// The settings (for `hyperlinks_enabled`).
    Q_PROPERTY(twiglore::SettingsProvider *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// The sync engine (`TwigloreApp.sync`), or null when there is none.
    Q_PROPERTY(twiglore::SyncManager *sync READ sync WRITE setSync NOTIFY syncChanged)
    /// Id of the node to edit; set once, before `open()`.
    Q_PROPERTY(qint64 nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    /// Shown in the outline's pane: a crumb opens the ancestor in the pane (`openNodeRequested`)
    /// instead of replacing the page.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)
    /// The node has been found and the fields are filled.
    Q_PROPERTY(bool ready READ ready NOTIFY nodeChanged)
    /// The title field's text.
    Q_PROPERTY(QString titleText READ titleText NOTIFY titleTextChanged)
    /// The content field's text.
    Q_PROPERTY(QString contentText READ contentText NOTIFY contentTextChanged)
    /// The node is a task.
    Q_PROPERTY(bool isTask READ isTask NOTIFY nodeChanged)
    /// The task is ticked off (the header's tick box).
    Q_PROPERTY(bool completed READ completed NOTIFY nodeChanged)
    /// The page is shown as code.
    Q_PROPERTY(bool isCode READ isCode NOTIFY nodeChanged)
    /// The node has a due date.
    Q_PROPERTY(bool hasDueDate READ hasDueDate NOTIFY nodeChanged)
    /// The due-date chip's text: "Add due date" or "Due Mar 5, 2026".
    Q_PROPERTY(QString dueChipLabel READ dueChipLabel NOTIFY nodeChanged)
    /// Some change of a field has not been written yet.
    Q_PROPERTY(bool dirty READ dirty NOTIFY saveStateChanged)
    /// A write is in flight.
    Q_PROPERTY(bool saving READ saving NOTIFY saveStateChanged)
    /// The "Saved" mark is visible (never while the title is blank: a blank title is not stored).
    Q_PROPERTY(bool showSaved READ showSaved NOTIFY saveStateChanged)
    /// Why the title field's text is refused ("A title cannot be empty."), or "".
    Q_PROPERTY(QString titleError READ titleError NOTIFY titleTextChanged)
    /// The path from the root to the node: maps with "id" and "title".
    Q_PROPERTY(QVariantList crumbs READ crumbsForView NOTIFY crumbsChanged)
    /// The breadcrumb bar is shown (the node has an ancestor).
    Q_PROPERTY(bool showBreadcrumb READ showBreadcrumb NOTIFY crumbsChanged)
    /// Addresses are underlined and the links button is offered.
    Q_PROPERTY(bool hyperlinksEnabled READ hyperlinksEnabled NOTIFY hyperlinksEnabledChanged)
    /// The web addresses of the page, in order, duplicates included.
    Q_PROPERTY(QStringList links READ links NOTIFY linksChanged)
    /// The links button's tooltip: "Open link" or "Links (N)".
    Q_PROPERTY(QString linksTooltip READ linksTooltip NOTIFY linksChanged)
    /// The note was deleted on another device while it was open here (until it is restored).
    Q_PROPERTY(bool deletedElsewhere READ deletedElsewhere NOTIFY deletedElsewhereChanged)

public:
    static constexpr std::chrono::milliseconds kAutoSaveDelay = AutoSaver::kDefaultDelay;
    static constexpr std::chrono::milliseconds kSavedFlashDuration = AutoSaver::kDefaultFlashDuration;
    /// Shown when the node to open no longer exists.
    static constexpr auto kNodeMissingMessage = "This note no longer exists.";

    explicit PageEditorScreen(QObject *parent = nullptr);
    ~PageEditorScreen() override;

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    SettingsProvider *settings() const { return m_settings; }
    void setSettings(SettingsProvider *settings);
    SyncManager *sync() const { return m_syncObject; }
    void setSync(SyncManager *sync);
    /// The sync engine as the editor uses it (tests give their own).
    void setSyncHook(EditorSyncHook hook) { m_syncHook = std::move(hook); }
    qint64 nodeId() const { return m_nodeId; }
    void setNodeId(qint64 id);
    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    /// The node to edit, given directly (the C++ way of opening); `nodeId` follows it.
    void setNode(NodePtr node);
    NodePtr node() const { return m_node; }
    /// Split pane: how a crumb opens another node. Sets `inPane`.
    void setOnOpenNode(std::function<void(NodePtr)> onOpenNode);
    /// Where confirmed addresses go (the desktop by default).
    void setUrlOpener(UrlOpener *opener) { m_urlOpener = opener; }
    /// Shorter delays for tests.
    void setAutoSaveDelay(std::chrono::milliseconds delay) { m_saver.setDelay(delay); }
    void setSavedFlashDuration(std::chrono::milliseconds duration) { m_saver.setFlashDuration(duration); }
    /// Awaited before every write reaches the tree state; tests use it to hold a write in flight.
    void setWriteGate(std::function<QCoro::Task<>()> gate) { m_writeGate = std::move(gate); }

    bool ready() const { return m_state == OpenState::Open; }
    QString titleText() const { return m_fields.title; }
    QString contentText() const { return m_fields.content; }
    bool isTask() const { return ready() && m_fields.isTask; }
    bool isCode() const { return ready() && m_fields.isCode; }
    bool completed() const { return ready() && m_fields.isTask && m_fields.completed; }
    bool hasDueDate() const { return ready() && m_fields.dueDate.has_value(); }
    QString dueChipLabel() const;
    bool dirty() const { return m_saver.dirty(); }
    bool saving() const { return m_saver.saving(); }
    bool showSaved() const { return m_saver.showSaved() && titleError().isEmpty(); }
    QString titleError() const;
    QList<NodePtr> crumbs() const { return m_crumbs; }
    QVariantList crumbsForView() const;
    bool showBreadcrumb() const { return m_crumbs.size() > 1; }
    bool hyperlinksEnabled() const;
    QStringList links() const { return m_links; }
    QString linksTooltip() const;
    bool autoSavePending() const { return m_saver.pending(); }

    // --- Flows (awaited by tests; QML starts them through the invokables below) ---------------
    /// Finds the node (by `nodeId` unless given), fills the fields, starts listening and loads the
    /// path. Does nothing when already open.
    QCoro::Task<> open();
    /// The text field's text changed (not the cursor or the selection).
    void onTitleChanged(const QString &text);
    void onContentChanged(const QString &text);
    /// Writes the unsaved text now (as the auto-save does).
    QCoro::Task<> save() { return m_saver.save(); }
    QCoro::Task<> reloadFromRepoIfClean();
    QCoro::Task<> loadBreadcrumb();
    QCoro::Task<> onCrumbTap(NodePtr target);
    QCoro::Task<> toggleTaskModeFlow();
    QCoro::Task<> toggleCodeModeFlow();
    /// Ticks the task off (or back on) as one history step, as its row's check box does; unsaved
    /// text is written first.
    QCoro::Task<> toggleCompletedFlow();
    QCoro::Task<> pickDueDateFlow();
    QCoro::Task<> clearDueDateFlow();
    QCoro::Task<> openLinkPickerFlow();
    QCoro::Task<> openHistoryFlow();
    QCoro::Task<> confirmAndLaunch(QString url);
    /// The address under the page text's character `position`, or "" (only while addresses are
    /// underlined).
    Q_INVOKABLE QString linkAt(int position) const;
    /// Right after the first frame: the one pull, when a user was signed in at opening.
    void afterFirstFrame();

    // --- For QML ----------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void titleEdited(const QString &text) { onTitleChanged(text); }
    Q_INVOKABLE void contentEdited(const QString &text) { onContentChanged(text); }
    Q_INVOKABLE void toggleTaskMode();
    Q_INVOKABLE void toggleCodeMode();
    Q_INVOKABLE void toggleCompleted();
    Q_INVOKABLE void pickDueDate();
    Q_INVOKABLE void clearDueDate();
    Q_INVOKABLE void openLinkPicker();
    /// "History": the page's kept versions (written first, so the latest text is compared).
    Q_INVOKABLE void openHistory();
    /// Ctrl+click at the page text's character `position`: an underlined address there is opened
    /// after the same confirmation as from the links button. False when there is none.
    Q_INVOKABLE bool openLinkAt(int position);
    Q_INVOKABLE void crumbTapped(qint64 nodeId);
    /// Brings the note back after another device deleted it (typing in it does the same).
    Q_INVOKABLE void restoreDeleted();
    bool deletedElsewhere() const { return m_deletedElsewhere; }
    Q_INVOKABLE void firstFrameShown() { afterFirstFrame(); }

Q_SIGNALS:
    void deletedElsewhereChanged();
    void treeChanged();
    void settingsChanged();
    void syncChanged();
    void nodeIdChanged();
    void inPaneChanged();
    void nodeChanged();
    void titleTextChanged();
    void contentTextChanged();
    void saveStateChanged();
    void crumbsChanged();
    void hyperlinksEnabledChanged();
    void linksChanged();
    /// The editor put this text into the title field (the field shows it; its echo is ignored).
    void titleReplaced(const QString &text);
    /// The editor put this text into the content field.
    void contentReplaced(const QString &text);
    /// Full screen: replace this page by an editor for that node.
    void replacePageRequested(qint64 nodeId);
    /// Split pane: show that node in the pane instead.
    void openNodeRequested(qint64 nodeId);
    /// The node to open is gone from the store: the page closes (the message is already shown).
    void nodeMissing();

protected:
    void onClosed() override;

private:
    /// Idle: not opened yet (or the node was missing). Opening: looking the node up. Open: the
    /// fields are filled and follow the store.
    enum class OpenState {
        Idle,
        Opening,
        Open
    };

    /// The editor's copy of the node's fields.
    struct Fields
    {
        QString title;
        QString content;
        bool isTask = false;
        bool isCode = false;
        bool completed = false;
        std::optional<DateTime> dueDate;
        std::optional<QString> repeatRule;
    };
    static Fields fieldsOf(const TreeNode &node);

    /// Starts the history step of a switch; nothing when the screen or its node changed meanwhile.
    QCoro::Task<std::optional<TreeHistory::Draft>> beginHistoryStep(QString action);
    /// Writes the title and page as they are now (everything is read before the first wait).
    QCoro::Task<> persist();
    /// On close: the last write when one is pending, then the page's revision for the end of editing.
    QCoro::Task<> persistAndKeep(bool write);
    void onProviderChanged();
    void setContentTextInternal(const QString &text);
    void updateLinks();
    void startFlow(QCoro::Task<> task, const char *what);

    QPointer<TreeProvider> m_tree;
    QPointer<SettingsProvider> m_settings;
    QPointer<SyncManager> m_syncObject;
    EditorSyncHook m_syncHook;
    UrlOpener *m_urlOpener = nullptr;
    std::function<void(NodePtr)> m_onOpenNode;
    std::function<QCoro::Task<>()> m_writeGate;
    qint64 m_nodeId = -1;
    bool m_inPane = false;
    /// The node being edited: what writes name. Never changed here.
    NodePtr m_node;
    OpenState m_state = OpenState::Idle;
    bool m_pullScheduled = false;
    /// This editor has written the page at least once (its history gets a revision on close).
    bool m_wrote = false;

    Fields m_fields;
    AutoSaver m_saver;
    bool m_deletedElsewhere = false;
    QCoro::Task<> checkDeletedElsewhere();
    QCoro::Task<> restoreDeletedFlow();
    bool m_suppressListener = false;
    QList<NodePtr> m_crumbs;
    QStringList m_links;
};

} // namespace twiglore

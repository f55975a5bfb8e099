#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "screen_state.h"
#include "settings/settings_provider.h"
#include "tree/snapshots.h"
#include "tree/tree_provider.h"

namespace twiglore {

/// Where a creation flow puts the new node; no parent means a new top-level node.
struct Destination
{
    NodePtr parent;
};

/// The outline screen's state and flows: the node menu, paste and dropped files, the split layout
/// and the pages it leads to. The creation flows live in creation_flows.h, the moves of drag and
/// drop in outline_moves.h (OutlineDragController holds the drag itself); the screen's methods of
/// the same names start them. qml/outline/MainScreen.qml draws it and forwards input;
/// everything the user is asked goes through the dialog host, every message through the
/// messenger, every change through the tree state.
class MainScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MainScreenState)

    /// The tree state the screen reads and changes.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// The settings (for the split layout).
    Q_PROPERTY(twiglore::SettingsProvider *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    /// The window's logical size, bound from QML.
    Q_PROPERTY(QSizeF windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
    /// The editor pane is shown beside the outline.
    Q_PROPERTY(bool splitActive READ isSplitActive NOTIFY splitActiveChanged)
    /// Id of the node shown in the editor pane, or -1.
    Q_PROPERTY(qint64 selectedNodeId READ selectedNodeId NOTIFY selectedNodeChanged)
    /// The welcome dialog has been shown by this screen.
    Q_PROPERTY(bool welcomeShown READ welcomeShown NOTIFY welcomeShownChanged)
    /// The breadcrumb of the zoom: [{ nodeId, title }] from the root down to the zoomed node;
    /// empty for the whole tree.
    Q_PROPERTY(QVariantList zoomPath READ zoomPath NOTIFY zoomPathChanged)
public:
    enum DropZone {
        Before,
        Into,
        After
    };
    Q_ENUM(DropZone)

    explicit MainScreen(QObject *parent = nullptr);
    ~MainScreen() override;

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    SettingsProvider *settings() const { return m_settings; }
    void setSettings(SettingsProvider *settings);
    QSizeF windowSize() const { return m_windowSize; }
    void setWindowSize(QSizeF size);

    /// The window is strictly wider than tall and the split setting is on.
    bool isSplitActive() const;
    NodePtr selectedNode() const { return m_selectedNode; }
    qint64 selectedNodeId() const;
    bool welcomeShown() const { return m_welcomeShown; }
    QVariantList zoomPath() const { return m_zoomPath; }

    // --- Flows (each awaited by tests; QML starts them through the invokables below) ---------
    /// After the first frame: load the tree, then welcome an empty tree once.
    QCoro::Task<> firstDisplay();
    /// The first display, then the files that were waiting to be opened.
    QCoro::Task<> startUp();
    /// Shows the settings screen's import for each waiting file in turn (mode sheet first).
    QCoro::Task<> openWaitingFiles();
    /// The "where?" sheet; nothing when dismissed or the screen went away.
    QCoro::Task<std::optional<Destination>> showDestinationPicker(QString heading);
    QCoro::Task<> newNoteFlow();
    QCoro::Task<> newTaskFlow();
    QCoro::Task<> newChecklistFlow();
    QCoro::Task<> quickCaptureFlow();
    QCoro::Task<> addNoteUnder(NodePtr node);
    QCoro::Task<> addTaskUnder(NodePtr node);
    QCoro::Task<> showContextMenuFlow(NodePtr node);
    QCoro::Task<> renameNode(NodePtr node);
    QCoro::Task<> moveNode(NodePtr node);
    QCoro::Task<> sortChildrenOf(NodePtr node);
    QCoro::Task<> confirmDelete(NodePtr node);
    QCoro::Task<> exportSubtreeFlow(NodePtr node);
    QCoro::Task<> importSubtreeFlow(NodePtr node);
    /// Pastes `text` as an outline after `anchor` (null: at the end of the top level), in one
    /// step, and offers "Undo" for it. Nothing for blank text. With `intoAnchor` the outline
    /// becomes the anchor's first children (null: the first roots).
    QCoro::Task<> pasteOutlineFlow(NodePtr anchor, QString text, bool intoAnchor = false);
    /// Ctrl+C (and with `cut`, Ctrl+X) on the row of `node` (outline_clipboard.h).
    QCoro::Task<> copyFlow(NodePtr node, bool cut);
    /// A file dropped on the window: onto a row (`row` set), "Import subtree…" of that row with
    /// the file; elsewhere, the import flow from its mode sheet on.
    QCoro::Task<> importDroppedFile(QString path, NodePtr row);
    QCoro::Task<> openTasksFlow();
    /// Search; a hit chosen with "Show in outline" is shown there (`showNodeInOutlineFlow`).
    QCoro::Task<> openSearchFlow();
    /// The one way a node becomes the outline's current row from elsewhere (search's "Show in
    /// outline", "Go to…"): whatever keeps its row from being shown is undone here (every
    /// ancestor is expanded, loading their children as needed), then `nodeShownInOutline` has
    /// the keys make it current (OutlineKeyController::showNode) and the view give the list the
    /// keyboard.
    QCoro::Task<> showNodeInOutlineFlow(qint64 nodeId);
    /// "Go to…": a node picked by name becomes the outline's current row, or (Alt+Enter) has its
    /// page opened. Pages opened lately are offered first.
    QCoro::Task<> goToFlow();
    /// Help; its "Keyboard shortcuts" button leads on to that page.
    QCoro::Task<> openHelpFlow();
    QCoro::Task<> openShortcutsFlow();
    void openEditorFor(NodePtr node);

    // --- Zoom --------------------------------------------------------------------------------
    /// The outline shows `node`'s branch only (nothing: the whole tree); see `TreeProvider::zoomTo`.
    QCoro::Task<> zoomToFlow(NodePtr node);
    /// One level out: the zoomed node's parent (a root: the whole tree). The node zoomed out of
    /// becomes the current row.
    QCoro::Task<> zoomOutFlow();
    /// Zooms out as far as needed for `node` to be a row of the outline (its ancestors' rows
    /// loaded as `breadcrumbFor` gives them, root first; `path` may be empty when unknown).
    QCoro::Task<> zoomOutToShow(NodePtr node, QList<NodePtr> path = {});

    // --- Blocks of rows (outline_blocks.h) ---------------------------------------------------
    /// The rows selected as a block (sibling ids in order; fewer than two: no block). The node
    /// menu's "Move to…" and dragging a row of the block act on all of it.
    void setBlock(std::vector<qint64> ids);
    /// The block's nodes when `node` is one of them (and there is a block), otherwise nothing.
    std::vector<NodePtr> blockOf(const NodePtr &node) const;

    // --- Moves of drag and drop (also made from the keyboard) --------------------------------
    /// The drop rules: whether `dragged` may land in `zone` of `target`.
    bool canDrop(const NodePtr &dragged, const NodePtr &target, DropZone zone) const;
    QCoro::Task<> dispatchDrop(NodePtr dragged, NodePtr target, DropZone zone);
    QCoro::Task<> reparentDrop(NodePtr dragged, NodePtr target, bool after);
    QCoro::Task<> reparentAsChildDrop(NodePtr dragged, qint64 targetId);

    // --- For QML ---------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void newTask();
    Q_INVOKABLE void newChecklist();
    Q_INVOKABLE void quickCapture();
    Q_INVOKABLE void showContextMenu(qint64 nodeId);
    Q_INVOKABLE void sortRoots();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openShortcuts();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void showNodeInOutline(qint64 nodeId);
    Q_INVOKABLE void goTo();
    Q_INVOKABLE void openTasks();
    Q_INVOKABLE void openSettings();
    /// "Trash" in the More menu: the trash page.
    Q_INVOKABLE void openTrash();
    /// Offers the tree file at `path` for import through the settings screen, once the tree has
    /// been shown (files arriving earlier wait, and several files are offered one after another).
    Q_INVOKABLE void openFile(const QString &path);
    Q_INVOKABLE void openEditor(qint64 nodeId);
    Q_INVOKABLE void toggleExpanded(qint64 nodeId);
    Q_INVOKABLE void toggleComplete(qint64 nodeId);
    /// The editor pane's close action.
    Q_INVOKABLE void clearSelection();
    /// The editor pane's "open another node" action.
    Q_INVOKABLE void selectNode(qint64 nodeId);
    /// Pasted text as an outline after the row of `anchorNodeId` (-1: at the end of the top level).
    Q_INVOKABLE void pasteOutline(qint64 anchorNodeId, const QString &text);
    /// The same with the clipboard's text.
    Q_INVOKABLE void pasteClipboard(qint64 anchorNodeId);
    /// Whether one of the dragged `urls` is a file the window takes (.tree, .json or .opml).
    Q_INVOKABLE bool canImportFiles(const QList<QUrl> &urls) const;
    /// Files dropped on the row of `nodeId` (-1: on no row): the import flow for the first one
    /// the window takes.
    Q_INVOKABLE void importDroppedFiles(const QList<QUrl> &urls, qint64 nodeId);
    /// Zooms into the node (-1: out to the whole tree), from the node menu or the breadcrumb.
    Q_INVOKABLE void zoomTo(qint64 nodeId);
    Q_INVOKABLE void zoomOut();

Q_SIGNALS:
    void treeChanged();
    void settingsChanged();
    void windowSizeChanged();
    void splitActiveChanged();
    void selectedNodeChanged();
    void welcomeShownChanged();
    /// The node's row is in the outline now: the outline makes it current.
    void nodeShownInOutline(qint64 nodeId);
    /// A flow of this screen made `nodeId` (the first one, for a paste): the outline's keys make
    /// it the current row.
    void nodeCreated(qint64 nodeId);
    void zoomPathChanged();
    /// A zoom in or out finished: `nodeId` is the row the outline goes on from (-1: its first).
    void zoomed(qint64 nodeId);

private:
    NodePtr nodeFor(qint64 id) const;
    void start(QCoro::Task<> task, const char *what);
    void updateSplit();
    /// The breadcrumb again, announced only when an id or a title in it changed.
    void updateZoomPath();

    QPointer<TreeProvider> m_tree;
    QPointer<SettingsProvider> m_settings;
    QSizeF m_windowSize;
    bool m_splitActive = false;
    bool m_welcomeShown = false;
    bool m_firstDisplayDone = false;
    /// Quick capture was asked for before the tree was shown.
    bool m_captureWaiting = false;
    bool m_openingFiles = false;
    QStringList m_filesToOpen;
    NodePtr m_selectedNode;
    QVariantList m_zoomPath;
    std::vector<qint64> m_block;
};

} // namespace twiglore

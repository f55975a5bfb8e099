#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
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

/// The outline screen's state and flows: creating nodes, the node menu, drag and drop, the split
/// layout and the pages it leads to. qml/outline/MainScreen.qml draws it and forwards input;
/// everything the user is asked goes through the dialog host, every message through the
/// messenger, every change through the tree state.
class MainScreen : public ScreenState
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
    /// A row is being dragged.
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY dragChanged)
    /// Id of the dragged row's node, or -1.
    Q_PROPERTY(qint64 draggedNodeId READ draggedNodeId NOTIFY dragChanged)
    /// Id of the row the drop indicator is on, or -1.
    Q_PROPERTY(qint64 dropNodeId READ dropNodeId NOTIFY dropZoneChanged)
    /// Zone of that row (a DropZone value).
    Q_PROPERTY(int dropZone READ dropZoneValue NOTIFY dropZoneChanged)
    /// The outline's list (a Flickable), for the edge auto-scroll.
    Q_PROPERTY(QQuickItem *list READ list WRITE setList NOTIFY listChanged)

public:
    enum DropZone { Before, Into, After };
    Q_ENUM(DropZone)

    static constexpr double kAutoScrollEdge = 80.0;
    static constexpr double kAutoScrollMaxSpeed = 8.0;
    static constexpr int kAutoScrollIntervalMs = 16;

    explicit MainScreen(QObject *parent = nullptr);
    ~MainScreen() override;

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    SettingsProvider *settings() const { return m_settings; }
    void setSettings(SettingsProvider *settings);
    QSizeF windowSize() const { return m_windowSize; }
    void setWindowSize(QSizeF size);
    QQuickItem *list() const { return m_list; }
    void setList(QQuickItem *list);

    /// The window is strictly wider than tall and the split setting is on.
    bool isSplitActive() const { return _isSplitActive(); }
    bool _isSplitActive() const;
    NodePtr selectedNode() const { return m_selectedNode; }
    qint64 selectedNodeId() const;
    bool welcomeShown() const { return m_welcomeShown; }
    bool isDragging() const { return m_isDragging; }
    NodePtr draggedNode() const { return m_draggedNode; }
    qint64 draggedNodeId() const;
    qint64 dropNodeId() const { return m_dropZone ? m_dropZone->nodeId : -1; }
    int dropZoneValue() const { return m_dropZone ? int(m_dropZone->zone) : -1; }
    std::optional<DropZone> dropZone() const { return m_dropZone ? std::optional(m_dropZone->zone) : std::nullopt; }
    double lastPointerY() const { return m_lastPointerY; }
    bool autoScrollRunning() const { return m_autoScrollTimer != nullptr; }

    // --- Flows (each awaited by tests; QML starts them through the invokables below) ---------
    /// After the first frame: load the tree, then welcome an empty tree once.
    QCoro::Task<> _firstDisplay();
    /// The "where?" sheet; nothing when dismissed or the screen went away.
    QCoro::Task<std::optional<Destination>> showDestinationPicker(QString heading);
    QCoro::Task<> _newNote();
    QCoro::Task<> _newTask();
    QCoro::Task<> _newChecklist();
    QCoro::Task<> _quickCapture();
    QCoro::Task<> _addNoteUnder(NodePtr node);
    QCoro::Task<> _addTaskUnder(NodePtr node);
    QCoro::Task<> _showContextMenu(NodePtr node);
    QCoro::Task<> _renameNode(NodePtr node);
    QCoro::Task<> _moveNode(NodePtr node);
    QCoro::Task<> _sortChildrenOf(NodePtr node);
    QCoro::Task<> _confirmDelete(NodePtr node);
    QCoro::Task<> _exportSubtree(NodePtr node);
    QCoro::Task<> _importSubtree(NodePtr node);
    QCoro::Task<> _openTasks();
    QCoro::Task<> _openHelp();
    void _openEditor(NodePtr node);

    // --- Drag and drop ---------------------------------------------------------------------
    bool _canDrop(const NodePtr &dragged, const NodePtr &target, DropZone zone) const;
    QCoro::Task<> _dispatchDrop(NodePtr dragged, NodePtr target, DropZone zone);
    QCoro::Task<> _reparentDrop(NodePtr dragged, NodePtr target, bool after);
    QCoro::Task<> _reparentAsChildDrop(NodePtr dragged, qint64 targetId);
    void _onDragStart(NodePtr node);
    void _onDragEnd();
    void _onDragUpdate(double windowY);
    void _onPointerMove(double windowY);
    void _setDropZone(qint64 nodeId, DropZone zone);
    void _clearDropZone(qint64 nodeId);
    /// One tick of the edge auto-scroll; true when the list moved.
    bool _autoScrollTick();
    /// Pixels per tick for a pointer `y` pixels below the top of a list `height` high:
    /// negative scrolls up, 0 outside the edge bands.
    static double autoScrollSpeed(double y, double height);

    // --- For QML ---------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void newTask();
    Q_INVOKABLE void newChecklist();
    Q_INVOKABLE void quickCapture();
    Q_INVOKABLE void showContextMenu(qint64 nodeId);
    Q_INVOKABLE void sortRoots();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openTasks();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openEditor(qint64 nodeId);
    Q_INVOKABLE void toggleExpanded(qint64 nodeId);
    Q_INVOKABLE void toggleComplete(qint64 nodeId);
    /// The editor pane's close action.
    Q_INVOKABLE void clearSelection();
    /// The editor pane's "open another node" action.
    Q_INVOKABLE void selectNode(qint64 nodeId);
    Q_INVOKABLE void dragStart(qint64 nodeId);
    Q_INVOKABLE void dragUpdate(double windowY);
    Q_INVOKABLE void pointerMove(double windowY);
    /// The pointer is over `zone` of the row of `nodeId` (-1: over no row). Applies the zones'
    /// leave and hover rules.
    Q_INVOKABLE void dragOver(qint64 nodeId, int zone);
    /// The dragged row was released over `zone` of `nodeId` (-1: over no row).
    Q_INVOKABLE void dropOn(qint64 nodeId, int zone);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE bool canDrop(qint64 draggedId, qint64 targetId, int zone) const;

Q_SIGNALS:
    void treeChanged();
    void settingsChanged();
    void windowSizeChanged();
    void splitActiveChanged();
    void selectedNodeChanged();
    void welcomeShownChanged();
    void dragChanged();
    void dropZoneChanged();
    void listChanged();
    /// The auto-scroll moved the list under a resting pointer: the zone under it may differ.
    void autoScrolled();

protected:
    void onClosed() override;

private:
    struct DropZoneState
    {
        qint64 nodeId = -1;
        DropZone zone = Into;
    };

    QCoro::Task<> createUnder(NodePtr parent, NodeMode mode);
    // --- Undo history: the steps the flows record (keyboard operations use the same calls) ---
    /// Records the creation of `node` with everything under it as one step ("creation of …").
    QCoro::Task<> recordCreation(NodePtr node, QString action = QStringLiteral("creation"));
    /// A snack's Undo: takes back history step `step` (a serial from `TreeHistory::commit`) if it
    /// is still the last one, the same step Ctrl+Z would take back.
    std::function<void()> undoAction(qint64 step) const;
    /// The row's check box: a tick recorded as a step.
    QCoro::Task<> recordedToggle(NodePtr node);
    QCoro::Task<NodePtr> ensureInbox();
    NodePtr nodeFor(qint64 id) const;
    void start(QCoro::Task<> task, const char *what);
    void updateSplit();
    void stopAutoScroll();

    QPointer<TreeProvider> m_tree;
    QPointer<SettingsProvider> m_settings;
    QPointer<QQuickItem> m_list;
    QSizeF m_windowSize;
    bool m_splitActive = false;
    bool m_welcomeShown = false;
    NodePtr m_selectedNode;
    bool m_isDragging = false;
    NodePtr m_draggedNode;
    std::optional<DropZoneState> m_dropZone;
    std::optional<DropZoneState> m_hovered;
    double m_lastPointerY = 0;
    QTimer *m_autoScrollTimer = nullptr;
};

} // namespace twiglore

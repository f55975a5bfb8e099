#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "main_screen.h"

namespace twiglore {

/// The state of a row drag on the outline: which row is held, which zone the drop indicator is
/// on, where the pointer is, and how fast the list scrolls under it at the edges. The drop itself
/// is one of the screen's move flows, so a drop writes, notifies and offers Undo like any other
/// move. QML drives the edge scroll with its own timer through `nextContentY`.
class OutlineDragController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// The screen whose flows carry out a drop.
    Q_PROPERTY(twiglore::MainScreen *screen READ screen WRITE setScreen NOTIFY screenChanged)
    /// A row is being dragged.
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY dragChanged)
    /// Id of the dragged row's node, or -1.
    Q_PROPERTY(qint64 draggedNodeId READ draggedNodeId NOTIFY dragChanged)
    /// Id of the row the drop indicator is on, or -1.
    Q_PROPERTY(qint64 dropNodeId READ dropNodeId NOTIFY dropZoneChanged)
    /// Zone of that row (a MainScreenState.DropZone value), or -1.
    Q_PROPERTY(int dropZone READ dropZoneValue NOTIFY dropZoneChanged)
    /// Last pointer position in window coordinates (y).
    Q_PROPERTY(double pointerY READ lastPointerY NOTIFY pointerMoved)

public:
    using DropZone = MainScreen::DropZone;

    static constexpr double kAutoScrollEdge = 80.0;
    static constexpr double kAutoScrollMaxSpeed = 8.0;
    static constexpr int kAutoScrollIntervalMs = 16;

    explicit OutlineDragController(QObject *parent = nullptr);

    MainScreen *screen() const { return m_screen; }
    void setScreen(MainScreen *screen);

    bool isDragging() const { return m_isDragging; }
    NodePtr draggedNode() const { return m_draggedNode; }
    qint64 draggedNodeId() const;
    qint64 dropNodeId() const { return m_dropZone ? m_dropZone->nodeId : -1; }
    int dropZoneValue() const { return m_dropZone ? int(m_dropZone->zone) : -1; }
    std::optional<DropZone> dropZone() const { return m_dropZone ? std::optional(m_dropZone->zone) : std::nullopt; }
    double lastPointerY() const { return m_lastPointerY; }

    /// Pixels per tick for a pointer `y` pixels below the top of a list `height` high:
    /// negative scrolls up, 0 outside the edge bands.
    static double autoScrollSpeed(double y, double height);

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
    /// One tick of the edge scroll: where a list whose scroll position is `contentY` (kept within
    /// `minY`..`maxY`) goes when the pointer is `pointerY` pixels below its top and the list is
    /// `height` high. The same value when nothing moves (not dragging, outside the edge bands, or
    /// already at that end).
    Q_INVOKABLE double nextContentY(double pointerY, double height, double contentY, double minY, double maxY) const;

Q_SIGNALS:
    void screenChanged();
    void dragChanged();
    void dropZoneChanged();
    void pointerMoved();

private:
    struct DropZoneState
    {
        qint64 nodeId = -1;
        DropZone zone = MainScreen::Into;
    };

    NodePtr nodeFor(qint64 id) const;
    void setDropZone(qint64 nodeId, DropZone zone);
    void clearDropZone(qint64 nodeId);

    QPointer<MainScreen> m_screen;
    bool m_isDragging = false;
    NodePtr m_draggedNode;
    std::optional<DropZoneState> m_dropZone;
    std::optional<DropZoneState> m_hovered;
    double m_lastPointerY = 0;
};

} // namespace twiglore

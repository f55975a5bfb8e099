/*
 * Follows one row drag from `dragStart` through repeated `dragOver` calls to `dropOn` or
 * `dragEnd`, and starts the screen's drop flow for an accepted target. `m_hovered` remembers the
 * last valid zone under the pointer even when the drop rules refuse it, while `m_dropZone` holds
 * only an accepted one and drives the indicator. Pointer tracking is independent of the drag and
 * outlives it.
 */
#include "outline_drag_controller.h"

#include <algorithm>

#include <QLoggingCategory>

#include "model/async.h"
#include "tree/tree_provider.h"
#include "model/logging.h"

namespace twiglore {

namespace {

} // namespace

OutlineDragController::OutlineDragController(QObject *parent) : QObject(parent) {}

void OutlineDragController::setScreen(MainScreen *screen)
{
    if (m_screen == screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

qint64 OutlineDragController::draggedNodeId() const
{
    return m_draggedNode && m_draggedNode->id ? *m_draggedNode->id : -1;
}

// Null when the screen or its tree is gone, so `dragStart` and `dropOn` then treat every id as
// unknown.
NodePtr OutlineDragController::nodeFor(qint64 id) const
{
    return m_screen && m_screen->tree() ? m_screen->tree()->nodeById(id) : nullptr;
}

void OutlineDragController::dragStart(qint64 nodeId)
{
    NodePtr node = nodeFor(nodeId);
    if (!node)
        return;
    m_isDragging = true;
    m_draggedNode = std::move(node);
    m_hovered.reset();
    // Noted before the reset so that both signals go out only once all the state is updated.
    const bool hadZone = m_dropZone.has_value();
    m_dropZone.reset();
    Q_EMIT dragChanged();
    if (hadZone)
        Q_EMIT dropZoneChanged();
}

// Signals only what really changed, so a call after `dropOn`, which already ends the drag, emits
// nothing.
void OutlineDragController::dragEnd()
{
    const bool wasDragging = m_isDragging || m_draggedNode;
    const bool hadZone = m_dropZone.has_value();
    m_isDragging = false;
    m_draggedNode.reset();
    m_dropZone.reset();
    m_hovered.reset();
    if (wasDragging)
        Q_EMIT dragChanged();
    if (hadZone)
        Q_EMIT dropZoneChanged();
}

void OutlineDragController::dragUpdate(double windowY)
{
    pointerMove(windowY);
}

void OutlineDragController::pointerMove(double windowY)
{
    if (m_lastPointerY == windowY)
        return;
    m_lastPointerY = windowY;
    Q_EMIT pointerMoved();
}

void OutlineDragController::setDropZone(qint64 nodeId, DropZone zone)
{
    if (m_dropZone && m_dropZone->nodeId == nodeId && m_dropZone->zone == zone)
        return;
    m_dropZone = DropZoneState{nodeId, zone};
    Q_EMIT dropZoneChanged();
}

void OutlineDragController::clearDropZone(qint64 nodeId)
{
    if (!m_dropZone || m_dropZone->nodeId != nodeId)
        return;
    m_dropZone.reset();
    Q_EMIT dropZoneChanged();
}

// Leaves the old zone before entering the new one. Moving from an accepted Before to a refused
// Into of row 5 clears the indicator and leaves it off.
void OutlineDragController::dragOver(qint64 nodeId, int zone)
{
    if (!m_isDragging || !m_screen)
        return;
    const std::optional<DropZoneState> now = nodeId >= 0 && zone >= MainScreen::Before && zone <= MainScreen::After
        ? std::optional(DropZoneState{nodeId, DropZone(zone)})
        : std::nullopt;
    const bool sameZone = m_hovered && now && m_hovered->nodeId == now->nodeId && m_hovered->zone == now->zone;
    if (m_hovered && !sameZone)
        clearDropZone(m_hovered->nodeId); // leave, also for a refused zone
    m_hovered = now;
    if (now && m_screen->canDrop(m_draggedNode, nodeFor(now->nodeId), now->zone))
        setDropZone(now->nodeId, now->zone); // hover of an accepting zone
}

void OutlineDragController::dropOn(qint64 nodeId, int zone)
{
    // Holds its own reference, because `dragEnd` resets the member below.
    const NodePtr dragged = m_draggedNode;
    const NodePtr target = nodeId >= 0 ? nodeFor(nodeId) : nullptr;
    // The drop starts first; the drag state is cleared right after and the drop does not read it.
    if (m_screen && dragged && target && zone >= MainScreen::Before && zone <= MainScreen::After
        && m_screen->canDrop(dragged, target, DropZone(zone)))
        detachTask(m_screen->dispatchDrop(dragged, target, DropZone(zone)), lcOutlineDrag, "Drop failed:");
    // Runs for a refused or missed drop too, so a release always ends the drag.
    dragEnd();
}

bool OutlineDragController::canDrop(qint64 draggedId, qint64 targetId, int zone) const
{
    // The range is checked before the cast, since QML passes the zone as a plain int.
    if (!m_screen || zone < MainScreen::Before || zone > MainScreen::After)
        return false;
    return m_screen->canDrop(nodeFor(draggedId), nodeFor(targetId), DropZone(zone));
}

// Speed grows linearly towards the edge and is capped beyond it. With height 600, y = 40 gives -4,
// y = 580 gives 6 and y = -20 gives -8. In a list lower than two bands the top one wins.
double OutlineDragController::autoScrollSpeed(double y, double height)
{
    if (y < kAutoScrollEdge)
        return -kAutoScrollMaxSpeed * std::clamp((kAutoScrollEdge - y) / kAutoScrollEdge, 0.0, 1.0);
    if (y > height - kAutoScrollEdge)
        return kAutoScrollMaxSpeed * std::clamp((y - (height - kAutoScrollEdge)) / kAutoScrollEdge, 0.0, 1.0);
    return 0.0;
}

double OutlineDragController::nextContentY(double pointerY, double height, double contentY, double minY, double maxY) const
{
    if (!m_isDragging)
        return contentY;
    const double v = autoScrollSpeed(pointerY, height);
    if (v == 0)
        return contentY;
    // `std::clamp` needs its lower bound not above the upper one, hence the inner max when `maxY`
    // is below `minY`. From 3 with speed -4 and `minY` 0 the result is 0.
    return std::clamp(contentY + v, minY, std::max(minY, maxY));
}

} // namespace twiglore

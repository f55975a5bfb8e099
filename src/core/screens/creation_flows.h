#pragma once

#include <optional>

#include <QCoroTask>
#include <QString>

#include "main_screen.h"

namespace twiglore {

/// The outline screen's creation flows: the "where?" sheet, new notes and tasks (asked for their
/// title), checklists and quick capture. Each creation is one step of the undo history.
namespace creationflows {

/// The "where?" sheet; nothing when dismissed or the screen went away.
QCoro::Task<std::optional<Destination>> pickDestination(MainScreen *screen, QString heading);
/// The "where?" sheet, then a new note or task there.
QCoro::Task<> newInChosenPlace(MainScreen *screen, NodeMode mode);
/// Asks for the title (and due date) of a new note or task under `parent` (null: a new root).
QCoro::Task<> createUnder(MainScreen *screen, NodePtr parent, NodeMode mode);
QCoro::Task<> newChecklist(MainScreen *screen);
QCoro::Task<> quickCapture(MainScreen *screen);

} // namespace creationflows
} // namespace twiglore

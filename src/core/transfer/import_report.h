#pragma once

#include <QString>

namespace twiglore {

/// What an import brought in, and how many values of each kind it had to leave out. An import
/// never drops a value without saying so: the nodes still go in, and the message tells what was
/// left empty or read differently.
struct ImportReport
{
    /// Nodes inserted.
    int nodes = 0;
    /// Due dates that could not be read (not a date, such as "2027-13-45", or a value of another
    /// type): the node has none.
    qint64 unreadableDueDates = 0;
    /// Creation or change times that could not be read: the time of the import stands in.
    qint64 unreadableTimes = 0;
    /// Outlines of a type this program does not know (OPML's "type" attribute): imported as plain
    /// notes.
    qint64 unknownTypes = 0;

    /// Nothing was left out.
    bool lostNothing() const { return unreadableDueDates == 0 && unreadableTimes == 0 && unknownTypes == 0; }
    /// Adds the losses counted in `other` (not its nodes).
    void addLosses(const ImportReport &other);
    /// One sentence per kind of loss, each after a blank (" 1 due date could not be read and was
    /// left empty."), to follow the import's message; empty when nothing was left out.
    QString lossText() const;
};

} // namespace twiglore

#pragma once

#include <optional>
#include <vector>

#include <QtGlobal>

namespace twiglore {

/// One node's place in a sibling list: its id and its stored `sort_order`.
struct SiblingSlot
{
    qint64 id = 0;
    qint64 sortOrder = 0;
    bool operator==(const SiblingSlot &other) const = default;
};

/// The live children of one parent (none: the roots) in stored order, positions as stored, gaps
/// included.
struct SiblingLayout
{
    std::optional<qint64> parentId;
    std::vector<SiblingSlot> entries;
    bool operator==(const SiblingLayout &other) const = default;
};

} // namespace twiglore

#pragma once

#include "model/tree_node.h"
#include "sqlite.h"

namespace twiglore {

/// Builds nodes straight from the rows of a running statement, each column read as SQLite holds
/// it, by the rules of `TreeNode::fromMap` (the same defaults, the same `TypeError` for a value of
/// the wrong kind) but without a QVariant per value: reading tens of thousands of rows (expanding
/// a large node, a whole tree) spent most of its time on them.
class NodeRowReader
{
public:
    /// For the rows of the statement `row` comes from: its column names say where each column is.
    explicit NodeRowReader(const SqliteConnection::RowView &row) : m_columns(row.names()) {}

    NodePtr read(const SqliteConnection::RowView &row) const;

private:
    NodeColumns m_columns;
};

} // namespace twiglore

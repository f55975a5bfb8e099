#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "model/timestamps.h"
#include "model/tree_node.h"

namespace twiglore {
class SqliteConnection;
}

namespace twiglore::test {

/// One row as `key=value, …` (NULL spelled out), for failure messages.
QString describeRow(const Row &row);

/// The newest version of every row that any device wrote, by `updated_at`, to check that a sync
/// session ends with each row at that version and not only with devices that agree.
class NewestVersions
{
public:
    /// Notes the rows `db` has not pushed yet as versions written.
    void record(SqliteConnection &db);
    bool isEmpty() const { return m_newest.isEmpty(); }
    /// What in `db` is not at its newest version, or an empty text when every row is.
    QString firstMismatch(SqliteConnection &db) const;

private:
    struct Version
    {
        DateTime at;
        Row row;
        /// Two devices wrote the same instant: either may win.
        bool tie = false;
    };
    QHash<QString, Version> m_newest;
    QStringList m_unreadable;
};

} // namespace twiglore::test

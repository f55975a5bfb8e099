#pragma once

#include <QHash>
#include <QList>
#include <QSet>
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

/// The oracle of a sync session: every line a device wrote into a page is still in that page on
/// the final tree (as written, or inside a passage kept twice), unless a device that held the
/// line deleted the note. Sessions only ever add lines to pages, so any other absence is a lost
/// edit.
class WrittenLines
{
public:
    /// A device added `line` (unique in the session) to the page of the row `syncId`.
    void written(const QString &syncId, const QString &line);
    /// Notes the lines of the tombstones `db` has not pushed yet: the device that deleted those
    /// notes held these lines, so their absence later is what the user asked for.
    void recordDeletions(SqliteConnection &db);
    qsizetype count() const { return m_lines.size(); }
    /// The lines missing from `db`'s final tree, each as "line (in row)".
    QStringList lost(SqliteConnection &db) const;

private:
    struct Line
    {
        QString syncId;
        QString text;
    };
    QList<Line> m_lines;
    QSet<QString> m_deletedKnowingly;
};

} // namespace twiglore::test

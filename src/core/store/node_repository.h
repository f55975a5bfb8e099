#pragma once

#include <optional>
#include <set>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include "model/tree_node.h"

namespace twiglore {

class DatabaseHelper;
class SqliteConnection;

/// The only code that issues SQL against `nodes`. Every read hides soft-deleted rows (except the
/// sync reads); every user write marks its rows dirty, stamps `updated_at` and announces itself on
/// `localChange`, delivered queued so that a listener never runs inside the write.
class NodeRepository : public QObject
{
    Q_OBJECT

public:
    explicit NodeRepository(DatabaseHelper *helper = nullptr, QObject *parent = nullptr);

    DatabaseHelper &helper() const { return *m_helper; }

    // Reads
    QCoro::Task<NodePtr> getNode(qint64 id);
    QCoro::Task<QList<NodePtr>> getChildren(qint64 parentId);
    QCoro::Task<QList<NodePtr>> getRootNodes();
    /// Ids of the nodes that have at least one live child.
    QCoro::Task<std::set<qint64>> getParentIds();
    QCoro::Task<QList<NodePtr>> getAllNodes();
    QCoro::Task<QList<NodePtr>> getIncompleteTasks();
    /// The chain from the topmost live ancestor down to the node itself.
    QCoro::Task<QList<NodePtr>> getBreadcrumb(qint64 id);
    /// The live subtree as nested maps (no ids or sync columns), or nothing when the node is
    /// missing or deleted.
    QCoro::Task<std::optional<QVariantMap>> getSubtreeRaw(qint64 id);

    /// Row counts for diagnostics: live and soft-deleted rows, and rows waiting to be pushed.
    struct RowCounts { qint64 live = 0; qint64 deleted = 0; qint64 dirty = 0; };
    QCoro::Task<RowCounts> countRows();

    // Writes
    QCoro::Task<qint64> insertNode(NodePtr node, QString plainTextContent = QString(),
                                   std::optional<DateTime> createdAt = std::nullopt,
                                   std::optional<DateTime> updatedAt = std::nullopt);
    QCoro::Task<qint64> insertSubtree(QVariantMap map, std::optional<qint64> parentId);
    QCoro::Task<> updateNode(NodePtr node, std::optional<QString> plainTextContent = std::nullopt);
    QCoro::Task<> moveNode(qint64 id, std::optional<qint64> parentId, std::optional<qint64> sortOrder = std::nullopt);
    QCoro::Task<> setExpanded(qint64 id, bool expanded);
    QCoro::Task<> deleteNode(qint64 id);

    /// Stops announcing local changes (used by short-lived repositories that are going away).
    void closeLocalChanges() { m_closed = true; }

Q_SIGNALS:
    /// One event per user write (insert, update, move, delete; not expansion). Delivered queued.
    void localChange();

private:
    SqliteConnection &db();
    void emitLocalChange();
    qint64 nextSortOrder(SqliteConnection &db, std::optional<qint64> parentId);
    qint64 insertSubtreeNow(const QVariantMap &map, std::optional<qint64> parentId);
    qint64 insertNodeNow(const NodePtr &node, const QString &plainTextContent,
                         std::optional<DateTime> createdAt, std::optional<DateTime> updatedAt);
    std::optional<QVariantMap> subtreeRawNow(qint64 id);
    QList<NodePtr> nodesFrom(const QString &sql, const QVariantList &params = {});

    DatabaseHelper *m_helper;
    bool m_closed = false;
};

/// A due date or other optional instant as stored: canonical UTC text, or NULL.
QVariant storedDate(const std::optional<DateTime> &value);

} // namespace twiglore

#include "test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace twiglore::test {

TempStore::TempStore()
{
    helper = std::make_unique<DatabaseHelper>(dir.filePath(QStringLiteral("twiglore.db")));
    repo = std::make_unique<NodeRepository>(helper.get());
}

qint64 TempStore::add(const QString &title, std::optional<qint64> parent)
{
    auto node = TreeNode::create(title);
    node->parentId = parent;
    return await(repo->insertNode(node));
}

QVariant TempStore::column(qint64 id, const QString &column)
{
    // Column names come from the tests themselves, never from outside input.
    return db().scalar(QStringLiteral("SELECT %1 FROM nodes WHERE id = ?").arg(column), {id});
}

int settleAndCount(QSignalSpy &spy)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return int(spy.count());
}

} // namespace twiglore::test

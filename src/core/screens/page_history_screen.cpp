/*
 * Lists the kept versions of one node's page, compares the picked one with the current text and
 * writes it back on request. The tree and node id must be set before start(), because load()
 * returns quietly without them. load() fills the line model and passes the first version's id to
 * selectFlow(), which stores the picked version and its comparison. restoreFlow() works from that
 * stored pick, so it does nothing until a selection has succeeded.
 */
#include "page_history_screen.h"

#include <QCoreApplication>

#include "model/async.h"
#include "model/logging.h"
#include "model/timestamps.h"
#include "screen_flows.h"
#include "tree/tree_history.h"
#include "word_diff.h"

namespace twiglore {

// --- Lines -------------------------------------------------------------------------------------

void RevisionLinesModel::setRevisions(QList<PageRevision> revisions)
{
    beginResetModel();
    m_revisions = std::move(revisions);
    endResetModel();
}

int RevisionLinesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_revisions.size());
}

QVariant RevisionLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_revisions.size())
        return {};
    const PageRevision &revision = m_revisions.at(index.row());
    switch (role) {
    case ItemIdRole:
        return QVariant::fromValue(revision.id);
    case WhenRole: {
        const std::optional<DateTime> at = DateTime::parse(revision.savedAt);
        // A time parsed as 09:07 UTC reads 10:07 where local time is UTC+1; text that does not
        // parse is shown as stored.
        return at ? at->toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : revision.savedAt;
    }
    case ReasonRole:
        return revisionReasonText(revision.reason);
    case FirstLineRole:
        // A version whose content is missing or empty is represented by its title, so the line
        // still has something to show.
        return revision.content.value_or(QString()).isEmpty() ? revision.title : revision.content.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> RevisionLinesModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {WhenRole, "when"}, {ReasonRole, "reason"}, {FirstLineRole, "firstLine"}};
}

// --- Screen ------------------------------------------------------------------------------------

PageHistoryScreen::PageHistoryScreen(QObject *parent) : ScreenState(parent), m_lines(new RevisionLinesModel(this)) {}

void PageHistoryScreen::startFlow(QCoro::Task<> task, const char *what)
{
    // Nothing awaits the task here, so the QML call returns while the flow may still be waiting on
    // the store.
    detachTask(std::move(task), lcEditor, what);
}

void PageHistoryScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    Q_EMIT treeChanged();
}

void PageHistoryScreen::setNodeId(qint64 id)
{
    if (m_nodeId == id)
        return;
    m_nodeId = id;
    Q_EMIT nodeIdChanged();
}

QCoro::Task<> PageHistoryScreen::load()
{
    const auto alive = liveness();
    if (!m_tree || m_nodeId < 0)
        co_return;
    const QList<PageRevision> revisions = co_await m_tree->repository()->getRevisions(m_nodeId, NodeRepository::Read::Now);
    // The screen may have gone during the wait, and the members below belong to it.
    if (!alive)
        co_return;
    m_lines->setRevisions(revisions);
    // Set before the signal because empty() reads it: until then an unread history does not count
    // as empty.
    m_loaded = true;
    Q_EMIT changed();
    if (!revisions.isEmpty())
        co_await selectFlow(revisions.first().id);
}

QCoro::Task<> PageHistoryScreen::selectFlow(qint64 revisionId)
{
    const auto alive = liveness();
    if (!m_tree)
        co_return;
    NodeRepository *repository = m_tree->repository();
    const auto revision = co_await repository->getRevision(revisionId, NodeRepository::Read::Now);
    const NodePtr current = co_await repository->getNode(m_nodeId);
    // An id with no stored version leaves the previous pick and comparison in place.
    if (!alive || !revision)
        co_return;
    m_selected = revision;
    // What changed since this version: words added since underlined, words gone struck through.
    const QString now = current ? current->content.value_or(QString()) : QString();
    // The older text goes first, which decides what counts as added or gone. If the node was not
    // found, the current text is empty and the version's words all count as gone.
    m_comparison = diffHtml(wordDiff(revision->content.value_or(QString()), now), QStringLiteral("#1b7f3b"),
                            QStringLiteral("#b3261e"));
    Q_EMIT selectionChanged();
}

QCoro::Task<> PageHistoryScreen::restoreFlow()
{
    const auto alive = liveness();
    if (!m_tree || !m_selected)
        co_return;
    TreeProvider *tree = m_tree;
    // Copied, so picking another version during the waits below does not change what is restored.
    const PageRevision revision = *m_selected;
    const qint64 id = m_nodeId;
    NodePtr node = tree->nodeById(id);
    if (!node)
        node = co_await tree->repository()->getNode(id);
    if (!node || !alive)
        co_return;
    // The text being replaced is kept first, so the restore itself can be looked back on.
    co_await tree->repository()->recordRevision(id, RevisionReason::Restore);
    // Opened before the write and committed after it, so the title and text change together as one
    // history step.
    auto step = co_await tree->history()->beginEdit(node, QStringLiteral("restore"));
    TreeProvider::TextUpdate update;
    update.title = revision.title;
    // A version without content is written back as an empty string, not as a missing value.
    update.content = revision.content.value_or(QString());
    update.plainText = revision.content.value_or(QString());
    co_await tree->updateNodeText(node, update);
    co_await tree->history()->commit(std::move(step));
    // The write is complete by now; a closed screen only skips the message and the close request.
    if (!alive)
        co_return;
    const std::optional<DateTime> at = DateTime::parse(revision.savedAt);
    SnackMessage message;
    message.text = QCoreApplication::translate("PageHistory", "Restored the version of %1")
                       .arg(at ? at->toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : revision.savedAt);
    showSnack(std::move(message));
    Q_EMIT closeRequested();
}

void PageHistoryScreen::start()
{
    startFlow(load(), "reading the page's history failed:");
}

void PageHistoryScreen::select(qint64 revisionId)
{
    startFlow(selectFlow(revisionId), "showing a version failed:");
}

void PageHistoryScreen::restoreSelected()
{
    startFlow(restoreFlow(), "restoring a version failed:");
}

} // namespace twiglore

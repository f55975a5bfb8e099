/*
 * Keeps the list of deleted subtrees for the trash page and carries out restoring, deleting for
 * good and emptying. Calls from QML enter through start(), restore(), deleteForever() and
 * emptyTrash(), which hand a coroutine to startFlow() and return without waiting for it. A flow
 * awaits the tree's history or repository, tells the user the result in a snack and runs load(),
 * which replaces the model's entries. Since the screen can be destroyed while a flow is suspended,
 * flows take a liveness token first and test it after an await before touching members again.
 */
#include "trash_screen.h"

#include <QCoreApplication>

#include "model/async.h"
#include "model/logging.h"
#include "model/timestamps.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "tree/tree_history.h"

namespace twiglore {
using screentext::quoted;
}

namespace twiglore {

// --- Lines -------------------------------------------------------------------------------------

void TrashLinesModel::setEntries(QList<TrashEntry> entries)
{
    // The swap has to sit between the two reset calls, so that attached views drop their old rows
    // and read the new ones.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// Builds the text from place, local time and node count. An entry at "Home / Work" with 3 nodes
// gives "Home / Work · deleted 2026-05-02 10:00 on this device · 3 nodes" once the plural form is
// translated.
QString TrashLinesModel::detailOf(const TrashEntry &entry)
{
    // A stored time that does not parse is shown as it stands, so the line still says something
    // about when.
    const std::optional<DateTime> at = DateTime::parse(entry.deletedAt);
    const QString when = at ? at->toLocal().toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : entry.deletedAt;
    const QString place =
        entry.path.isEmpty() ? QCoreApplication::translate("Trash", "top level") : entry.path;
    // One whole sentence per origin: languages put "on this device" and "by Replace all" in
    // different cases and places.
    const int count = int(entry.nodeCount);
    // The count goes to translate(), which picks the plural form. Place and time go into one arg()
    // call, which fills both markers in a single pass, so a "%2" inside a node's title is not
    // taken for a marker.
    switch (entry.origin) {
    case TrashOrigin::OtherDevice:
        return QCoreApplication::translate("Trash", "%1 · deleted %2 on another device · %n node(s)", nullptr, count).arg(place, when);
    case TrashOrigin::ReplaceAll:
        return QCoreApplication::translate("Trash", "%1 · removed %2 by Replace all · %n node(s)", nullptr, count).arg(place, when);
    case TrashOrigin::ThisDevice:
        break;
    }
    return QCoreApplication::translate("Trash", "%1 · deleted %2 on this device · %n node(s)", nullptr, count).arg(place, when);
}

int TrashLinesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TrashLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const TrashEntry &entry = m_entries.at(index.row());
    switch (role) {
    case ItemIdRole:
        return QVariant::fromValue(entry.id);
    case TitleRole:
        return entry.title;
    case DetailRole:
        return detailOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrashLinesModel::roleNames() const
{
    return {{ItemIdRole, "itemId"}, {TitleRole, "title"}, {DetailRole, "detail"}};
}

// --- Screen ------------------------------------------------------------------------------------

TrashScreen::TrashScreen(QObject *parent) : ScreenState(parent), m_lines(new TrashLinesModel(this)) {}

void TrashScreen::startFlow(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), lcTrashScreen, what);
}

// Moves the change connection from the old tree to the new one. Before start() has run no
// connection is made here, because start() makes it; that way a tree is connected once and a
// change causes one load.
void TrashScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    if (m_tree && m_started)
        connect(m_tree, &TreeProvider::changed, this, [this] { startFlow(load(), "reading the trash failed:"); });
    Q_EMIT treeChanged();
}

void TrashScreen::tell(const QString &text) const
{
    SnackMessage message;
    message.text = text;
    showSnack(std::move(message));
}

// Finds the shown line by id, or null when it is not listed. The pointer leads into the model's
// list and is good only until the next setEntries(), so callers copy what they need before they
// await.
const TrashEntry *TrashScreen::entry(qint64 id) const
{
    for (const TrashEntry &line : m_lines->entries()) {
        if (line.id == id)
            return &line;
    }
    return nullptr;
}

QCoro::Task<> TrashScreen::load()
{
    const auto alive = liveness();
    if (!m_tree)
        co_return;
    const QList<TrashEntry> entries = co_await m_tree->repository()->getTrash();
    // The token is tested before any member is used, as the screen may be gone by now.
    if (!alive)
        co_return;
    m_lines->setEntries(entries);
    // Set only after a read has finished, so empty() does not report an empty trash while the
    // first read is still running.
    m_loaded = true;
    Q_EMIT changed();
}

QCoro::Task<> TrashScreen::restoreFlow(qint64 id)
{
    const auto alive = liveness();
    if (!m_tree)
        co_return;
    // A line that is no longer listed does not stop the restore; the title just stays blank, and
    // the history's answer decides which message appears.
    const TrashEntry *line = entry(id);
    const QString title = line ? line->title : QString();
    TreeProvider *tree = m_tree;
    const auto outcome = co_await attemptOrSnack(this, tree->history()->restoreFromTrash(id), {});
    // The value is optional and is read below, so a missing one must end the flow here, as failure
    // and cancellation do.
    if (outcome.failed() || outcome.cancelled || !outcome.value || !alive)
        co_return;
    if (*outcome.value)
        tell(QCoreApplication::translate("Trash", "Restored %1").arg(quoted(title)));
    else
        tell(QCoreApplication::translate("Trash", "Can't restore: it is no longer in the trash."));
    co_await load();
}

// Unlike restoring, this needs the line to be listed, because the question names its title.
// Nothing is removed until the user has agreed.
QCoro::Task<> TrashScreen::deleteForeverFlow(qint64 id)
{
    const auto alive = liveness();
    const TrashEntry *line = entry(id);
    if (!m_tree || !host() || !line)
        co_return;
    const QString title = line->title;
    ConfirmRequest request;
    request.title = QCoreApplication::translate("Trash", "Delete forever?");
    request.text = QCoreApplication::translate("Trash", "%1 and everything in it will be removed from this device for good.")
                       .arg(quoted(title));
    request.confirmLabel = QCoreApplication::translate("Trash", "Delete forever");
    request.destructive = true;
    auto pendingConfirm = host()->confirm(request);
    const bool yes = co_await std::move(pendingConfirm);
    // The order matters: the tree pointer is a member, so it may be read only once the token says
    // the screen lives. It is tested again because the tree can go away while the question is
    // open.
    if (!yes || !alive || !m_tree)
        co_return;
    const auto outcome = co_await attemptOrSnack(this, m_tree->repository()->deleteForever(id), {});
    if (outcome.failed() || outcome.cancelled || !alive)
        co_return;
    tell(QCoreApplication::translate("Trash", "Removed %1 for good").arg(quoted(title)));
    co_await load();
}

QCoro::Task<> TrashScreen::emptyTrashFlow()
{
    const auto alive = liveness();
    if (!m_tree || !host() || m_lines->entries().isEmpty())
        co_return;
    // The question counts nodes, not lines: two entries of 3 and 5 nodes ask about 8. The sum is
    // kept in 64 bits and narrowed only for the plural argument.
    qint64 nodes = 0;
    for (const TrashEntry &line : m_lines->entries())
        nodes += line.nodeCount;
    ConfirmRequest request;
    request.title = QCoreApplication::translate("Trash", "Empty the trash?");
    request.text =
        QCoreApplication::translate("Trash", "%n deleted node(s) will be removed from this device for good.", nullptr, int(nodes));
    request.confirmLabel = QCoreApplication::translate("Trash", "Empty trash");
    request.destructive = true;
    auto pendingConfirm = host()->confirm(request);
    const bool yes = co_await std::move(pendingConfirm);
    if (!yes || !alive || !m_tree)
        co_return;
    const auto outcome = co_await attemptOrSnack(this, m_tree->repository()->emptyTrash(), {});
    if (outcome.failed() || outcome.cancelled || !alive)
        co_return;
    tell(QCoreApplication::translate("Trash", "Emptied the trash"));
    co_await load();
}

void TrashScreen::start()
{
    // A second call does nothing; otherwise the tree would be connected twice and each change
    // would load twice.
    if (m_started)
        return;
    m_started = true;
    if (m_tree)
        connect(m_tree, &TreeProvider::changed, this, [this] { startFlow(load(), "reading the trash failed:"); });
    startFlow(load(), "reading the trash failed:");
}

void TrashScreen::restore(qint64 id)
{
    startFlow(restoreFlow(id), "restoring from the trash failed:");
}

void TrashScreen::deleteForever(qint64 id)
{
    startFlow(deleteForeverFlow(id), "deleting for good failed:");
}

void TrashScreen::emptyTrash()
{
    startFlow(emptyTrashFlow(), "emptying the trash failed:");
}

} // namespace twiglore

/*
 * Runs the editor page of a single node, from loading it to the last write on closing. The page's
 * texts and flags live in `m_fields`: typing changes them first, and the auto-saver then calls
 * persist() to bring them to the store. In the other direction, the tree's change signal reloads
 * the breadcrumb, takes over stored text if nothing is unsaved, and checks whether the note was
 * deleted elsewhere. The node has to be set before open(), which moves the state from Idle through
 * Opening to Open, or back to Idle if the node is missing. Most flows wait on the store or a
 * dialog, so they check that the editor still exists before they use it again.
 */
#include "page_editor_screen.h"

#include <utility>

#include <QCoreApplication>
#include <QLoggingCategory>

#include "breadcrumbs.h"
#include "hyperlinks.h"
#include "model/async.h"
#include "screen_flows.h"
#include "screen_text.h"
#include "settings/settings_provider.h"
#include "store/node_repository.h"
#include "tree/recurrence.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"
#include "url_opener.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const QDate kFirstPickableDay(2000, 1, 1);
const QDate kLastPickableDay(2100, 1, 1);

// The date picker answers with a date, a date-time or "YYYY-MM-DD".
std::optional<QDate> pickedDay(const QVariant &value)
{
    QDate day;
    switch (value.typeId()) {
    case QMetaType::QDate:
        day = value.toDate();
        break;
    case QMetaType::QDateTime:
        // The day is cut only after the change to local time: 23:30 UTC on March 4 is already
        // March 5 for a user two hours ahead.
        day = value.toDateTime().toLocalTime().date();
        break;
    case QMetaType::QVariantMap:
        // A map is unwrapped by a second call on its "date" entry. Without that entry the value is
        // invalid, falls to the default case and yields no day.
        return pickedDay(value.toMap().value(QStringLiteral("date")));
    default:
        // Ten characters are exactly "YYYY-MM-DD", so "2027-03-05T10:00" is read as March 5 and
        // the time is ignored.
        day = QDate::fromString(value.toString().left(10), Qt::ISODate);
        break;
    }
    if (!day.isValid())
        return std::nullopt;
    return day;
}

bool sameInstant(const std::optional<DateTime> &a, const std::optional<DateTime> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Here either both hold a value or neither does, so an empty `a` means that both are empty and
    // equal, and `*b` is read only when it exists.
    return !a || a->isAtSameMomentAs(*b);
}

} // namespace

PageEditorScreen::PageEditorScreen(QObject *parent) : ScreenState(parent)
{
    // The saver decides when to write and persist() decides what, so edits only have to call
    // edited().
    m_saver.setWrite([this] { return persist(); });
    connect(&m_saver, &AutoSaver::stateChanged, this, &PageEditorScreen::saveStateChanged);
    connect(&m_saver, &AutoSaver::failed, this, [this](const QString &message) {
        // The text stays in the editor and stays unsaved: the next edit saves it again. The store's
        // own words say why ("Not enough disk space to save.", "The database file is read-only.").
        qCWarning(lcEditor) << "auto-save failed:" << message;
        showSnack({.text = message});
    });
}

// This has to happen in the destructor's body: the fields and the saver that the last write needs
// are still alive here, and are destroyed once the body ends.
PageEditorScreen::~PageEditorScreen()
{
    // A page that is destroyed without being closed first still writes its last edits.
    close();
}

// Nothing waits for these tasks, so an error inside one has no caller to reach; `what` is the text
// that goes with it to the editor's log category.
void PageEditorScreen::startFlow(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), lcEditor, what);
}

// --- Configuration ---------------------------------------------------------------------------

void PageEditorScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    Q_EMIT treeChanged();
}

void PageEditorScreen::setSettings(SettingsProvider *settings)
{
    if (m_settings == settings)
        return;
    // Without this the old settings object would go on raising hyperlinksEnabledChanged() for an
    // editor that no longer reads it.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &SettingsProvider::changed, this, &PageEditorScreen::hyperlinksEnabledChanged);
    Q_EMIT settingsChanged();
    // Swapping the object can change the answer by itself, because hyperlinks count as enabled
    // when there are no settings.
    Q_EMIT hyperlinksEnabledChanged();
}

void PageEditorScreen::setSync(SyncManager *sync)
{
    if (m_syncObject == sync)
        return;
    m_syncObject = sync;
    // The hook carries the two calls this page needs, isAuthenticated and pull; open() checks that
    // both are there before it plans a pull.
    m_syncHook = syncHookFor(sync);
    Q_EMIT syncChanged();
}

void PageEditorScreen::setNodeId(qint64 id)
{
    // One editor per node: once it is open, the node stays.
    if (m_nodeId == id || m_state != OpenState::Idle)
        return;
    m_nodeId = id;
    Q_EMIT nodeIdChanged();
}

void PageEditorScreen::setInPane(bool inPane)
{
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

// Handing over a node spares open() the lookup by id. The id is set along with it so that the two
// agree; a node without an id leaves `m_nodeId` as it was.
void PageEditorScreen::setNode(NodePtr node)
{
    if (m_state != OpenState::Idle)
        return;
    m_node = std::move(node);
    if (m_node && m_node->id)
        setNodeId(*m_node->id);
}

void PageEditorScreen::setOnOpenNode(std::function<void(NodePtr)> onOpenNode)
{
    m_onOpenNode = std::move(onOpenNode);
    // The callback decides the mode: setting one puts the editor in a pane, and an empty one takes
    // it out again.
    setInPane(bool(m_onOpenNode));
}

// --- Read-outs -------------------------------------------------------------------------------

PageEditorScreen::Fields PageEditorScreen::fieldsOf(const TreeNode &node)
{
    // The values must follow the order of the members of Fields. Missing content becomes an empty
    // string, so a node with no content and one with empty content look the same when a reload
    // compares them.
    return {node.title, node.content.value_or(QString()), node.isTask, node.isCode, node.completed, node.dueDate,
            node.repeatRule};
}

QString PageEditorScreen::dueChipLabel() const
{
    if (!hasDueDate())
        return QCoreApplication::translate("PageEditor", "Add due date");
    const QString due = QCoreApplication::translate("PageEditor", "Due %1").arg(screentext::dueLabel(*m_fields.dueDate));
    // The schedule is described relative to the due day. If the description is empty, the chip
    // falls back to the plain due text.
    const QString repeat =
        m_fields.repeatRule ? recurrence::describe(*m_fields.repeatRule, m_fields.dueDate->localDate()) : QString();
    //: The due chip of a repeating task: %1 the due day ("Due Mar 5, 2027"), %2 its schedule.
    return repeat.isEmpty() ? due : QCoreApplication::translate("PageEditor", "%1 · %2").arg(due, repeat);
}

QVariantList PageEditorScreen::crumbsForView() const
{
    return crumbsForQml(m_crumbs);
}

bool PageEditorScreen::hyperlinksEnabled() const
{
    return !m_settings || m_settings->hyperlinksEnabled();
}

QString PageEditorScreen::linksTooltip() const
{
    if (m_links.size() == 1)
        return QCoreApplication::translate("PageEditor", "Open link");
    return QCoreApplication::translate("PageEditor", "Links (%1)").arg(m_links.size());
}

// Serves typing and reloading alike, so it does not tell the saver: onContentChanged() does that
// itself, and a reload must not.
void PageEditorScreen::setContentTextInternal(const QString &text)
{
    m_fields.content = text;
    Q_EMIT contentTextChanged();
    updateLinks();
}

void PageEditorScreen::updateLinks()
{
    QStringList links = hyperlinks::findUrls(m_fields.content);
    if (links == m_links)
        return;
    m_links = std::move(links);
    Q_EMIT linksChanged();
}

// --- Opening ---------------------------------------------------------------------------------

QCoro::Task<> PageEditorScreen::open()
{
    if (m_state != OpenState::Idle || !isShown() || !m_tree)
        co_return;
    // Set before the first wait, so a second open() returns at once and setNode() and setNodeId()
    // are refused while the lookup is running.
    m_state = OpenState::Opening;
    const auto alive = liveness();
    if (!m_node) {
        TreeProvider *tree = m_tree;
        // The tree's own lookup is tried first, and the page waits for a fetch only when that
        // finds nothing.
        NodePtr node = tree->nodeById(m_nodeId);
        if (!node)
            node = co_await tree->fetchFresh(m_nodeId);
        if (!alive)
            co_return;
        m_node = node;
    }
    if (!m_node) {
        // Back to Idle, so that the editor is not stuck in Opening and a later open() can try
        // again.
        m_state = OpenState::Idle;
        // Deleted meanwhile (here, or by sync while the page opened): a page that can never fill
        // in would only spin, so it closes and says why.
        showSnack({.text = QString::fromLatin1(kNodeMissingMessage)});
        Q_EMIT nodeMissing();
        co_return;
    }

    // The fields are filled before the signals below go out, since whoever listens reads the new
    // values straight away.
    m_fields = fieldsOf(*m_node);
    m_state = OpenState::Open;
    // However the page was reached (the outline, search, tasks, a link), "Go to…" offers it first.
    if (m_node->id && m_tree)
        m_tree->noteOpened(*m_node->id);
    updateLinks();
    Q_EMIT titleTextChanged();
    Q_EMIT contentTextChanged();
    Q_EMIT nodeChanged();
    // Listen only now, so the initial texts do not count as edits.
    connect(m_tree, &TreeProvider::changed, this, &PageEditorScreen::onProviderChanged);

    // The pull is only planned here and afterFirstFrame() starts it. Both functions are tested
    // before isAuthenticated() is called, because an editor without sync has neither.
    m_pullScheduled = m_syncHook.isAuthenticated && m_syncHook.pull && m_syncHook.isAuthenticated();
    co_await loadBreadcrumb();
}

void PageEditorScreen::start()
{
    startFlow(open(), "opening the editor failed:");
}

void PageEditorScreen::afterFirstFrame()
{
    if (!m_pullScheduled || !isShown())
        return;
    // Cleared before the pull starts, so further calls do not pull again for the same opening.
    m_pullScheduled = false;
    m_syncHook.pull();
}

// --- Change tracking and auto-save -----------------------------------------------------------

void PageEditorScreen::onTitleChanged(const QString &text)
{
    // `m_suppressListener` is up while a reload puts stored text into the fields, and text equal
    // to what is held is no edit either.
    if (m_suppressListener || !ready() || !isShown() || text == m_fields.title)
        return;
    // The saver knows nothing of a blank title, so the switch has to be signalled here. Going from
    // "Plan" to "  " raises the error and tells the saver nothing; going back to "Plan" clears it
    // and counts as an edit.
    const bool wasRefused = !titleError().isEmpty();
    m_fields.title = text;
    Q_EMIT titleTextChanged();
    if (wasRefused != !titleError().isEmpty())
        Q_EMIT saveStateChanged();
    // A blank title is never stored (the node keeps its title): there is nothing to write, and
    // the field says so instead of a "Saved" mark.
    if (titleError().isEmpty())
        m_saver.edited();
}

QString PageEditorScreen::titleError() const
{
    // An empty result means no error. A title of spaces alone counts as empty, and a page that is
    // not open yet has nothing to complain about.
    if (!ready() || !m_fields.title.trimmed().isEmpty())
        return {};
    return QCoreApplication::translate("PageEditor", "A title cannot be empty.");
}

void PageEditorScreen::onContentChanged(const QString &text)
{
    if (m_suppressListener || !ready() || !isShown() || text == m_fields.content)
        return;
    setContentTextInternal(text);
    m_saver.edited();
}

// Called by the saver, and on closing by persistAndKeep(). The order is fixed: the gate, then the
// revision of the old page, then a restore if one is needed, and the new text last. If one of
// these throws, those after it do not run.
QCoro::Task<> PageEditorScreen::persist()
{
    // Everything is read before the first wait: the editor may be gone when the write lands.
    QPointer<TreeProvider> tree = m_tree;
    NodePtr node = m_node;
    TreeProvider::TextUpdate update;
    update.title = m_fields.title;
    update.content = m_fields.content;
    update.plainText = m_fields.content;
    update.isCode = m_fields.isCode;
    std::function<QCoro::Task<>()> gate = m_writeGate;
    // The flag is raised before any wait, so a second write that starts while this one is under
    // way does not record the opening page again.
    const bool firstWrite = !std::exchange(m_wrote, true);
    const bool restore = m_deletedElsewhere;
    // Guards the members in the part after the waits, where only the local copies may be used
    // without asking.
    QPointer<PageEditorScreen> self(this);
    if (gate)
        co_await gate();
    // The tree may have gone while the gate was waited for, and a node without an id has no row to
    // write to.
    if (!tree || !node || !node->id)
        co_return;
    const qint64 id = *node->id;
    NodeRepository *repository = tree->repository();
    // The page as it was before this editor changed it, unless the history holds it already.
    if (firstWrite)
        co_await repository->recordRevision(id, RevisionReason::EditEnded);
    // Typing in a note deleted elsewhere brings it back: nothing typed lands in a hidden row.
    if (restore) {
        // The flag drops only after the restore has come back. If the restore throws, the flag
        // stays up and the next write tries it again.
        co_await repository->restoreDeletedElsewhere(id);
        if (self) {
            m_deletedElsewhere = false;
            Q_EMIT deletedElsewhereChanged();
        }
        if (tree)
            co_await tree->reload();
        // The reload is another wait in which the tree can go away, so it is tested once more
        // before the text is written.
        if (!tree)
            co_return;
    }
    co_await tree->updateNodeText(node, update);
    if (tree)
        co_await repository->recordRevisionIfDue(id);
}

// Meant for closing, where the editor may be destroyed while this waits: the tree and the id are
// copied first. A task starts running as soon as it is called, so persist() also reads the fields
// before control returns to the closing editor.
QCoro::Task<> PageEditorScreen::persistAndKeep(bool write)
{
    QPointer<TreeProvider> tree = m_tree;
    const std::optional<qint64> id = m_node ? m_node->id : std::nullopt;
    if (write)
        co_await persist();
    // Recorded after the write, so that the revision holds the text the editor leaves behind. With
    // `write` false the text is already in the store and only the revision is missing.
    if (tree && id)
        co_await tree->repository()->recordRevision(*id, RevisionReason::EditEnded);
}

// --- Following the store ---------------------------------------------------------------------

void PageEditorScreen::onProviderChanged()
{
    if (!isShown())
        return;
    // The three flows do not wait for one another. Each tests for itself whether it has anything
    // to do, so they can be started on every change.
    startFlow(loadBreadcrumb(), "loading the path failed:");
    startFlow(reloadFromRepoIfClean(), "reloading the page failed:");
    startFlow(checkDeletedElsewhere(), "checking the page's row failed:");
}

// A tombstone that is clean came from the server: another device deleted the open note. (A
// delete made here leaves the tombstone dirty until it is pushed.)
QCoro::Task<> PageEditorScreen::checkDeletedElsewhere()
{
    if (m_deletedElsewhere || !ready() || !m_node->id || !m_tree)
        co_return;
    const auto alive = liveness();
    NodeRepository *repo = m_tree->repository();
    const qint64 id = *m_node->id;
    const bool deleted = co_await repo->isDeletedElsewhere(id);
    // The flag is tested again because two changes in quick succession can leave two checks
    // waiting. The first raises the flag and shows the message; the second must not show it again.
    if (!alive || !deleted || m_deletedElsewhere)
        co_return;
    m_deletedElsewhere = true;
    Q_EMIT deletedElsewhereChanged();
    // The message can outlast the editor, so its action holds a guarded pointer, and pressing
    // "Restore" after the page is gone does nothing.
    QPointer<PageEditorScreen> self(this);
    showSnack({.text = QCoreApplication::translate("PageEditorScreen", "This note was deleted on another device."),
               .actionLabel = QCoreApplication::translate("PageEditorScreen", "Restore"),
               .action = [self] {
                   if (self)
                       self->restoreDeleted();
               },
               .duration = std::chrono::seconds(10)});
}

void PageEditorScreen::restoreDeleted()
{
    startFlow(restoreDeletedFlow(), "restoring the page failed:");
}

QCoro::Task<> PageEditorScreen::restoreDeletedFlow()
{
    if (!m_deletedElsewhere || !m_node || !m_node->id || !m_tree)
        co_return;
    const auto alive = liveness();
    QPointer<TreeProvider> tree = m_tree;
    co_await tree->repository()->restoreDeletedElsewhere(*m_node->id);
    // Only the flag and its signal depend on the editor. The reload below runs even if the page
    // was closed meanwhile, so that the outline shows the note again.
    if (alive) {
        m_deletedElsewhere = false;
        Q_EMIT deletedElsewhereChanged();
    }
    if (tree)
        co_await tree->reload();
}

QCoro::Task<> PageEditorScreen::reloadFromRepoIfClean()
{
    // Text that is unsaved or just being saved takes precedence over the stored page, so no fetch
    // is started for it.
    if (dirty() || saving() || !ready() || !m_node->id || !m_tree)
        co_return;
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    const NodePtr fresh = co_await tree->fetchFresh(*m_node->id);
    if (!alive || !fresh)
        co_return;

    const Fields stored = fieldsOf(*fresh);
    const bool titleChanged = stored.title != m_fields.title;
    const bool contentChanged = stored.content != m_fields.content;
    // Due dates are compared by moment, so the same instant held in another form does not count as
    // a change.
    const bool flagsChanged = stored.isCode != m_fields.isCode || stored.isTask != m_fields.isTask
        || stored.completed != m_fields.completed || !sameInstant(stored.dueDate, m_fields.dueDate)
        || stored.repeatRule != m_fields.repeatRule;
    // The tree's signal does not say which node changed. When it was another one, the flow ends
    // here and the text fields are left alone.
    if (!titleChanged && !contentChanged && !flagsChanged)
        co_return;

    // Filling the text fields makes them report a change. With the flag up, onTitleChanged() and
    // onContentChanged() ignore that, and the stored text is not saved back as if it had been
    // typed.
    m_suppressListener = true;
    if (titleChanged) {
        m_fields.title = stored.title;
        Q_EMIT titleTextChanged();
        // Typing emits titleTextChanged() alone; this second signal goes out only when text from
        // the store replaces what the field shows. The content below has the same pair.
        Q_EMIT titleReplaced(m_fields.title);
    }
    if (contentChanged) {
        setContentTextInternal(stored.content);
        Q_EMIT contentReplaced(m_fields.content);
    }
    m_suppressListener = false;

    // Takes over the flags, the due date and the repeat rule as well, before nodeChanged() makes
    // the view read them.
    m_fields = stored;
    Q_EMIT nodeChanged();
}

// --- Breadcrumbs -----------------------------------------------------------------------------

QCoro::Task<> PageEditorScreen::loadBreadcrumb()
{
    if (!m_node || !m_tree)
        co_return;
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    const QList<NodePtr> crumbs = co_await tree->breadcrumbFor(m_node);
    if (!alive)
        co_return;
    // This runs on each change of the tree, so an unchanged path ends here without a signal.
    if (breadcrumbsEqual(crumbs, m_crumbs))
        co_return;
    m_crumbs = crumbs;
    Q_EMIT crumbsChanged();
}

QCoro::Task<> PageEditorScreen::onCrumbTap(NodePtr target)
{
    if (!target || !m_node || target->id == m_node->id)
        co_return;
    const auto alive = liveness();
    // The page is about to be left, so its text is saved before another one opens.
    co_await save();
    if (!alive || !target->id)
        co_return;
    // The callback has to be tested first: setOnOpenNode() also sets `m_inPane`, so testing the
    // pane first would never reach it.
    if (m_onOpenNode)
        m_onOpenNode(target);
    else if (m_inPane)
        Q_EMIT openNodeRequested(*target->id);
    else
        Q_EMIT replacePageRequested(*target->id);
}

// Only an id in the path on show leads anywhere. The flow takes its own copy of the pointer, so
// `m_crumbs` may be replaced while it saves.
void PageEditorScreen::crumbTapped(qint64 nodeId)
{
    for (const NodePtr &crumb : std::as_const(m_crumbs)) {
        if (crumb->id == nodeId) {
            startFlow(onCrumbTap(crumb), "opening the ancestor failed:");
            return;
        }
    }
}

// --- Modes and due date ----------------------------------------------------------------------

QCoro::Task<> PageEditorScreen::toggleTaskModeFlow()
{
    if (!ready() || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    // The draft is taken before the fields change. If it comes back empty, the flow must leave
    // both the fields and the store as they are.
    auto step = co_await beginHistoryStep(QStringLiteral("task switch"));
    if (!step)
        co_return;
    m_fields.isTask = !m_fields.isTask;
    // Only a task can be completed, so a ticked task turned into a note and back into a task comes
    // back unticked. Both flags are written together for this reason.
    if (!m_fields.isTask)
        m_fields.completed = false;
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.isTask = m_fields.isTask;
    update.completed = m_fields.completed;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
}

QCoro::Task<> PageEditorScreen::toggleCompletedFlow()
{
    if (!ready() || !m_tree || !m_fields.isTask)
        co_return;
    const auto alive = liveness();
    QPointer<TreeProvider> tree = m_tree;
    // The tick may change the page (a repeating task notes its completion there): the text typed
    // so far goes first, so the store's page is the one shown.
    if (dirty())
        co_await save();
    if (!alive || !tree)
        co_return;
    // The tick shows at once, before the store has it. No draft is opened here, unlike in the
    // other switches: recordedTick() does the whole write.
    m_fields.completed = !m_fields.completed;
    Q_EMIT nodeChanged();
    NodePtr node = m_node;
    auto pendingTick = recordedTick(tree, node);
    co_await std::move(pendingTick);
}

QCoro::Task<> PageEditorScreen::toggleCodeModeFlow()
{
    if (!ready() || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("code switch"));
    if (!step)
        co_return;
    m_fields.isCode = !m_fields.isCode;
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.isCode = m_fields.isCode;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
}

QCoro::Task<> PageEditorScreen::pickDueDateFlow()
{
    if (!ready() || !m_tree || !host())
        co_return;
    const auto alive = liveness();
    // The dialog opens on the present due day, or on today if there is none.
    const QDate initial = m_fields.dueDate ? m_fields.dueDate->localDate() : QDate::currentDate();
    QVariantMap params;
    params.insert(QStringLiteral("initialDate"), initial.toString(Qt::ISODate));
    params.insert(QStringLiteral("firstDate"), kFirstPickableDay.toString(Qt::ISODate));
    params.insert(QStringLiteral("lastDate"), kLastPickableDay.toString(Qt::ISODate));
    params.insert(QStringLiteral("repeat"), m_fields.repeatRule.value_or(QString()));
    const auto answer = co_await host()->request(QString::fromLatin1(dialogkind::DueDate), params);
    if (!answer || !alive)
        co_return;
    const std::optional<QDate> day = pickedDay(*answer);
    if (!day)
        co_return;
    // The dialog may also answer how the task repeats ("" for not at all); a bare day keeps it.
    std::optional<std::optional<QString>> repeat;
    // `repeat` has three states. Left empty, the dialog said nothing and the rule stays; holding
    // an empty rule, the answer was "" and the repetition ends; holding a text, that is the new
    // rule.
    if (answer->typeId() == QMetaType::QVariantMap && answer->toMap().contains(QStringLiteral("repeat"))) {
        const QString rule = answer->toMap().value(QStringLiteral("repeat")).toString();
        repeat = rule.isEmpty() ? std::nullopt : std::optional<QString>(rule);
    }
    // Midnight belongs to the user's own day: two hours ahead of UTC, March 5 becomes March 4,
    // 22:00 UTC, and the local date read from it is March 5 again.
    const DateTime dueDate = DateTime::localMidnight(*day).toUtc();
    QPointer<TreeProvider> tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("due date"));
    if (!step)
        co_return;
    m_fields.dueDate = dueDate;
    Q_EMIT nodeChanged();
    co_await tree->setDueDate(m_node, dueDate);
    co_await tree->history()->commit(std::move(*step));
    // The rule follows once the due date is stored and its step committed, and only if the dialog
    // gave one that differs from the node's.
    if (repeat && tree && *repeat != m_node->repeatRule) {
        NodePtr node = m_node;
        std::optional<QString> rule = *repeat;
        auto pendingRule = tree->setRepeatRule(node, std::move(rule));
        co_await std::move(pendingRule);
    }
}

QCoro::Task<> PageEditorScreen::clearDueDateFlow()
{
    if (!ready() || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("due date"));
    if (!step)
        co_return;
    m_fields.dueDate.reset();
    // Remembered before the reset on the next line, because the rule in the store is cleared only
    // at the end of the flow.
    const bool repeated = m_fields.repeatRule.has_value();
    m_fields.repeatRule.reset();
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.clearDueDate = true;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
    // A schedule without a day to start from goes with it.
    if (repeated) {
        NodePtr node = m_node;
        auto pendingRule = tree->setRepeatRule(node, std::nullopt);
        co_await std::move(pendingRule);
    }
}

// Gives back nothing when the editor is gone or its node or tree was exchanged during the wait.
// Callers must then stop before changing anything; otherwise they make their change and commit the
// draft themselves.
QCoro::Task<std::optional<TreeHistory::Draft>> PageEditorScreen::beginHistoryStep(QString action)
{
    // The switches are tree steps: Ctrl+Z in the outline takes them back (typing keeps the text
    // fields' own undo).
    const auto alive = liveness();
    const NodePtr node = m_node;
    TreeProvider *tree = m_tree;
    auto draft = co_await tree->history()->beginEdit(node, action);
    if (!alive || m_node != node || m_tree != tree)
        co_return std::nullopt;
    co_return draft;
}

void PageEditorScreen::toggleTaskMode()
{
    startFlow(toggleTaskModeFlow(), "converting the node failed:");
}

void PageEditorScreen::toggleCompleted()
{
    startFlow(toggleCompletedFlow(), "ticking the task failed:");
}

void PageEditorScreen::toggleCodeMode()
{
    startFlow(toggleCodeModeFlow(), "switching the code mode failed:");
}

void PageEditorScreen::pickDueDate()
{
    startFlow(pickDueDateFlow(), "setting the due date failed:");
}

void PageEditorScreen::clearDueDate()
{
    startFlow(clearDueDateFlow(), "clearing the due date failed:");
}

// --- Links -----------------------------------------------------------------------------------

QCoro::Task<> PageEditorScreen::openLinkPickerFlow()
{
    // The links are searched afresh in the current text, whatever the hyperlink setting says: that
    // setting only governs links clicked in the text, through linkAt().
    const QStringList urls = hyperlinks::findUrls(m_fields.content);
    if (urls.isEmpty() || !host())
        co_return;
    const auto alive = liveness();
    QVariantMap params;
    params.insert(QStringLiteral("urls"), urls);
    const auto answer = co_await host()->request(QString::fromLatin1(dialogkind::LinksSheet), params);
    if (!answer || !alive)
        co_return;
    const QString url = answer->toString();
    if (url.isEmpty())
        co_return;
    co_await confirmAndLaunch(url);
}

QCoro::Task<> PageEditorScreen::confirmAndLaunch(QString url)
{
    if (!host())
        co_return;
    const auto alive = liveness();
    QVariantMap params;
    params.insert(QStringLiteral("url"), url);
    const auto answer = co_await host()->request(QString::fromLatin1(dialogkind::OpenLink), params);
    // Only a plain yes goes on: a dialog closed without an answer and one answered with false both
    // end here.
    if (!answer || !answer->toBool() || !alive)
        co_return;
    // Only web addresses ever reach the desktop's handler; anything else is dropped silently,
    // exactly like an address that does not parse.
    const std::optional<QUrl> target = hyperlinks::openableUrl(url);
    if (!target)
        co_return;
    // An opener that was set takes the place of the desktop's.
    UrlOpener *opener = m_urlOpener ? m_urlOpener : &DesktopUrlOpener::instance();
    if (!opener->openUrl(*target) && alive) {
        if (SnackbarMessenger *snacks = messenger())
            snacks->show({.text = QCoreApplication::translate("PageEditor", "Could not open %1").arg(url)});
    }
}

void PageEditorScreen::openLinkPicker()
{
    startFlow(openLinkPickerFlow(), "opening a link failed:");
}

QCoro::Task<> PageEditorScreen::openHistoryFlow()
{
    const auto alive = liveness();
    if (!ready() || !host() || !m_node || !m_node->id)
        co_return;
    const qint64 id = *m_node->id;
    // Unsaved text goes to the store first, so that the history page is not opened on an older
    // state.
    if (dirty())
        co_await m_saver.save();
    if (!alive || !host())
        co_return;
    // Viewing the versions ends this stretch of editing: the page as it stands is kept too.
    if (m_tree && m_wrote)
        co_await m_tree->repository()->recordRevision(id, RevisionReason::EditEnded);
    // Each wait may have cost the editor or its host, so both are tested again before the page is
    // shown.
    if (!alive || !host())
        co_return;
    QVariantMap params;
    params.insert(QStringLiteral("nodeId"), id);
    co_await host()->showPage(QString::fromLatin1(dialogkind::PageHistory), params);
}

void PageEditorScreen::openHistory()
{
    startFlow(openHistoryFlow(), "opening the history failed:");
}

QString PageEditorScreen::linkAt(int position) const
{
    if (!hyperlinksEnabled() || position < 0)
        return {};
    for (const hyperlinks::Span &span : hyperlinks::findSpans(m_fields.content)) {
        // The end of a span is exclusive: a link that starts at 4 and is 10 long covers positions
        // 4 to 13, and 14 is already outside.
        if (position >= span.start && position < span.start + span.length)
            return m_fields.content.mid(span.start, span.length);
    }
    return {};
}

// The result tells whether there is a link at the position, not whether it was opened: the
// question to the user is still running when this returns.
bool PageEditorScreen::openLinkAt(int position)
{
    const QString url = linkAt(position);
    if (url.isEmpty())
        return false;
    startFlow(confirmAndLaunch(url), "opening a link failed:");
    return true;
}

// --- Closing ---------------------------------------------------------------------------------

void PageEditorScreen::onClosed()
{
    m_saver.stop();
    m_pullScheduled = false;
    // Cut off before the last write, so that a change of the tree no longer starts reloads on a
    // closed page.
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    // There are three cases: unsaved text is written and then kept as a revision; a page saved
    // earlier and unchanged since gets only the revision; a page never written to starts no flow
    // at all.
    const bool write = dirty() && ready();
    // Editing ends here: the page's history keeps the text this editor leaves.
    if (write || m_wrote)
        startFlow(persistAndKeep(write), "saving on close failed:");
}

} // namespace twiglore

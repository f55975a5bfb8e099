#include "page_editor_screen.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "breadcrumbs.h"
#include "hyperlinks.h"
#include "model/async.h"
#include "model/errors.h"
#include "screen_text.h"
#include "settings/settings_provider.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"
#include "url_opener.h"
#include "model/logging.h"

namespace twiglore {

namespace {

const QString kDatePickerKind = QStringLiteral("editor/DueDateDialog");
const QString kLinksSheetKind = QStringLiteral("editor/LinksSheet");
const QString kOpenLinkKind = QStringLiteral("editor/OpenLinkDialog");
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
        day = value.toDateTime().toLocalTime().date();
        break;
    case QMetaType::QVariantMap:
        return pickedDay(value.toMap().value(QStringLiteral("date")));
    default:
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
    return !a || a->isAtSameMomentAs(*b);
}

} // namespace

PageEditorScreen::PageEditorScreen(QObject *parent) : ScreenState(parent)
{
    m_debounce.setSingleShot(true);
    m_savedFlashTimer.setSingleShot(true);
    connect(&m_debounce, &QTimer::timeout, this, [this] { startFlow(save(), "auto-save failed:"); });
    connect(&m_savedFlashTimer, &QTimer::timeout, this, [this] {
        if (isShown())
            setShowSaved(false);
    });
}

PageEditorScreen::~PageEditorScreen()
{
    // A page that is destroyed without being closed first still writes its last edits.
    close();
}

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
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
    m_settings = settings;
    if (m_settings)
        connect(m_settings, &SettingsProvider::changed, this, &PageEditorScreen::hyperlinksEnabledChanged);
    Q_EMIT settingsChanged();
    Q_EMIT hyperlinksEnabledChanged();
}

void PageEditorScreen::setSync(SyncManager *sync)
{
    if (m_syncObject == sync)
        return;
    m_syncObject = sync;
    m_syncHook = syncHookFor(sync);
    Q_EMIT syncChanged();
}

void PageEditorScreen::setNodeId(qint64 id)
{
    // One editor per node: once it is open, the node stays.
    if (m_nodeId == id || m_opened || m_opening)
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

void PageEditorScreen::setNode(NodePtr node)
{
    if (m_opened || m_opening)
        return;
    m_node = std::move(node);
    if (m_node && m_node->id)
        setNodeId(*m_node->id);
}

void PageEditorScreen::setOnOpenNode(std::function<void(NodePtr)> onOpenNode)
{
    m_onOpenNode = std::move(onOpenNode);
    setInPane(bool(m_onOpenNode));
}

// --- Read-outs -------------------------------------------------------------------------------

bool PageEditorScreen::isTask() const
{
    return m_node && m_node->isTask;
}

bool PageEditorScreen::isCode() const
{
    return m_node && m_node->isCode;
}

bool PageEditorScreen::hasDueDate() const
{
    return m_node && m_node->dueDate.has_value();
}

QString PageEditorScreen::_formatDueLabel(const DateTime &dueDate)
{
    return screentext::dueLabel(dueDate);
}

QString PageEditorScreen::dueChipLabel() const
{
    if (!hasDueDate())
        return QCoreApplication::translate("PageEditor", "Add due date");
    return QCoreApplication::translate("PageEditor", "Due %1").arg(_formatDueLabel(*m_node->dueDate));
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

void PageEditorScreen::setDirty(bool dirty)
{
    if (m_dirty == dirty)
        return;
    m_dirty = dirty;
    Q_EMIT saveStateChanged();
}

void PageEditorScreen::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT saveStateChanged();
}

void PageEditorScreen::setShowSaved(bool show)
{
    if (m_showSaved == show)
        return;
    m_showSaved = show;
    Q_EMIT saveStateChanged();
}

void PageEditorScreen::setContentTextInternal(const QString &text)
{
    m_contentText = text;
    Q_EMIT contentTextChanged();
    updateLinks();
}

void PageEditorScreen::updateLinks()
{
    QStringList links = hyperlinks::findUrls(m_contentText);
    if (links == m_links)
        return;
    m_links = std::move(links);
    Q_EMIT linksChanged();
}

// --- Opening ---------------------------------------------------------------------------------

QCoro::Task<> PageEditorScreen::open()
{
    if (m_opened || m_opening || !isShown() || !m_tree)
        co_return;
    m_opening = true;
    const auto alive = liveness();
    if (!m_node) {
        TreeProvider *tree = m_tree;
        NodePtr node = tree->nodeById(m_nodeId);
        if (!node)
            node = co_await tree->fetchFresh(m_nodeId);
        if (!alive)
            co_return;
        m_node = node;
    }
    m_opening = false;
    if (!m_node) {
        // Deleted meanwhile (here, or by sync while the page opened): a page that can never fill
        // in would only spin, so it closes and says why.
        showSnack({.text = QString::fromLatin1(kNodeMissingMessage)});
        Q_EMIT nodeMissing();
        co_return;
    }

    m_titleText = m_node->title;
    m_contentText = m_node->content.value_or(QString());
    m_opened = true;
    updateLinks();
    Q_EMIT titleTextChanged();
    Q_EMIT contentTextChanged();
    Q_EMIT nodeChanged();
    // Listen only now, so the initial texts do not count as edits.
    connect(m_tree, &TreeProvider::changed, this, &PageEditorScreen::_onProviderChanged);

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
    m_pullScheduled = false;
    m_syncHook.pull();
}

// --- Change tracking and auto-save -----------------------------------------------------------

void PageEditorScreen::onTitleChanged(const QString &text)
{
    if (m_suppressListener || !m_opened || !isShown() || text == m_titleText)
        return;
    m_titleText = text;
    Q_EMIT titleTextChanged();
    markEdited();
}

void PageEditorScreen::onContentChanged(const QString &text)
{
    if (m_suppressListener || !m_opened || !isShown() || text == m_contentText)
        return;
    setContentTextInternal(text);
    markEdited();
}

void PageEditorScreen::markEdited()
{
    setDirty(true);
    m_debounce.start(m_autoSaveDelay);
}

QCoro::Task<> PageEditorScreen::save()
{
    if (!m_dirty || m_saving || !m_node)
        co_return;
    const auto alive = liveness();
    setSaving(true);
    const QString title = m_titleText;
    const QString content = m_contentText;
    QString failure;
    try {
        co_await _persist();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!alive)
        co_return;
    if (!failure.isEmpty()) {
        // The text stays in the editor and stays unsaved: the next edit saves it again. The store's
        // own words say why ("Not enough disk space to save.", "The database file is read-only.").
        qCWarning(lcEditor) << "auto-save failed:" << failure;
        showSnack({.text = failure});
        setSaving(false);
        co_return;
    }
    if (m_titleText == title && m_contentText == content) {
        setDirty(false);
        _flashSaved();
    }
    setSaving(false);
}

QCoro::Task<> PageEditorScreen::_persist()
{
    // Everything is read before the first wait: the editor may be gone when the write lands.
    QPointer<TreeProvider> tree = m_tree;
    NodePtr node = m_node;
    TreeProvider::TextUpdate update;
    update.title = m_titleText;
    update.content = m_contentText;
    update.plainText = m_contentText;
    update.isCode = node ? node->isCode : false;
    std::function<QCoro::Task<>()> gate = m_writeGate;
    if (gate)
        co_await gate();
    if (!tree || !node)
        co_return;
    co_await tree->updateNodeText(node, update);
}

void PageEditorScreen::_flashSaved()
{
    if (!isShown())
        return;
    setShowSaved(true);
    m_savedFlashTimer.start(m_savedFlashDuration);
}

// --- Following the store ---------------------------------------------------------------------

void PageEditorScreen::_onProviderChanged()
{
    if (!isShown())
        return;
    startFlow(loadBreadcrumb(), "loading the path failed:");
    startFlow(reloadFromRepoIfClean(), "reloading the page failed:");
}

QCoro::Task<> PageEditorScreen::reloadFromRepoIfClean()
{
    if (m_dirty || m_saving || !m_node || !m_node->id || !m_tree)
        co_return;
    const auto alive = liveness();
    TreeProvider *tree = m_tree;
    const NodePtr fresh = co_await tree->fetchFresh(*m_node->id);
    if (!alive || !fresh)
        co_return;

    const QString freshContent = fresh->content.value_or(QString());
    const bool titleChanged = fresh->title != m_titleText;
    const bool contentChanged = freshContent != m_contentText;
    const bool flagsChanged = fresh->isCode != m_node->isCode || fresh->isTask != m_node->isTask
        || fresh->completed != m_node->completed || !sameInstant(fresh->dueDate, m_node->dueDate);
    if (!titleChanged && !contentChanged && !flagsChanged)
        co_return;

    m_suppressListener = true;
    if (titleChanged) {
        m_titleText = fresh->title;
        Q_EMIT titleTextChanged();
        Q_EMIT titleReplaced(m_titleText);
    }
    if (contentChanged) {
        setContentTextInternal(freshContent);
        Q_EMIT contentReplaced(m_contentText);
    }
    m_suppressListener = false;

    m_node->title = fresh->title;
    m_node->content = fresh->content;
    m_node->isCode = fresh->isCode;
    m_node->isTask = fresh->isTask;
    m_node->completed = fresh->completed;
    m_node->dueDate = fresh->dueDate;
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
    co_await save();
    if (!alive || !target->id)
        co_return;
    if (m_onOpenNode)
        m_onOpenNode(target);
    else if (m_inPane)
        Q_EMIT openNodeRequested(*target->id);
    else
        Q_EMIT replacePageRequested(*target->id);
}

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
    if (!m_node || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("task switch"));
    if (!step)
        co_return;
    const bool value = !m_node->isTask;
    m_node->isTask = value;
    if (!value)
        m_node->completed = false;
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.isTask = value;
    update.completed = value ? m_node->completed : false;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
}

QCoro::Task<> PageEditorScreen::toggleCodeModeFlow()
{
    if (!m_node || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("code switch"));
    if (!step)
        co_return;
    const bool value = !m_node->isCode;
    m_node->isCode = value;
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.isCode = value;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
}

QCoro::Task<> PageEditorScreen::pickDueDateFlow()
{
    if (!m_node || !m_tree || !host())
        co_return;
    const auto alive = liveness();
    const QDate initial = m_node->dueDate ? m_node->dueDate->localDate() : QDate::currentDate();
    QVariantMap params;
    params.insert(QStringLiteral("initialDate"), initial.toString(Qt::ISODate));
    params.insert(QStringLiteral("firstDate"), kFirstPickableDay.toString(Qt::ISODate));
    params.insert(QStringLiteral("lastDate"), kLastPickableDay.toString(Qt::ISODate));
    const auto answer = co_await host()->request(kDatePickerKind, params);
    if (!answer || !alive)
        co_return;
    const std::optional<QDate> day = pickedDay(*answer);
    if (!day)
        co_return;
    const DateTime dueDate = DateTime::localMidnight(*day).toUtc();
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("due date"));
    if (!step)
        co_return;
    m_node->dueDate = dueDate;
    Q_EMIT nodeChanged();
    co_await tree->setDueDate(m_node, dueDate);
    co_await tree->history()->commit(std::move(*step));
}

QCoro::Task<> PageEditorScreen::clearDueDateFlow()
{
    if (!m_node || !m_tree)
        co_return;
    TreeProvider *tree = m_tree;
    auto step = co_await beginHistoryStep(QStringLiteral("due date"));
    if (!step)
        co_return;
    m_node->dueDate.reset();
    Q_EMIT nodeChanged();
    TreeProvider::TextUpdate update;
    update.clearDueDate = true;
    co_await tree->updateNodeText(m_node, update);
    co_await tree->history()->commit(std::move(*step));
}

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
    const QStringList urls = hyperlinks::findUrls(m_contentText);
    if (urls.isEmpty() || !host())
        co_return;
    const auto alive = liveness();
    QVariantMap params;
    params.insert(QStringLiteral("urls"), urls);
    const auto answer = co_await host()->request(kLinksSheetKind, params);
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
    const auto answer = co_await host()->request(kOpenLinkKind, params);
    if (!answer || !answer->toBool() || !alive)
        co_return;
    // Only web addresses ever reach the desktop's handler; anything else is dropped silently,
    // exactly like an address that does not parse.
    const std::optional<QUrl> target = hyperlinks::openableUrl(url);
    if (!target)
        co_return;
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

// --- Closing ---------------------------------------------------------------------------------

void PageEditorScreen::onClosed()
{
    m_debounce.stop();
    m_savedFlashTimer.stop();
    m_pullScheduled = false;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    if (m_dirty && m_opened)
        startFlow(_persist(), "saving on close failed:");
}

} // namespace twiglore

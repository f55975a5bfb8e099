#include "settings_screen.h"

#include <QLoggingCategory>

#include "export_flow.h"
#include "model/async.h"
#include "model/errors.h"
#include "store/node_repository.h"
#include "tree/tree_history.h"

Q_LOGGING_CATEGORY(lcSettingsScreen, "twiglore.screens.settings")

namespace twiglore {

namespace {

const QLoggingCategory &category()
{
    return lcSettingsScreen();
}

QCoro::Task<SettingsScreen::AppVersion> buildVersion()
{
    co_return SettingsScreen::AppVersion{QStringLiteral(TWIGLORE_VERSION), QStringLiteral(TWIGLORE_BUILD_NUMBER)};
}

MovePickerRequest insertUnderRequest()
{
    MovePickerRequest request;
    request.title = QStringLiteral("Insert under");
    request.topLevelLabel = QStringLiteral("Top level");
    request.topLevelSubtitle = QStringLiteral("Add as new root nodes");
    return request;
}

} // namespace

SettingsScreen::SettingsScreen(QObject *parent)
    : ScreenState(parent), m_sharer(&DesktopExportSharer::instance()), m_versionSource(&buildVersion)
{
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::setTree(TreeProvider *tree)
{
    if (m_tree == tree)
        return;
    m_tree = tree;
    // The screen's own DataIO works on the same connection as the tree, through its own repository.
    if (tree && tree->repository())
        m_dataIO = std::make_shared<DataIO>(&tree->repository()->helper());
    else
        m_dataIO.reset();
    Q_EMIT treeChanged();
}

QString SettingsScreen::versionSubtitle() const
{
    return m_versionText.isEmpty() ? QString() : QStringLiteral("Version ") + m_versionText;
}

QString SettingsScreen::importModeName(ImportMode mode)
{
    switch (mode) {
    case ImportMode::merge:
        return QStringLiteral("merge");
    case ImportMode::insertUnder:
        return QStringLiteral("insertUnder");
    case ImportMode::replace:
        return QStringLiteral("replace");
    }
    return {};
}

std::optional<SettingsScreen::ImportMode> SettingsScreen::importModeFrom(const QVariant &value)
{
    const QString name = value.toString();
    for (ImportMode mode : {ImportMode::merge, ImportMode::insertUnder, ImportMode::replace}) {
        if (importModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

void SettingsScreen::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> SettingsScreen::_loadVersion()
{
    const auto alive = liveness();
    const AppVersion version = co_await m_versionSource();
    if (!alive)
        co_return;
    m_versionText = version.version + QLatin1Char('+') + version.buildNumber;
    Q_EMIT versionTextChanged();
}

QCoro::Task<> SettingsScreen::_export()
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    ExportSharer *sharer = m_sharer;
    setBusy(true);
    bool done = false;
    bool failed = false;
    QString failure;
    try {
        const QByteArray json = co_await io->exportJsonUtf8();
        if (!alive)
            co_return;
        done = co_await runExportFlow(host, sharer, wholeTreeExportFileName(), json, wholeTreeExportSubject(), alive);
    } catch (const std::exception &e) {
        failed = true;
        failure = errorText(e);
    }
    if (!alive)
        co_return;
    if (failed)
        showSnack({.text = QStringLiteral("Export failed: ") + failure});
    else if (done)
        showSnack({.text = QStringLiteral("Export complete.")});
    setBusy(false);
}

QCoro::Task<std::optional<SettingsScreen::ImportMode>> SettingsScreen::_confirmImportMode()
{
    DialogHost *host = this->host();
    if (!host)
        co_return std::nullopt;
    const auto answer = co_await host->request(QString::fromLatin1(dialogkind::ImportModeSheet), QVariantMap());
    if (!answer)
        co_return std::nullopt;
    co_return importModeFrom(*answer);
}

QCoro::Task<> SettingsScreen::_import()
{
    const auto alive = liveness();
    DialogHost *host = this->host();
    const std::shared_ptr<DataIO> io = m_dataIO;
    if (!host || !io)
        co_return;
    const QPointer<TreeProvider> tree = m_tree;
    setBusy(true);
    bool failed = false;
    QString details;
    try {
        const std::optional<QString> path = co_await pickImportFile(host);
        if (!alive)
            co_return;
        if (!path) {
            setBusy(false);
            co_return;
        }
        const QByteArray bytes = readImportFile(*path);

        const std::optional<ImportMode> mode = co_await _confirmImportMode();
        if (!alive)
            co_return;
        if (!mode) {
            setBusy(false);
            co_return;
        }
        std::optional<qint64> parentId;
        if (*mode == ImportMode::insertUnder) {
            const std::optional<MoveResult> picked = co_await host->pickParent(insertUnderRequest());
            if (!alive)
                co_return;
            if (!picked) {
                setBusy(false);
                co_return;
            }
            parentId = picked->parentId;
        }

        const int count = co_await io->importJsonUtf8(bytes, parentId, *mode == ImportMode::replace);
        // The tree is reloaded even when the screen closed meanwhile: after "Replace all" the tree
        // state would otherwise keep nodes whose rows are gone, and edits to them would be lost.
        bool historyCleared = false;
        if (tree) {
            co_await tree->reload();
            historyCleared = tree->history()->clear();
        }
        if (!alive)
            co_return;
        showSnack({.text = importedMessage(count) + (historyCleared ? QString::fromLatin1(kImportClearedHistory) : QString())});
    } catch (const std::exception &e) {
        failed = true;
        details = importErrorDetails(e);
    }
    if (!alive)
        co_return;
    if (failed)
        co_await host->showImportErrorDialog(details);
    if (alive)
        setBusy(false);
}

void SettingsScreen::run(QCoro::Task<> task, const char *what)
{
    detachTask(std::move(task), category, what);
}

void SettingsScreen::start()
{
    run(_loadVersion(), "Reading the version failed:");
}

void SettingsScreen::exportAll()
{
    if (m_busy)
        return;
    run(_export(), "Export failed:");
}

void SettingsScreen::importData()
{
    if (m_busy)
        return;
    run(_import(), "Import failed:");
}

} // namespace twiglore

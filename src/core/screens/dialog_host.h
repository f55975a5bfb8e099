#pragma once

// DialogHost: how a screen's flow asks the user something and waits for the answer.
//
// Every screen keeps its flows (what is asked, in which order, what is written, which message) in
// a C++ class under screens/. Whenever a flow needs the user it awaits one ask of a `DialogHost`:
//
//     const auto draft = co_await host->promptTitle({.heading = u"Rename node"_s, ...});
//     if (!draft || !isShown())
//         co_return;                        // cancelled, or the screen went away meanwhile
//
// The host has one virtual operation, `request(kind, params)`. `kind` names the QML file that
// shows the dialog or page, as its path below src/qml/ without ".qml" (see `dialogkind`), and
// `params` is what that file reads. The answer is a QVariant, or nothing when the user cancelled
// (Escape, click outside, back arrow, or the dialog closed for any other reason). The typed asks
// below are thin wrappers that build the params and turn the answer into a struct; flows use
// those, never `request` directly, so the shapes live in one place.
//
// Implementations:
//  - `QmlDialogHost` (qml_dialog_host.h): one per window. It emits `requested(id, kind, params)`;
//    src/qml/dialogs/DialogPresenter.qml creates the component, opens it (a Popup) or pushes it
//    (a page), and calls `respond(id, result)` or `cancel(id)`; the awaiting flow then resumes.
//  - `ScriptedDialogHost` (tests/support/scripted_dialog_host.h): answers from a queue the test
//    filled in advance and records every ask, so flows are tested without a window.
//
// Adding a dialog for another screen: write src/qml/<folder>/<Name>.qml whose root is a
// `HostedDialog` (components/HostedDialog.qml: reads `params`, calls `finish(result)`), or a
// page that does the same through `HostedPage` semantics (root property `params`, signals
// `finished(var result)` and `dismissed()`); add its kind constant and, if it is used from C++
// more than once, a typed ask here. Nothing else needs registering.
//
// Transient messages do not go through the host: see SnackbarUtils::showSnackOnce
// (snackbar_messenger.h).

#include <optional>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "model/timestamps.h"
#include "tree/snapshots.h"

namespace twiglore {

/// The QML file (path below src/qml/, no extension) that presents each kind of ask.
namespace dialogkind {
inline constexpr auto Destination = "dialogs/DestinationSheet";
inline constexpr auto TitlePrompt = "dialogs/TitlePromptDialog";
inline constexpr auto Checklist = "dialogs/ChecklistDialog";
inline constexpr auto QuickCapture = "dialogs/QuickCaptureDialog";
inline constexpr auto Confirm = "dialogs/ConfirmDialog";
inline constexpr auto SortMode = "dialogs/SortModeSheet";
inline constexpr auto ImportError = "dialogs/ImportErrorDialog";
inline constexpr auto Welcome = "dialogs/WelcomeDialog";
/// The list of keys; params { shortcuts: [{ keys, text }] }.
inline constexpr auto KeyboardShortcuts = "dialogs/KeyboardShortcutsPage";
inline constexpr auto NodeMenu = "outline/NodeMenuSheet";
inline constexpr auto MovePicker = "picker/MovePickerScreen";
inline constexpr auto Search = "search/SearchScreen";
/// "Go to…": a node picked by name; params { recent: [ids, newest first] }, answers
/// { showInOutline: id } or { open: id }.
inline constexpr auto GoTo = "search/GoToDialog";
inline constexpr auto Tasks = "tasks/TasksScreen";
inline constexpr auto Settings = "settings/SettingsScreen";
/// The trash: deleted subtrees, restored or removed for good.
inline constexpr auto Trash = "trash/TrashScreen";
/// The page editor as a full-screen page; params { nodeId, title }.
inline constexpr auto PageEditor = "editor/PageEditorScreen";
/// A page's kept versions; params { nodeId }.
inline constexpr auto PageHistory = "editor/PageHistoryPage";
/// The page editor's date picker; params { initialDate, firstDate, lastDate } as "YYYY-MM-DD".
inline constexpr auto DueDate = "editor/DueDateDialog";
/// The links of a page to pick one from; params { urls }.
inline constexpr auto LinksSheet = "editor/LinksSheet";
/// "Open this address?"; params { url }.
inline constexpr auto OpenLink = "editor/OpenLinkDialog";
} // namespace dialogkind

/// What the destination sheet's three rows stand for.
enum class DestinationChoice {
    TopLevel,
    Inbox,
    Choose
};

/// Whether the title prompt offers a due date.
enum class NodeMode {
    Note,
    Task
};

struct TitlePromptRequest
{
    QString heading;
    QString initialText;
    NodeMode mode = NodeMode::Note;
    bool showSaveAndEdit = true;
};

/// The title prompt's answer. `title` is trimmed and never empty.
struct TitleDraft
{
    QString title;
    /// Local midnight of the chosen day as a UTC instant; only ever set in task mode.
    std::optional<DateTime> dueDate;
    bool openEditor = false;
};

/// The checklist dialog's answer: the trimmed name and the raw lines of the items field.
struct ChecklistDraft
{
    QString title;
    QStringList items;
};

/// The quick-capture dialog's answer: trimmed, never empty text.
struct QuickCaptureResult
{
    QString text;
    bool isTask = false;
};

struct ConfirmRequest
{
    QString title;
    QString text;
    QString confirmLabel;
    QString cancelLabel = QCoreApplication::translate("DialogHost", "Cancel");
    /// The action cannot be taken back: its button is drawn in the error colour and Enter does
    /// not press it.
    bool destructive = false;
};

/// How the move picker page is configured. Absent texts are derived by the picker.
struct MovePickerRequest
{
    /// The node being moved (its subtree and current parent cannot be picked), if any.
    std::optional<qint64> movingNodeId;
    QString movingTitle;
    std::optional<qint64> movingParentId;
    std::optional<QString> title;
    QString topLevelLabel = QCoreApplication::translate("DialogHost", "Top level");
    std::optional<QString> topLevelSubtitle;
};

/// The move picker's answer: the chosen parent, or none for the top level.
struct MoveResult
{
    std::optional<qint64> parentId;
    QString parentTitle;
};

/// Entries of the per-node menu sheet.
enum class NodeMenuEntry {
    AddNote,
    AddTask,
    Rename,
    Move,
    SortChildren,
    ExportSubtree,
    ImportSubtree,
    Delete,
    ZoomIn
};

class DialogHost
{
public:
    virtual ~DialogHost() = default;

    /// Shows the dialog or page `kind` with `params`; its result, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QVariant>> request(QString kind, QVariantMap params) = 0;

    // Typed asks ------------------------------------------------------------------------------

    /// The "where?" sheet with Top level / Inbox / Choose….
    /// `zoomTitle`: the outline is zoomed into that node, and "Top level" then means inside it.
    QCoro::Task<std::optional<DestinationChoice>> askDestination(QString heading, QString zoomTitle = QString());
    QCoro::Task<std::optional<TitleDraft>> promptTitle(TitlePromptRequest request);
    QCoro::Task<std::optional<ChecklistDraft>> askChecklist();
    QCoro::Task<std::optional<QuickCaptureResult>> askQuickCapture();
    /// A yes/no dialog; dismissing it counts as no.
    QCoro::Task<bool> confirm(ConfirmRequest request);
    /// The "Sort by" sheet.
    QCoro::Task<std::optional<SortMode>> pickSortMode();
    /// The move picker page; nothing when the user backed out.
    QCoro::Task<std::optional<MoveResult>> pickParent(MovePickerRequest request);
    /// The per-node menu sheet; `canSortChildren` greys out "Sort children…".
    QCoro::Task<std::optional<NodeMenuEntry>> showNodeMenu(QString nodeTitle, bool canSortChildren);
    /// "Import failed" with the details line; completes when closed.
    QCoro::Task<> showImportErrorDialog(QString details);
    /// The help dialog; completes when closed.
    QCoro::Task<> showWelcome();
    /// Pushes a page and waits until it is popped; its result (the tasks page closes with a node
    /// id), or nothing.
    QCoro::Task<std::optional<QVariant>> showPage(QString kind, QVariantMap params = {});

    // Result decoding, shared with the tests' script helpers -------------------------------

    static std::optional<DestinationChoice> destinationFrom(const QVariant &value);
    static std::optional<TitleDraft> titleDraftFrom(const QVariant &value, NodeMode mode);
    static std::optional<ChecklistDraft> checklistFrom(const QVariant &value);
    static std::optional<QuickCaptureResult> quickCaptureFrom(const QVariant &value);
    static std::optional<SortMode> sortModeFrom(const QVariant &value);
    static std::optional<MoveResult> moveResultFrom(const QVariant &value);
    static std::optional<NodeMenuEntry> nodeMenuEntryFrom(const QVariant &value);

    static QString sortModeName(SortMode mode);
    static QString nodeMenuEntryName(NodeMenuEntry entry);
};

/// The details line of the import error dialog for any failure.
QString importErrorDetails(const std::exception &error);

} // namespace twiglore

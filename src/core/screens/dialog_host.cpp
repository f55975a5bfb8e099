/*
 * Turns the one generic operation, request(kind, params), into typed asks. Each ask packs its
 * arguments into a QVariantMap, starts the request and hands the pending answer to a small
 * coroutine: decoded for structs and enums, yes for a confirmation, ignored where only the closing
 * matters. The static decoders below translate the answer and return nullopt for one they cannot
 * use, so a flow sees that just like a cancelled dialog. The keys and names used here must match
 * what the QML files read and send.
 */
#include "dialog_host.h"

#include <functional>

#include <QCoreApplication>

#include "model/errors.h"

namespace twiglore {

namespace {

QVariantMap mapOf(const QVariant &value)
{
    return value.toMap();
}

// Gives nullopt for a missing, null or non-numeric value: "12" becomes 12, "abc" becomes nothing.
std::optional<qint64> optionalId(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // toLongLong returns 0 on failure, so only this flag tells a failed conversion from a real id
    // of 0.
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

} // namespace

// Typed asks -----------------------------------------------------------------------------------
// Built as plain functions that hand a ready params map to one generic decoding coroutine (GCC 12
// rule, CONTRIBUTING.md).

namespace {

// Waits for the answer and runs `decode` only if there is one. Both parameters are taken by value
// so that they live in the coroutine's frame: the asks that call this are plain functions, whose
// locals are gone by the time the user answers.
template <typename T>
QCoro::Task<std::optional<T>> decoded(QCoro::Task<std::optional<QVariant>> answer,
                                      std::function<std::optional<T>(const QVariant &)> decode)
{
    const std::optional<QVariant> value = co_await std::move(answer);
    if (!value)
        co_return std::nullopt;
    co_return decode(*value);
}

QCoro::Task<> ignored(QCoro::Task<std::optional<QVariant>> answer)
{
    co_await std::move(answer);
}

// False for a cancelled dialog as well as for an answer that does not convert to true, so a caller
// goes ahead only on an explicit yes.
QCoro::Task<bool> yes(QCoro::Task<std::optional<QVariant>> answer)
{
    const std::optional<QVariant> value = co_await std::move(answer);
    co_return value && value->toBool();
}

} // namespace

QCoro::Task<std::optional<DestinationChoice>> DialogHost::askDestination(QString heading, QString zoomTitle)
{
    QVariantMap params{{QStringLiteral("heading"), heading}};
    // Tests for null, not for empty: pickDestination passes a null string when the outline is not
    // zoomed, and the key is then left out. A zoomed node with an empty but non-null title still
    // sends it.
    if (!zoomTitle.isNull())
        params.insert(QStringLiteral("zoomTitle"), zoomTitle);
    return decoded<DestinationChoice>(request(QString::fromLatin1(dialogkind::Destination), params),
                                      &DialogHost::destinationFrom);
}

QCoro::Task<std::optional<TitleDraft>> DialogHost::promptTitle(TitlePromptRequest req)
{
    // Copied out because the lambda runs when the answer arrives, after `req` has been destroyed.
    const NodeMode mode = req.mode;
    return decoded<TitleDraft>(request(QString::fromLatin1(dialogkind::TitlePrompt),
                                       {{QStringLiteral("heading"), req.heading},
                                        {QStringLiteral("initialText"), req.initialText},
                                        {QStringLiteral("taskMode"), req.mode == NodeMode::Task},
                                        {QStringLiteral("showSaveAndEdit"), req.showSaveAndEdit}}),
                               [mode](const QVariant &value) { return titleDraftFrom(value, mode); });
}

QCoro::Task<std::optional<ChecklistDraft>> DialogHost::askChecklist()
{
    return decoded<ChecklistDraft>(request(QString::fromLatin1(dialogkind::Checklist), {}), &DialogHost::checklistFrom);
}

QCoro::Task<std::optional<QuickCaptureResult>> DialogHost::askQuickCapture()
{
    return decoded<QuickCaptureResult>(request(QString::fromLatin1(dialogkind::QuickCapture), {}),
                                       &DialogHost::quickCaptureFrom);
}

QCoro::Task<bool> DialogHost::confirm(ConfirmRequest req)
{
    return yes(request(QString::fromLatin1(dialogkind::Confirm),
                       {{QStringLiteral("title"), req.title},
                        {QStringLiteral("text"), req.text},
                        {QStringLiteral("confirmLabel"), req.confirmLabel},
                        {QStringLiteral("cancelLabel"), req.cancelLabel},
                        {QStringLiteral("destructive"), req.destructive}}));
}

QCoro::Task<std::optional<SortMode>> DialogHost::pickSortMode()
{
    return decoded<SortMode>(request(QString::fromLatin1(dialogkind::SortMode), {}), &DialogHost::sortModeFrom);
}

QCoro::Task<std::optional<MoveResult>> DialogHost::pickParent(MovePickerRequest req)
{
    QVariantMap params{{QStringLiteral("topLevelLabel"), req.topLevelLabel}};
    // The title and parent of the moving node mean something only together with its id. When a
    // place for a new node is picked, as in pickDestination, none of the three is sent; for a
    // moving node without a parent, movingParentId alone is missing.
    if (req.movingNodeId) {
        params.insert(QStringLiteral("movingNodeId"), *req.movingNodeId);
        params.insert(QStringLiteral("movingTitle"), req.movingTitle);
        if (req.movingParentId)
            params.insert(QStringLiteral("movingParentId"), *req.movingParentId);
    }
    // Unset texts are left out of the map rather than sent empty, so the page can tell that it has
    // to supply its own.
    if (req.title)
        params.insert(QStringLiteral("title"), *req.title);
    if (req.topLevelSubtitle)
        params.insert(QStringLiteral("topLevelSubtitle"), *req.topLevelSubtitle);
    return decoded<MoveResult>(request(QString::fromLatin1(dialogkind::MovePicker), params), &DialogHost::moveResultFrom);
}

QCoro::Task<std::optional<NodeMenuEntry>> DialogHost::showNodeMenu(QString nodeTitle, bool canSortChildren)
{
    return decoded<NodeMenuEntry>(request(QString::fromLatin1(dialogkind::NodeMenu),
                                          {{QStringLiteral("title"), nodeTitle},
                                           {QStringLiteral("canSortChildren"), canSortChildren}}),
                                  &DialogHost::nodeMenuEntryFrom);
}

QCoro::Task<> DialogHost::showImportErrorDialog(QString details)
{
    return ignored(request(QString::fromLatin1(dialogkind::ImportError), {{QStringLiteral("details"), details}}));
}

QCoro::Task<> DialogHost::showWelcome()
{
    return ignored(request(QString::fromLatin1(dialogkind::Welcome), {}));
}

QCoro::Task<std::optional<QVariant>> DialogHost::showPage(QString kind, QVariantMap params)
{
    return request(std::move(kind), std::move(params));
}

// Decoding ---------------------------------------------------------------------------------

std::optional<DestinationChoice> DialogHost::destinationFrom(const QVariant &value)
{
    const QString name = value.toString();
    if (name == QLatin1String("topLevel"))
        return DestinationChoice::TopLevel;
    if (name == QLatin1String("inbox"))
        return DestinationChoice::Inbox;
    if (name == QLatin1String("choose"))
        return DestinationChoice::Choose;
    // An unknown name ends up like a dismissed sheet.
    return std::nullopt;
}

std::optional<TitleDraft> DialogHost::titleDraftFrom(const QVariant &value, NodeMode mode)
{
    const QVariantMap map = mapOf(value);
    TitleDraft draft;
    // Trimmed before the test, so a title of nothing but spaces counts as a cancelled prompt. This
    // is what keeps TitleDraft's title non-empty.
    draft.title = map.value(QStringLiteral("title")).toString().trimmed();
    if (draft.title.isEmpty())
        return std::nullopt;
    draft.openEditor = map.value(QStringLiteral("openEditor")).toBool();
    // The dialog answers with the chosen calendar day; the instant is that day's local midnight.
    const QDate day = QDate::fromString(map.value(QStringLiteral("dueDate")).toString(), Qt::ISODate);
    // A missing or malformed date gives an invalid QDate and leaves dueDate unset, as does note
    // mode even if a date was sent. In a zone two hours ahead of UTC, the stored instant is 22:00
    // UTC on the day before the chosen one.
    if (mode == NodeMode::Task && day.isValid())
        draft.dueDate = DateTime::localMidnight(day).toUtc();
    return draft;
}

std::optional<ChecklistDraft> DialogHost::checklistFrom(const QVariant &value)
{
    const QVariantMap map = mapOf(value);
    ChecklistDraft draft;
    draft.title = map.value(QStringLiteral("title")).toString().trimmed();
    if (draft.title.isEmpty())
        return std::nullopt;
    // Empty and untrimmed lines are kept: "a", an empty line and "b" give three items, and an
    // empty field gives one empty item. newChecklist trims and skips them when it adds the tasks.
    draft.items = map.value(QStringLiteral("items")).toString().split(QLatin1Char('\n'));
    return draft;
}

std::optional<QuickCaptureResult> DialogHost::quickCaptureFrom(const QVariant &value)
{
    const QVariantMap map = mapOf(value);
    QuickCaptureResult result;
    result.text = map.value(QStringLiteral("text")).toString().trimmed();
    if (result.text.isEmpty())
        return std::nullopt;
    result.isTask = map.value(QStringLiteral("isTask")).toBool();
    return result;
}

std::optional<SortMode> DialogHost::sortModeFrom(const QVariant &value)
{
    const QString name = value.toString();
    // Looks the name up by running each mode through sortModeName, so the spelling is kept in one
    // place. A new mode has to be added to this list as well as to that switch, or its answer
    // reads as cancelled.
    for (SortMode mode : {SortMode::titleAsc, SortMode::oldestFirst, SortMode::newestFirst}) {
        if (sortModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

std::optional<MoveResult> DialogHost::moveResultFrom(const QVariant &value)
{
    // A map without a parentId means the top level. Without this test an answer of another type
    // would turn into an empty map and be taken for that choice.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = mapOf(value);
    MoveResult result;
    // Missing, null and non-numeric ids all come out as none, which is the top level.
    result.parentId = optionalId(map.value(QStringLiteral("parentId")));
    result.parentTitle = map.value(QStringLiteral("parentTitle")).toString();
    return result;
}

std::optional<NodeMenuEntry> DialogHost::nodeMenuEntryFrom(const QVariant &value)
{
    const QString name = value.toString();
    // Works like sortModeFrom: an entry absent from this list can never be returned, even if
    // nodeMenuEntryName knows it.
    for (NodeMenuEntry entry : {NodeMenuEntry::AddNote, NodeMenuEntry::AddTask, NodeMenuEntry::Rename,
                                NodeMenuEntry::Move, NodeMenuEntry::SortChildren, NodeMenuEntry::ExportSubtree,
                                NodeMenuEntry::ImportSubtree, NodeMenuEntry::Delete, NodeMenuEntry::ZoomIn}) {
        if (nodeMenuEntryName(entry) == name)
            return entry;
    }
    return std::nullopt;
}

QString DialogHost::sortModeName(SortMode mode)
{
    switch (mode) {
    case SortMode::titleAsc:
        return QStringLiteral("titleAsc");
    case SortMode::oldestFirst:
        return QStringLiteral("oldestFirst");
    case SortMode::newestFirst:
        return QStringLiteral("newestFirst");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new mode is not handled.
    return {};
}

QString DialogHost::nodeMenuEntryName(NodeMenuEntry entry)
{
    switch (entry) {
    case NodeMenuEntry::AddNote:
        return QStringLiteral("addNote");
    case NodeMenuEntry::AddTask:
        return QStringLiteral("addTask");
    case NodeMenuEntry::Rename:
        return QStringLiteral("rename");
    case NodeMenuEntry::Move:
        return QStringLiteral("move");
    case NodeMenuEntry::SortChildren:
        return QStringLiteral("sortChildren");
    case NodeMenuEntry::ExportSubtree:
        return QStringLiteral("exportSubtree");
    case NodeMenuEntry::ImportSubtree:
        return QStringLiteral("importSubtree");
    case NodeMenuEntry::Delete:
        return QStringLiteral("delete");
    case NodeMenuEntry::ZoomIn:
        return QStringLiteral("zoomIn");
    }
    return {};
}

// A FormatError shows its own message, or a general sentence if that is empty; any other exception
// goes through errorText.
QString importErrorDetails(const std::exception &error)
{
    // Casting the pointer gives null for other exception types, where casting the reference would
    // throw std::bad_cast.
    if (const auto *format = dynamic_cast<const FormatError *>(&error)) {
        const QString message = format->message();
        return message.isEmpty() ? QCoreApplication::translate("DialogHost", "The file could not be parsed.") : message;
    }
    return errorText(error);
}

} // namespace twiglore

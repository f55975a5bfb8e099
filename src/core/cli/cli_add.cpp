/*
 * Defines the two commands that create a task or note and tick a task off. Both follow one order:
 * check the arguments, claim the data folder, look up the nodes named, and only then write. A
 * complaint about input therefore returns code 2 before anything has been stored. Output goes to
 * the context's streams, and the result is printed only after the write has been awaited.
 */
#include "cli.h"

#include "cli_options.h"
#include "store/database_helper.h"
#include "store/node_repository.h"
#include "tree/recurrence.h"
#include "tree/tree_provider.h"

namespace twiglore::cli {

namespace {

// "2027-03-05" exactly: a calendar day, nothing else.
std::optional<QDate> parseDay(const QString &text)
{
    // The length check turns away short forms such as "2027-3-5", which has 8 characters.
    // "2027-02-30" passes it but is not a valid date and fails below.
    if (text.size() != 10)
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace

Command addCommand()
{
    return {QStringLiteral("add"), QStringLiteral("Add a task (or a note) and print its id"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] add TITLE [--under ID] [--due YYYY-MM-DD]\n"
                           "                        [--repeat RULE] [--note TEXT] [--note-only]\n\n"
                           "Adds a task titled TITLE after the existing top-level nodes, or after the\n"
                           "children of node ID with --under, and prints its id.\n\n"
                           "Options:\n"
                           "  --under ID        add below node ID\n"
                           "  --due DAY         due on the local day DAY (YYYY-MM-DD)\n"
                           "  --repeat RULE     repeat by the RFC 5545 rule RULE, for example FREQ=DAILY,\n"
                           "                    FREQ=DAILY;INTERVAL=3, FREQ=WEEKLY;BYDAY=MO,WE,\n"
                           "                    FREQ=MONTHLY;BYMONTHDAY=31 or FREQ=YEARLY\n"
                           "  --note TEXT       the page's text\n"
                           "  --note-only       add a note instead of a task (no --due or --repeat)\n\n"
                           "A bad day, rule or id is reported with exit code 2 and adds nothing.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                // An empty optional means the option was not given, which differs from an empty
                // text: --note "" still sets the note. The handlers below write into these locals
                // by reference, so they have to outlive the read() call.
                std::optional<QString> title;
                std::optional<qint64> under;
                std::optional<QDate> due;
                std::optional<QString> repeat;
                std::optional<QString> note;
                bool noteOnly = false;
                OptionReader options;
                options.nodeId(QStringLiteral("--under"), &under);
                options.value(QStringLiteral("--due"), QStringLiteral("--due needs a day (YYYY-MM-DD)"), [&due](const QString &text) -> std::optional<QString> {
                    // An unreadable day leaves `due` empty, and the returned text is the
                    // complaint; returning nothing accepts the value.
                    due = parseDay(text);
                    if (!due)
                        return QStringLiteral("Not a day (YYYY-MM-DD): ") + text;
                    return std::nullopt;
                });
                options.value(QStringLiteral("--repeat"), QStringLiteral("--repeat needs a rule, for example FREQ=WEEKLY;BYDAY=MO"), [&repeat](const QString &text) -> std::optional<QString> {
                    QString why;
                    const auto rule = recurrence::parse(text, &why);
                    if (!rule)
                        return QStringLiteral("Not a repeat rule: %1: %2").arg(text, why);
                    // Keeps the parsed rule written back as text, not the user's own spelling, so
                    // what is stored comes from a rule that parsed.
                    repeat = recurrence::toText(*rule);
                    return std::nullopt;
                });
                options.value(QStringLiteral("--note"), QStringLiteral("--note needs the page's text"), [&note](const QString &text) -> std::optional<QString> {
                    note = text;
                    return std::nullopt;
                });
                options.flag(QStringLiteral("--note-only"), &noteOnly);
                options.plain([&title](const QString &text) -> std::optional<QString> {
                    // Unquoted titles end up here: in "add Buy milk" the word Buy becomes the
                    // title and milk is refused.
                    if (title)
                        return QStringLiteral("add takes one TITLE (quote a title with blanks)");
                    title = text;
                    return std::nullopt;
                });
                if (!options.read(ctx.args, ctx.err))
                    co_return 2;
                if (!title || title->trimmed().isEmpty()) {
                    ctx.err << "add needs a TITLE (see 'twiglore-cli add --help')" << Qt::endl;
                    co_return 2;
                }
                // Can only be checked after all options are read, since --note-only may stand
                // before or after --due and --repeat.
                if (noteOnly && (due || repeat)) {
                    ctx.err << "A note has no due day or repeat rule: leave out --note-only, or --due and --repeat"
                            << Qt::endl;
                    co_return 2;
                }

                // Claimed only now, so a mistyped command never takes the folder, yet before the
                // parent is looked up, so that no other writer holding to the lock can remove it
                // between the check and the insert.
                claimDataFolder();
                NodeRepository repository(&DatabaseHelper::instance());
                if (under && !(co_await repository.getNode(*under))) {
                    ctx.err << "No node with id " << *under << "." << Qt::endl;
                    co_return 2;
                }
                auto node = TreeNode::create(title->trimmed());
                node->parentId = under;
                node->isTask = !noteOnly;
                node->content = note;
                // A due day is stored as the UTC moment of local midnight: at UTC+2, 2027-03-05
                // becomes 2027-03-04 22:00 UTC. Reading it back as a day needs the local date
                // again.
                if (due)
                    node->dueDate = DateTime::localMidnight(*due).toUtc();
                node->repeatRule = repeat;
                // The note goes in twice, as the node's content and as the text argument, which is
                // empty when there is no note.
                const qint64 id = co_await repository.insertNode(node, note.value_or(QString()));
                // Awaited before the id is printed, because the process ends soon after this
                // command and leaves no later moment for the work.
                co_await DatabaseHelper::instance().catchUpSearchIndex({});
                // The id stands alone on standard output, so a script can pass it straight to
                // --under or done.
                ctx.out << id << '\n';
                co_return 0;
            }};
}

Command doneCommand()
{
    return {QStringLiteral("done"), QStringLiteral("Tick a task off (a repeating task moves to its next day)"),
            QStringLiteral("Usage: twiglore-cli [--data-dir DIR] done ID\n\n"
                           "Ticks off the task with id ID, as its check box in the app does. A repeating\n"
                           "task stays open and moves to the next day of its schedule after both its due\n"
                           "day and today; its page notes the completion. Prints what happened. An id\n"
                           "that is not an open task's is reported with exit code 2 and changes nothing.\n"),
            [](Context &ctx) -> QCoro::Task<int> {
                if (ctx.args.size() != 1) {
                    ctx.err << "done takes one task ID" << Qt::endl;
                    co_return 2;
                }
                const std::optional<qint64> id = parseNodeId(ctx.args.first());
                if (!id) {
                    ctx.err << "Not a node id: " << ctx.args.first() << Qt::endl;
                    co_return 2;
                }
                claimDataFolder();
                NodeRepository repository(&DatabaseHelper::instance());
                NodePtr node = co_await repository.getNode(*id);
                if (!node) {
                    ctx.err << "No node with id " << *id << "." << Qt::endl;
                    co_return 2;
                }
                // Notes and finished tasks are refused before the tick, which expects an open
                // task.
                if (!node->isTask) {
                    ctx.err << "Node " << *id << " is a note, not a task." << Qt::endl;
                    co_return 2;
                }
                if (node->completed) {
                    ctx.err << "Task " << *id << " is already done." << Qt::endl;
                    co_return 2;
                }
                // Changes only the loaded node; the update below stores it. True means a repeating
                // task stayed open with a new due day: a daily task due on 1 March and ticked on 5
                // March moves to 6 March.
                const bool movedOn = TreeProvider::tickDraft(*node, QDate::currentDate());
                // The page text is handed over only when the task moved on, since that is when a
                // completion is noted on the page. For a plain tick it stays empty.
                std::optional<QString> plainText;
                if (movedOn)
                    plainText = node->content.value_or(QString());
                co_await repository.updateNodeFields(node, std::move(plainText));
                // The due date is read without a check because this branch runs only for a task
                // that has just been given its next day.
                if (movedOn)
                    ctx.out << "Next due " << node->dueDate->localDate().toString(Qt::ISODate) << ": "
                            << oneLine(node->title) << '\n';
                else
                    ctx.out << "Done: " << oneLine(node->title) << '\n';
                co_return 0;
            }};
}

} // namespace twiglore::cli

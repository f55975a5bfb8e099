// The outline's keyboard: each key of the table, what it does to the tree in the file and to the
// current row, over a real database file with scripted dialog answers.

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include "scripted_dialog_host.h"
#include "screens/main_screen.h"
#include "screens/outline_clipboard.h"
#include "screens/outline_key_controller.h"
#include "screens/snackbar_messenger.h"
#include "test_support.h"
#include "transfer/opml_reader.h"
#include "transfer/outline_text.h"
#include "tree/outline_model.h"
#include "tree/tree_history.h"
#include "tree/tree_provider.h"

using namespace twiglore;
using namespace twiglore::test;

namespace {

using Keys = OutlineKeyController;

// Bundles a temporary database with the provider, screen, model and key controller that work on
// it. The member order matters: objects are built top to bottom and destroyed bottom to top, so
// the tree exists before the model that takes its address, and the host and messenger outlive the
// screen that is given pointers to them. Keep a new member below whatever it points at.
struct Fixture
{
    TempStore store;
    TreeProvider tree{store.repo.get()};
    ScriptedDialogHost host;
    SnackbarMessenger messenger;
    MainScreen screen;
    OutlineModel model{&tree};
    // Every announcement of the model, the new row being typed included, is checked as it comes.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
    OutlineKeyController keys;

    // Wires the parts together but loads nothing, so a test can look at the state before the first
    // load. A test then calls seed(), or initializes the tree itself when it wants an empty
    // outline or rows of its own.
    Fixture()
    {
        screen.setTree(&tree);
        screen.setDialogHost(&host);
        screen.setMessenger(&messenger);
        keys.setScreen(&screen);
        keys.setModel(&model);
        // The paging cases are worked out from this 3. The seeded rows are numbered R1 0, A 1, A1
        // 2, A2 3, B 4, C 5, R2 6, R3 7, so Page Down from R1 lands on A2. Another value would
        // change the expected rows.
        keys.setPageRows(3);
    }

    /// R1 { A { A1, A2 }, B, C[task] }, R2 { X }, R3 — R1 and A expanded, R2 collapsed.
    void seed()
    {
        // The nodes go straight into the store, ahead of the provider's first load. Their titles
        // are all different, which lets idOf(), select() and the expected strings name a node by
        // title alone.
        const qint64 r1 = store.add(QStringLiteral("R1"));
        const qint64 a = store.add(QStringLiteral("A"), r1);
        store.add(QStringLiteral("A1"), a);
        store.add(QStringLiteral("A2"), a);
        store.add(QStringLiteral("B"), r1);
        const qint64 c = store.add(QStringLiteral("C"), r1);
        // The task flag is set with plain SQL because the add calls here pass just a title and a
        // parent. It has to happen before the load below, or the provider would start out with C
        // as a note.
        store.db().query(QStringLiteral("UPDATE nodes SET is_task = 1 WHERE id = ?"), {c});
        const qint64 r2 = store.add(QStringLiteral("R2"));
        store.add(QStringLiteral("X"), r2);
        store.add(QStringLiteral("R3"));
        // Expansion is written through the repository before the tree loads, so that the load
        // itself opens R1 and A. R2 is left out on purpose: X then exists in the file without
        // being a row, which the collapsed-branch cases rely on.
        for (qint64 id : {r1, a})
            await(store.repo->setExpanded(id, true));
        await(tree.initialize());
    }

    // Looks a title up in the file, not in the loaded tree, so it also finds nodes inside
    // collapsed branches. A node marked deleted counts as absent and gives nullopt. Callers that
    // dereference the result must name a live node, and the title should be unique, since the
    // query sets no order among duplicates.
    std::optional<qint64> idOf(const QString &title)
    {
        const QVariant id = store.db().scalar(QStringLiteral("SELECT id FROM nodes WHERE title = ? AND sync_deleted = 0"), {title});
        return id.isValid() && !id.isNull() ? std::optional(id.toLongLong()) : std::nullopt;
    }

    /// The live tree as the file holds it: "R1(A(A1 A2) B C*) R2(X) R3"; * marks a done task.
    QString stored(std::optional<qint64> parent = std::nullopt)
    {
        // Two queries are needed because in SQL "parent_id = NULL" matches no row; the roots must
        // be asked for with IS NULL. The id settles the order of siblings that share a sort_order,
        // which keeps the string the same from run to run.
        const auto rows = parent
            ? store.db().query(QStringLiteral("SELECT id, title, completed FROM nodes WHERE parent_id = ? AND sync_deleted = 0 ORDER BY sort_order, id"), {*parent})
            : store.db().query(QStringLiteral("SELECT id, title, completed FROM nodes WHERE parent_id IS NULL AND sync_deleted = 0 ORDER BY sort_order, id"));
        QStringList parts;
        for (const Row &row : rows) {
            QString part = row.value(QStringLiteral("title")).toString();
            if (row.value(QStringLiteral("completed")).toInt())
                part += QLatin1Char('*');
            // Recurses with the row's id as the new parent. For R2 the inner call finds X, whose
            // own call returns an empty string, so X stays bare and the outer call builds "R2(X)".
            // Leaves get no parentheses for that reason.
            const QString children = stored(row.value(QStringLiteral("id")).toLongLong());
            if (!children.isEmpty())
                part += QLatin1Char('(') + children + QLatin1Char(')');
            parts << part;
        }
        return parts.join(QLatin1Char(' '));
    }

    /// The visible rows, one dot per level: "R1 .A ..A1"; "_" is a new row not yet saved.
    QString rows() const
    {
        // Reads the rows through the model's roles, so it shows what a view would get, while
        // stored() shows what the file holds. Tests compare both, because an unsaved or collapsed
        // row makes them differ.
        QStringList parts;
        for (int i = 0; i < model.count(); ++i) {
            const QModelIndex index = model.index(i);
            const QString title = model.data(index, OutlineModel::IsPendingRole).toBool()
                ? QStringLiteral("_")
                : model.data(index, OutlineModel::TitleRole).toString();
            // QString(n, '.') repeats the dot n times, so a root at depth 0 gets none and A1 at
            // depth 2 becomes "..A1".
            parts << QString(model.data(index, OutlineModel::DepthRole).toInt(), QLatin1Char('.')) + title;
        }
        return parts.join(QLatin1Char(' '));
    }

    // Names the current row in the notation of rows(): "_" for a new row still being typed, and
    // "-" when there is no current row at all. The pending check comes before the title is read,
    // so an unsaved row is recognised whatever has been typed into it.
    QString current() const
    {
        if (keys.currentRow() < 0)
            return QStringLiteral("-");
        if (model.data(model.index(keys.currentRow()), OutlineModel::IsPendingRole).toBool())
            return QStringLiteral("_");
        return model.data(model.index(keys.currentRow()), OutlineModel::TitleRole).toString();
    }

    // Makes a node current by id through the controller and waits until that has finished. The
    // title must belong to a live node. Called during an edit it acts like a click elsewhere: the
    // edit is saved and closed first.
    void select(const QString &title) { await(keys.setCurrentNodeFlow(*idOf(title))); }

    // Translates the key with the static table and waits for the action to finish, so the next
    // line of a test sees its result. This goes around the queue behind keyPressed(), which
    // keysArriveInOrder() exercises.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        await(keys.run(Keys::actionFor(key, modifiers)));
    }

    // The same for a key pressed inside the title field. Here the table must also know whether the
    // field is empty, because Backspace in an empty new row acts on the row and not on the text.
    void editKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        await(keys.runEdit(Keys::editActionFor(key, modifiers, keys.editText().isEmpty())));
    }

    // Replaces the whole text of the field rather than appending to it. After F2 on B, type("Bee")
    // leaves "Bee", not "BBee".
    void type(const QString &text) { keys.setEditText(text); }

    // Writes out all columns of all rows in the nodes table, those marked deleted included. Two
    // equal dumps therefore show that a step left the table as it was, which stored() cannot,
    // since it reads only a few columns of live nodes.
    QString dump()
    {
        QString text;
        for (const Row &row : store.db().query(QStringLiteral("SELECT * FROM nodes ORDER BY id"))) {
            for (auto it = row.begin(); it != row.end(); ++it)
                text += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
            text += QLatin1Char('\n');
        }
        return text;
    }
};

// The two constants describe the same seeded state. X appears in the first and not in the second
// because R2 is collapsed, and C carries no star because it is a task that is still open.
const QString kSeededTree = QStringLiteral("R1(A(A1 A2) B C) R2(X) R3");
const QString kSeededRows = QStringLiteral("R1 .A ..A1 ..A2 .B .C R2 R3");

// One key with its modifiers. The default lets a plain key be written as {Qt::Key_Down} in the
// tables below.
struct KeyPress
{
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace

// Makes the list usable as a column type for addColumn() and QFETCH. The macro has to stand
// outside any namespace and ahead of the first use, so it sits between the unnamed namespace and
// the test class.
Q_DECLARE_METATYPE(QList<KeyPress>)

class TestOutlineKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the tests through these private slots and runs them in this order. A slot
    // ending in _data runs first and fills a table, then the slot of the same name runs once for
    // each row. A function that is not declared here is never called.
    void keyTable_data();
    void keyTable();
    void keysActOnTheTree_data();
    void keysActOnTheTree();
    void keyboardMovesUndoLikeDrops();
    void firstRowIsCurrentAndFollowsItsNode();
    void actionKeysReachTheScreensFlows();
    void typingAnOutlineInPlace();
    void emptyNewRowLeavesNoTrace_data();
    void emptyNewRowLeavesNoTrace();
    void renameInPlaceSavesTrimmedTitles_data();
    void renameInPlaceSavesTrimmedTitles();
    void editingMovesBetweenRows();
    void indentWhileEditingAnExistingRow();
    void keysArriveInOrder();
    void helpLeadsToTheShortcutsPage();
    void newRowBelowAnExpandedParentIsItsFirstChild_data();
    void newRowBelowAnExpandedParentIsItsFirstChild();
    void escapeCancelsOnlyARename_data();
    void escapeCancelsOnlyARename();
    void pastingLinesWhileTypingMakesRows_data();
    void pastingLinesWhileTypingMakesRows();
    void oneLineIsPastedIntoTheField();
    void flowsMakeTheNewNodeCurrent_data();
    void flowsMakeTheNewNodeCurrent();
    void undoMakesWhatItBroughtBackCurrent_data();
    void undoMakesWhatItBroughtBackCurrent();
    void copyAndCutTakeTheWholeBranch_data();
    void copyAndCutTakeTheWholeBranch();
    void copiedTitlesStayOneLine();
    void noteMadeADoneTaskUndoesInOneStep();
    void hiddenDoneTasksTakeTheirBranch();
    void levelsOfTheWholeOutline_data();
    void levelsOfTheWholeOutline();
    void goToMakesTheNodeCurrent_data();
    void goToMakesTheNodeCurrent();
};

// The keys, modifiers and actions are stored as plain ints, which Qt's test tables take without
// further registration. keyTable() turns the modifiers back into flags before asking the table.
void TestOutlineKeys::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << int(Keys::PreviousRow);
    QTest::newRow("Down") << int(Qt::Key_Down) << none << int(Keys::NextRow);
    // Keys on the number pad arrive with KeypadModifier set. The table must ignore that flag, or a
    // comparison with "no modifier" would fail for them; the keypad Enter row below checks the
    // same.
    QTest::newRow("keypad Down") << int(Qt::Key_Down) << int(Qt::KeypadModifier) << int(Keys::NextRow);
    QTest::newRow("Home") << int(Qt::Key_Home) << none << int(Keys::FirstRow);
    QTest::newRow("End") << int(Qt::Key_End) << none << int(Keys::LastRow);
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << int(Keys::PageUp);
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << int(Keys::PageDown);
    QTest::newRow("Right") << int(Qt::Key_Right) << none << int(Keys::ExpandOrFirstChild);
    QTest::newRow("Left") << int(Qt::Key_Left) << none << int(Keys::CollapseOrParent);
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << int(Keys::Open);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(Keys::Open);
    QTest::newRow("Space") << int(Qt::Key_Space) << none << int(Keys::ToggleTask);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl << int(Keys::Complete);
    QTest::newRow("F2") << int(Qt::Key_F2) << none << int(Keys::Rename);
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << int(Keys::Delete);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << none << int(Keys::Menu);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << shift << int(Keys::Menu);
    QTest::newRow("F10 alone") << int(Qt::Key_F10) << none << int(Keys::NoAction);
    QTest::newRow("Ctrl+Shift+Up") << int(Qt::Key_Up) << (ctrl | shift) << int(Keys::MoveUp);
    QTest::newRow("Ctrl+Shift+Down") << int(Qt::Key_Down) << (ctrl | shift) << int(Keys::MoveDown);
    QTest::newRow("Alt+Shift+Up") << int(Qt::Key_Up) << (alt | shift) << int(Keys::MoveUp);
    QTest::newRow("Alt+Shift+Down") << int(Qt::Key_Down) << (alt | shift) << int(Keys::MoveDown);
    // Up with Ctrl alone must stay free: a move takes Shift together with either Ctrl or Alt. The
    // row guards against a looser check that would accept any modifier.
    QTest::newRow("Ctrl+Up is not a move") << int(Qt::Key_Up) << ctrl << int(Keys::NoAction);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << int(Keys::Indent);
    // Qt reports Shift+Tab as its own key, Key_Backtab, with Shift still set. Matching Key_Tab
    // plus Shift would miss it.
    QTest::newRow("Shift+Tab (Backtab)") << int(Qt::Key_Backtab) << shift << int(Keys::Outdent);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << alt << int(Keys::NewSibling);
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << int(Keys::NewSibling);
    QTest::newRow("Ctrl+/") << int(Qt::Key_Slash) << ctrl << int(Keys::Shortcuts);
    QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << int(Keys::GoTo);
    QTest::newRow("K alone") << int(Qt::Key_K) << none << int(Keys::NoAction);
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << int(Keys::Paste);
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << int(Keys::Copy);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << int(Keys::Cut);
    QTest::newRow("C alone") << int(Qt::Key_C) << none << int(Keys::NoAction);
    QTest::newRow("a letter") << int(Qt::Key_A) << none << int(Keys::NoAction);
}

// Checks the mapping alone. actionFor() is static, so no database, tree or screen is needed, and a
// failure here points at the table and not at an action.
void TestOutlineKeys::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    QCOMPARE(int(Keys::actionFor(key, Qt::KeyboardModifiers(modifiers))), action);
}

// Each row gives a start node, the keys to press in order, and then the expected file, visible
// rows, current title and message. The message is read after the last key, so in a row with
// several moves it is the one from the last move.
void TestOutlineKeys::keysActOnTheTree_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<KeyPress>>("keys");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("message");
    const auto none = Qt::NoModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const auto altShift = Qt::AltModifier | Qt::ShiftModifier;
    using L = QList<KeyPress>;
    // Short names for the unchanged state. A refused or silent key is expected to leave both t and
    // r as they were, and "quiet" stands for no message on show.
    const QString t = kSeededTree, r = kSeededRows, quiet;

    // Moving the current row.
    QTest::newRow("Down into an expanded branch") << "R1" << L{{Qt::Key_Down}, {Qt::Key_Down}} << t << r << "A1" << quiet;
    QTest::newRow("Down out of a branch") << "A2" << L{{Qt::Key_Down}} << t << r << "B" << quiet;
    QTest::newRow("Down on the last row stays") << "R3" << L{{Qt::Key_Down}} << t << r << "R3" << quiet;
    QTest::newRow("Up on the first row stays") << "R1" << L{{Qt::Key_Up}} << t << r << "R1" << quiet;
    QTest::newRow("Up from a root into a branch") << "R2" << L{{Qt::Key_Up}} << t << r << "C" << quiet;
    QTest::newRow("End, then Home") << "B" << L{{Qt::Key_End}} << t << r << "R3" << quiet;
    QTest::newRow("Home") << "B" << L{{Qt::Key_Home}} << t << r << "R1" << quiet;
    QTest::newRow("Page Down by a screenful") << "R1" << L{{Qt::Key_PageDown}} << t << r << "A2" << quiet;
    // B is row 4, so the first press reaches row 7, which is R3. The second would go to row 10 and
    // has to stop at the last row instead.
    QTest::newRow("Page Down stops at the end") << "B" << L{{Qt::Key_PageDown}, {Qt::Key_PageDown}} << t << r << "R3" << quiet;
    // From A1 in row 2 a page up would reach row -1; it has to stop at row 0, which is R1.
    QTest::newRow("Page Up stops at the start") << "A1" << L{{Qt::Key_PageUp}} << t << r << "R1" << quiet;
    // Right and Left.
    QTest::newRow("Right expands a collapsed row") << "R2" << L{{Qt::Key_Right}} << t << "R1 .A ..A1 ..A2 .B .C R2 .X R3"
                                                   << "R2" << quiet;
    // One press never does both things: the first Right opens R2 and leaves it current, and the
    // second moves to X. Left mirrors this below, collapsing first and going to the parent on the
    // next press.
    QTest::newRow("Right twice goes to the first child") << "R2" << L{{Qt::Key_Right}, {Qt::Key_Right}} << t << "R1 .A ..A1 ..A2 .B .C R2 .X R3"
                                                         << "X" << quiet;
    QTest::newRow("Right on an expanded row goes to its first child") << "A" << L{{Qt::Key_Right}} << t << r << "A1" << quiet;
    QTest::newRow("Right on a leaf does nothing") << "B" << L{{Qt::Key_Right}} << t << r << "B" << quiet;
    QTest::newRow("Left on a child goes to its parent") << "A2" << L{{Qt::Key_Left}} << t << r << "A" << quiet;
    QTest::newRow("Left collapses an expanded row") << "A" << L{{Qt::Key_Left}} << t << "R1 .A .B .C R2 R3"
                                                    << "A" << quiet;
    QTest::newRow("Left twice: collapse, then the parent") << "A" << L{{Qt::Key_Left}, {Qt::Key_Left}} << t << "R1 .A .B .C R2 R3"
                                                           << "R1" << quiet;
    QTest::newRow("Left on a collapsed root does nothing") << "R2" << L{{Qt::Key_Left}} << t << r << "R2" << quiet;
    // Tasks.
    QTest::newRow("Space ticks a task") << "C" << L{{Qt::Key_Space}} << "R1(A(A1 A2) B C*) R2(X) R3" << r << "C" << quiet;
    QTest::newRow("Ctrl+Enter ticks, Space unticks") << "C" << L{{Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Space}} << t << r << "C" << quiet;
    QTest::newRow("Space on a note does nothing") << "B" << L{{Qt::Key_Space}} << t << r << "B" << quiet;
    QTest::newRow("Ctrl+Enter makes a note a done task") << "B" << L{{Qt::Key_Return, Qt::ControlModifier}} << "R1(A(A1 A2) B* C) R2(X) R3" << r << "B" << quiet;
    // The first press turns B into a done task and the second takes the tick away again. The tree
    // string has no mark for an open task, so it reads like the seeded one. The second press uses
    // the keypad's Enter, with the extra modifier that brings.
    QTest::newRow("Ctrl+Enter twice: a note, then an open task") << "B" << L{{Qt::Key_Return, Qt::ControlModifier}, {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}}
                                                                 << t << r << "B" << quiet;
    // Moves among siblings: silent, like a reorder by drag and drop.
    QTest::newRow("move up") << "B" << L{{Qt::Key_Up, ctrlShift}} << "R1(B A(A1 A2) C) R2(X) R3"
                             << "R1 .B .A ..A1 ..A2 .C R2 R3"
                             << "B" << quiet;
    // A is the first child of R1, and R1 has no sibling above it that could take A, so nothing
    // moves and no message appears.
    QTest::newRow("move up at the top of its list is refused") << "A" << L{{Qt::Key_Up, ctrlShift}} << t << r << "A" << quiet;
    // R3 is a root with nothing after it, and a root has no parent whose next sibling could take
    // it.
    QTest::newRow("move down at the end of the last list is refused") << "R3" << L{{Qt::Key_Down, altShift}} << t << r << "R3" << quiet;
    // Moves across parents: on to the neighbouring branch of the parent.
    QTest::newRow("move down a last child: first child of the parent's next sibling")
        << "C" << L{{Qt::Key_Down, altShift}} << "R1(A(A1 A2) B) R2(C X) R3"
        << "R1 .A ..A1 ..A2 .B R2 .C .X R3"
        << "C"
        << "Moved \"C\"";
    // B is a leaf until A2 arrives, and it must end up expanded, or A2 would vanish from the rows
    // while being the current one. In this table a message names the new parent when the node
    // becomes its last child; for a place above or beside other nodes it gives just the moved
    // title.
    QTest::newRow("move down a last child into a leaf") << "A2" << L{{Qt::Key_Down, ctrlShift}} << "R1(A(A1) B(A2) C) R2(X) R3"
                                                        << "R1 .A ..A1 .B ..A2 .C R2 R3"
                                                        << "A2"
                                                        << "Moved \"A2\" under \"B\"";
    // The first two keys open R2 and step onto X. Moving up then leaves R2 behind as a leaf and
    // puts X after C, at the end of R1's children.
    QTest::newRow("move up a first child: last child of the parent's previous sibling")
        << "R2" << L{{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Up, ctrlShift}} << "R1(A(A1 A2) B C X) R2 R3"
        << "R1 .A ..A1 ..A2 .B .C .X R2 R3"
        << "X"
        << "Moved \"X\" under \"R1\"";
    QTest::newRow("move up a first child whose parent is first is refused") << "A1" << L{{Qt::Key_Up, ctrlShift}} << t << r << "A1" << quiet;
    // The branch travels whole: R1 lands after R2 with A and its children still open, and X stays
    // hidden inside R2. Both places are at the top level, so this counts as a silent move among
    // siblings.
    QTest::newRow("move a root down past a collapsed one") << "R1" << L{{Qt::Key_Down, altShift}} << "R2(X) R1(A(A1 A2) B C) R3"
                                                           << "R2 R1 .A ..A1 ..A2 .B .C R3"
                                                           << "R1" << quiet;
    QTest::newRow("move down twice") << "A" << L{{Qt::Key_Down, ctrlShift}, {Qt::Key_Down, ctrlShift}} << "R1(B C A(A1 A2)) R2(X) R3"
                                     << "R1 .B .C .A ..A1 ..A2 R2 R3"
                                     << "A" << quiet;
    // Indent and outdent: reparenting moves, with the drop's messages.
    QTest::newRow("Tab: last child of the sibling above") << "B" << L{{Qt::Key_Tab}} << "R1(A(A1 A2 B) C) R2(X) R3"
                                                          << "R1 .A ..A1 ..A2 ..B .C R2 R3"
                                                          << "B"
                                                          << "Moved \"B\" under \"A\"";
    // R2 has to open for the moved row to stay visible. That also reveals X, which is why the
    // expected rows gain two lines under R2 while R3 leaves the top level.
    QTest::newRow("Tab into a collapsed row expands it") << "R3" << L{{Qt::Key_Tab}} << "R1(A(A1 A2) B C) R2(X R3)"
                                                         << "R1 .A ..A1 ..A2 .B .C R2 .X .R3"
                                                         << "R3"
                                                         << "Moved \"R3\" under \"R2\"";
    QTest::newRow("Tab into a leaf") << "C" << L{{Qt::Key_Tab}} << "R1(A(A1 A2) B(C)) R2(X) R3"
                                     << "R1 .A ..A1 ..A2 .B ..C R2 R3"
                                     << "C"
                                     << "Moved \"C\" under \"B\"";
    QTest::newRow("Tab on a first child is refused") << "A1" << L{{Qt::Key_Tab}} << t << r << "A1" << quiet;
    QTest::newRow("Tab on the first root is refused") << "R1" << L{{Qt::Key_Tab}} << t << r << "R1" << quiet;
    // A1 leaves A and is placed directly after it, in front of B. A2, which stood below it, stays
    // with A.
    QTest::newRow("Shift+Tab: next sibling of its parent") << "A1" << L{{Qt::Key_Backtab, Qt::ShiftModifier}} << "R1(A(A2) A1 B C) R2(X) R3"
                                                           << "R1 .A ..A2 .A1 .B .C R2 R3"
                                                           << "A1"
                                                           << "Moved \"A1\"";
    // Only B moves out. C, the sibling below it, stays a child of R1 and is not carried along
    // under B.
    QTest::newRow("Shift+Tab to the top level") << "B" << L{{Qt::Key_Backtab, Qt::ShiftModifier}} << "R1(A(A1 A2) C) B R2(X) R3"
                                                << "R1 .A ..A1 ..A2 .C B R2 R3"
                                                << "B"
                                                << "Moved \"B\"";
    QTest::newRow("Shift+Tab on a root is refused") << "R2" << L{{Qt::Key_Backtab, Qt::ShiftModifier}} << t << r << "R2" << quiet;
    // B goes to the end of A's children and then to the place right after A, which is where it
    // began. The tree is back as seeded, but the message of the second move is still showing.
    QTest::newRow("Tab then Shift+Tab comes back below") << "B" << L{{Qt::Key_Tab}, {Qt::Key_Backtab, Qt::ShiftModifier}} << "R1(A(A1 A2) B C) R2(X) R3" << r << "B"
                                                         << "Moved \"B\"";
    Q_UNUSED(none);
}

// Runs one table row: seeds, selects the start node, presses the keys one after another, and then
// compares the file, the view, the current row and the message.
void TestOutlineKeys::keysActOnTheTree()
{
    QFETCH(QString, start);
    QFETCH(QList<KeyPress>, keys);
    QFETCH(QString, tree);
    QFETCH(QString, rows);
    QFETCH(QString, current);
    QFETCH(QString, message);
    Fixture f;
    f.seed();
    // Checks the starting rows first, so that a broken seed or load fails here and is not mistaken
    // for a fault of the key being tested.
    QCOMPARE(f.rows(), kSeededRows);
    f.select(start);
    QCOMPARE(f.current(), start);
    for (const KeyPress &press : keys)
        f.press(press.key, press.modifiers);
    QCOMPARE(f.stored(), tree);
    QCOMPARE(f.rows(), rows);
    QCOMPARE(f.current(), current);
    // The title alone could match while the controller held another node's id, so the id is
    // compared with the one in the file as well.
    QCOMPARE(f.keys.currentNodeId(), *f.idOf(current));
    // The text is read only while a message is on show; otherwise the comparison uses an empty
    // string, which is what the silent and refused rows expect.
    QCOMPARE(f.messenger.showing() ? f.messenger.text() : QString(), message);
    if (!message.isEmpty())
        QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Undo"));
}

// A move made with the keyboard must offer the same way back as a drop with the mouse: a message
// whose action undoes it. One indent and one outdent are each taken back through that message.
void TestOutlineKeys::keyboardMovesUndoLikeDrops()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    f.press(Qt::Key_Tab);
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A2 B) C) R2(X) R3"));
    QCOMPARE(f.messenger.duration(), 5000);
    f.messenger.triggerAction();
    // Triggering the action starts the undo without handing back anything to wait for, so the
    // comparison is repeated until the file has caught up.
    QTRY_COMPARE(f.stored(), kSeededTree);
    // The current row stays on the node wherever the undo puts it.
    QCOMPARE(f.current(), QStringLiteral("B"));

    f.select(QStringLiteral("A2"));
    f.press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1) A2 B C) R2(X) R3"));
    f.messenger.triggerAction();
    QTRY_COMPARE(f.stored(), kSeededTree);
}

// Follows the current row through the events that renumber the rows: load, reload, collapse, sort
// and delete. The controller must hold on to the node, not to the row number, and choose a
// neighbour only when the node is no longer shown.
void TestOutlineKeys::firstRowIsCurrentAndFollowsItsNode()
{
    Fixture f;
    // Without any rows the current row is -1. Loading the tree is enough to make the first row
    // current; no key is needed.
    QCOMPARE(f.keys.currentRow(), -1);
    f.seed();
    // Loaded: the first row is current.
    QCOMPARE(f.current(), QStringLiteral("R1"));

    // A reload (as after a sync update) keeps the same node current.
    f.select(QStringLiteral("B"));
    await(f.tree.reload());
    QCOMPARE(f.current(), QStringLiteral("B"));
    QCOMPARE(f.keys.currentNodeId(), *f.idOf(QStringLiteral("B")));

    // Collapsing its parent with the mouse: the parent takes over.
    f.select(QStringLiteral("A1"));
    // The collapse goes through the tree and not through a key, so the controller learns of it
    // only from the model's changes. A1 is no longer a row, and its parent A is the nearest thing
    // left to stand on.
    await(f.tree.toggleExpanded(f.tree.nodeById(*f.idOf(QStringLiteral("A")))));
    QCOMPARE(f.current(), QStringLiteral("A"));

    // A sort keeps it too, at its new place.
    f.select(QStringLiteral("B"));
    // Puts B above A first, so that the sort by title has something to change. Had the children
    // been in order already, the check that B stays current would prove little.
    f.press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.rows(), QStringLiteral("R1 .B .A .C R2 R3"));
    // Scripted answers are set before the flow that asks for them, because the flow is awaited and
    // needs the answer while it runs.
    f.host.answerSortMode(SortMode::titleAsc);
    await(f.screen.sortChildrenOf(f.tree.nodeById(*f.idOf(QStringLiteral("R1")))));
    QCOMPARE(f.rows(), QStringLiteral("R1 .A .B .C R2 R3"));
    QCOMPARE(f.current(), QStringLiteral("B"));

    // Deleted: the row now in its place becomes current; the last row falls back to the one above.
    f.select(QStringLiteral("A"));
    f.host.answerConfirm(true);
    f.press(Qt::Key_Delete);
    QCOMPARE(f.stored(), QStringLiteral("R1(B C) R2(X) R3"));
    // A was in row 1. With A gone, B is in row 1 and becomes current.
    QCOMPARE(f.current(), QStringLiteral("B"));
    QCOMPARE(f.messenger.text(), QStringLiteral("Deleted \"A\""));
    f.select(QStringLiteral("R3"));
    f.host.answerConfirm(true);
    f.press(Qt::Key_Delete);
    // R3 was the last row, so nothing moves up into its place and the choice falls on R2 above it.
    QCOMPARE(f.current(), QStringLiteral("R2"));
}

// These keys hand over to the screen's dialogs or to a signal. The test checks which dialog was
// asked for and, where it matters, for which node, and not the look of the dialogs.
void TestOutlineKeys::actionKeysReachTheScreensFlows()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));

    // Delete asks first; "no" keeps the node.
    f.host.answerConfirm(false);
    f.press(Qt::Key_Delete);
    // The unchanged tree alone would also fit a Delete key that did nothing. Checking the last
    // dialog asked for shows that the question was put and the "no" respected.
    QCOMPARE(f.host.asks().last().kind, QString::fromLatin1(dialogkind::Confirm));
    QCOMPARE(f.stored(), kSeededTree);

    // Menu and Shift+F10 open the node menu of the current row.
    f.host.cancelNext(QString::fromLatin1(dialogkind::NodeMenu));
    f.press(Qt::Key_Menu);
    QCOMPARE(f.host.asks().last().kind, QString::fromLatin1(dialogkind::NodeMenu));
    // Two answers are lined up because the flow asks twice: the menu returns Rename, and the
    // rename then asks for a title. The test must wait for the file afterwards, since the rename
    // starts apart from the awaited key.
    f.host.answerNodeMenu(NodeMenuEntry::Rename).answerTitle(QStringLiteral("B2"));
    f.press(Qt::Key_F10, Qt::ShiftModifier);
    QTRY_COMPARE(f.stored(), QStringLiteral("R1(A(A1 A2) B2 C) R2(X) R3")); // the menu starts its entry

    // Enter opens the page of the current row.
    f.host.cancelNext(QString::fromLatin1(dialogkind::PageEditor));
    f.press(Qt::Key_Return);
    QCOMPARE(f.host.asks().last().kind, QString::fromLatin1(dialogkind::PageEditor));
    QCOMPARE(f.host.asks().last().params.value(QStringLiteral("nodeId")).toLongLong(), *f.idOf(QStringLiteral("B2")));

    // Ctrl+/ asks for the shortcuts page; Ctrl+V names the row to paste below.
    QSignalSpy shortcuts(&f.keys, &Keys::shortcutsRequested);
    QSignalSpy paste(&f.keys, &Keys::pasteRequested);
    f.press(Qt::Key_Slash, Qt::ControlModifier);
    f.press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(shortcuts.count(), 1);
    QCOMPARE(paste.count(), 1);
    QCOMPARE(paste.first().first().toLongLong(), *f.idOf(QStringLiteral("B2")));
}

// Types a small outline from nothing, using only keys of the title field. A new row lives in the
// model until it is left with some text in it; up to then the file must not change, and that is
// checked at several points.
void TestOutlineKeys::typingAnOutlineInPlace()
{
    Fixture f;
    await(f.tree.initialize());
    QCOMPARE(f.keys.currentRow(), -1);
    // Taken before the first key, so the later comparison covers the whole time between Insert and
    // Enter.
    const QString before = f.dump();

    // Insert on an empty outline starts a first row.
    f.press(Qt::Key_Insert);
    QVERIFY(f.keys.isEditing());
    QCOMPARE(f.rows(), QStringLiteral("_"));
    f.type(QStringLiteral("A"));
    QCOMPARE(f.dump(), before); // nothing written while typing
    // Enter does two things: it saves the typed row and opens a new one below it. That is why the
    // rows end in "_" while the file holds just A.
    f.editKey(Qt::Key_Return);
    QCOMPARE(f.stored(), QStringLiteral("A"));
    QCOMPARE(f.rows(), QStringLiteral("A _"));
    QCOMPARE(f.current(), QStringLiteral("_"));
    f.type(QStringLiteral("B"));
    // The new row moves under A in the view only. The place is written together with the title
    // when the row is saved, which gives "A(B)" after the next Enter.
    f.editKey(Qt::Key_Tab);
    QCOMPARE(f.rows(), QStringLiteral("A ._"));
    QCOMPARE(f.stored(), QStringLiteral("A")); // indenting a new row writes nothing either
    f.editKey(Qt::Key_Return);
    QCOMPARE(f.stored(), QStringLiteral("A(B)"));
    QCOMPARE(f.rows(), QStringLiteral("A .B ._"));
    f.type(QStringLiteral("  C "));
    // The typed text must survive the change of level. "  C " is carried from under A to the top
    // level, and the spaces at its ends are dropped when it is saved as "C".
    f.editKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.rows(), QStringLiteral("A .B _"));
    // Escape on a new row with text keeps the row and ends the typing. It discards typed text only
    // in an edit begun with F2.
    f.editKey(Qt::Key_Escape);
    QCOMPARE(f.stored(), QStringLiteral("A(B) C"));
    QCOMPARE(f.rows(), QStringLiteral("A .B C"));
    QCOMPARE(f.current(), QStringLiteral("C"));
    QVERIFY(!f.keys.isEditing());

    // Alt+Enter on a collapsed branch puts the new row right below, after the row's branch.
    await(f.tree.toggleExpanded(f.tree.nodeById(*f.idOf(QStringLiteral("A")))));
    f.select(QStringLiteral("A"));
    f.press(Qt::Key_Return, Qt::AltModifier);
    // B is hidden while A is collapsed, so the new row shows right under A although, in the file,
    // it will come after A's whole branch.
    QCOMPARE(f.rows(), QStringLiteral("A _ C"));
    f.type(QStringLiteral("A'"));
    f.editKey(Qt::Key_Return);
    f.type(QStringLiteral("A''"));
    f.editKey(Qt::Key_Escape);
    QCOMPARE(f.stored(), QStringLiteral("A(B) A' A'' C"));
    // Opens A and the next toggle closes it again, so the case that follows starts with A
    // collapsed and B hidden inside it.
    await(f.tree.toggleExpanded(f.tree.nodeById(*f.idOf(QStringLiteral("A")))));
    // Tab on a new row whose row above is collapsed: shown under it, expanded when saved.
    await(f.tree.toggleExpanded(f.tree.nodeById(*f.idOf(QStringLiteral("A")))));
    f.select(QStringLiteral("A"));
    f.press(Qt::Key_Insert);
    f.editKey(Qt::Key_Tab);
    // A stays closed while the row is being typed: "_" shows beneath it, but B does not. Saving
    // then adds D after B as A's last child and opens A, and both appear.
    QCOMPARE(f.rows(), QStringLiteral("A ._ A' A'' C"));
    f.type(QStringLiteral("D"));
    f.editKey(Qt::Key_Escape);
    QCOMPARE(f.stored(), QStringLiteral("A(B D) A' A'' C"));
    QCOMPARE(f.rows(), QStringLiteral("A .B .D A' A'' C"));
    // Nothing of this offered an undo message.
    QVERIFY(!f.messenger.showing());
}

// Three ways of leaving a new row without having typed anything. Afterwards B is current in all of
// them; only Backspace goes on editing, now in B's own title.
void TestOutlineKeys::emptyNewRowLeavesNoTrace_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("stillEditing");
    QTest::addColumn<QString>("current");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << "B";
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << "B";
    QTest::newRow("Backspace edits the row above") << int(Qt::Key_Backspace) << true << "B";
}

// Opening and leaving an empty new row must not touch the file in any way, so the full dump is
// compared and not just the tree of titles.
void TestOutlineKeys::emptyNewRowLeavesNoTrace()
{
    QFETCH(int, key);
    QFETCH(bool, stillEditing);
    QFETCH(QString, current);
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    const QString before = f.dump();
    f.press(Qt::Key_Insert);
    QCOMPARE(f.rows(), QStringLiteral("R1 .A ..A1 ..A2 .B ._ .C R2 R3"));
    f.type(QStringLiteral("   ")); // blank counts as empty
    // type() replaces the text, so the field is empty when the key arrives and editKey() passes
    // that on. Backspace depends on it: in a field with text it belongs to the text.
    f.type(QString());
    f.editKey(key);
    QCOMPARE(f.rows(), kSeededRows);
    QCOMPARE(f.dump(), before);
    QVERIFY(!f.messenger.showing());
    QCOMPARE(f.keys.isEditing(), stillEditing);
    QCOMPARE(f.current(), current);
    if (stillEditing)
        QCOMPARE(f.keys.editText(), QStringLiteral("B"));
}

// The last column is the title that should be current afterwards, not the new title of B. For Down
// it is therefore C, the row below. The Enter row is checked by its visible rows instead.
void TestOutlineKeys::renameInPlaceSavesTrimmedTitles_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("title");
    QTest::newRow("Escape cancels the rename") << "  Bee  " << int(Qt::Key_Escape) << kSeededTree << "B";
    QTest::newRow("Down saves trimmed") << "  Bee  " << int(Qt::Key_Down) << "R1(A(A1 A2) Bee C) R2(X) R3"
                                        << "C";
    // A title can never become blank this way, and the stored one comes back.
    QTest::newRow("blank keeps the stored title") << "   " << int(Qt::Key_Escape) << kSeededTree << "B";
    QTest::newRow("Enter saves and starts a sibling") << "Bee" << int(Qt::Key_Return) << "R1(A(A1 A2) Bee C) R2(X) R3"
                                                      << "Bee";
}

void TestOutlineKeys::renameInPlaceSavesTrimmedTitles()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, tree);
    QFETCH(QString, title);
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    // The id is noted before the rename, since the title may no longer find the node afterwards.
    const qint64 b = f.keys.currentNodeId();
    f.press(Qt::Key_F2);
    QVERIFY(f.keys.isEditing());
    QCOMPARE(f.keys.editText(), QStringLiteral("B"));
    f.type(typed);
    f.editKey(key);
    QCOMPARE(f.stored(), tree);
    // What is left on screen depends on the key: Enter opens a new row below, Down carries the
    // edit into the next row, and Escape closes the field on the same node.
    if (key == Qt::Key_Return) {
        QVERIFY(f.keys.isEditing());
        QCOMPARE(f.rows(), QStringLiteral("R1 .A ..A1 ..A2 .Bee ._ .C R2 R3"));
    } else if (key == Qt::Key_Down) {
        QVERIFY(f.keys.isEditing()); // typing goes on in the row below
        QCOMPARE(f.current(), title);
        QCOMPARE(f.keys.editText(), title);
    } else {
        QVERIFY(!f.keys.isEditing());
        QCOMPARE(f.keys.currentNodeId(), b);
        QCOMPARE(f.current(), title);
    }
}

// Up and Down inside the field save the title and go on editing in the neighbouring visible row,
// whatever its level. From B, Up leads to A2, which is two levels deep and a child of another
// node.
void TestOutlineKeys::editingMovesBetweenRows()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    f.press(Qt::Key_F2);
    f.type(QStringLiteral("B!"));
    f.editKey(Qt::Key_Up);
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A2) B! C) R2(X) R3"));
    QCOMPARE(f.current(), QStringLiteral("A2"));
    QCOMPARE(f.keys.editText(), QStringLiteral("A2"));
    // Two steps down from A2 pass the renamed B! and reach C. Nothing is typed on the way, so
    // these rows keep their titles.
    f.editKey(Qt::Key_Down);
    f.editKey(Qt::Key_Down);
    QCOMPARE(f.current(), QStringLiteral("C"));
    QVERIFY(f.keys.isEditing());
    // A new row typed and left with Down is saved, and the row below is edited.
    f.select(QStringLiteral("A1"));
    QVERIFY(!f.keys.isEditing()); // a click elsewhere saves and leaves
    f.press(Qt::Key_Insert);
    f.type(QStringLiteral("A1b"));
    f.editKey(Qt::Key_Down);
    // A1 is a leaf, so Insert opened the new row after it among A's children. Down saves it there
    // and moves on to A2.
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A1b A2) B! C) R2(X) R3"));
    QCOMPARE(f.current(), QStringLiteral("A2"));
    // Up on the first row keeps editing it.
    f.editKey(Qt::Key_Escape);
    f.press(Qt::Key_Home);
    f.press(Qt::Key_F2);
    f.editKey(Qt::Key_Up);
    QCOMPARE(f.current(), QStringLiteral("R1"));
    QVERIFY(f.keys.isEditing());
}

// Tab during an edit has to save first and move second. The message proves the order: it says
// "Bee", the text just typed, and not the old title B. The field stays open through both moves.
void TestOutlineKeys::indentWhileEditingAnExistingRow()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    f.press(Qt::Key_F2);
    f.type(QStringLiteral("Bee"));
    f.editKey(Qt::Key_Tab);
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A2 Bee) C) R2(X) R3"));
    QCOMPARE(f.messenger.text(), QStringLiteral("Moved \"Bee\" under \"A\""));
    QVERIFY(f.keys.isEditing());
    QCOMPARE(f.current(), QStringLiteral("Bee"));
    f.editKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A2) Bee C) R2(X) R3"));
    QVERIFY(f.keys.isEditing());
}

// Uses keyPressed() directly, as a view would, without waiting between the keys. It returns at
// once and tells whether the key was taken; the work itself runs later, in order.
void TestOutlineKeys::keysArriveInOrder()
{
    // The invokables queue their work: a burst of keys lands in the order typed.
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    QVERIFY(f.keys.keyPressed(Qt::Key_Tab, Qt::NoModifier));
    QVERIFY(f.keys.keyPressed(Qt::Key_Down, Qt::NoModifier));
    QVERIFY(!f.keys.keyPressed(Qt::Key_A, Qt::NoModifier));
    // The order shows in the result. Tab puts B under A, and Down then goes from B to C, which is
    // left where it is. Were Down to run first, C would be current when Tab arrived, and C would
    // be the node that got indented.
    QTRY_COMPARE(f.current(), QStringLiteral("C"));
    QCOMPARE(f.stored(), QStringLiteral("R1(A(A1 A2 B) C) R2(X) R3"));
    // Outside an edit the field's keys are turned down, so a stray Enter cannot start anything
    // here.
    QVERIFY(!f.keys.editKeyPressed(Qt::Key_Return, Qt::NoModifier)); // not editing
}

// The help dialog can end in two ways. A plain close ends the flow; the answer "shortcuts" opens
// the list of keys, whose contents are then checked against the keys named below.
void TestOutlineKeys::helpLeadsToTheShortcutsPage()
{
    Fixture f;
    const QString welcome = QString::fromLatin1(dialogkind::Welcome);
    const QString shortcuts = QString::fromLatin1(dialogkind::KeyboardShortcuts);
    // Closing help leads nowhere; its "Keyboard shortcuts" button leads to the list.
    f.host.answer(welcome, true);
    await(f.screen.openHelpFlow());
    QCOMPARE(f.host.askedKinds(), QStringList{welcome});
    f.host.answer(welcome, QStringLiteral("shortcuts")).cancelNext(shortcuts);
    await(f.screen.openHelpFlow());
    // The extra parentheses are needed: the preprocessor does not see braces as grouping and would
    // split the list at its commas into further macro arguments.
    QCOMPARE(f.host.askedKinds(), (QStringList{welcome, welcome, shortcuts}));
    const QVariantList lines = f.host.asks().last().params.value(QStringLiteral("shortcuts")).toList();
    // Gathers the text in front of each shortcut line. The comparison is by whole string, so a
    // reworded entry on the page must be reworded here too; lines that are not named here are
    // allowed.
    QStringList keys;
    for (const QVariant &line : lines)
        keys << line.toMap().value(QStringLiteral("keys")).toString();
    // Every key the outline and the screen answer is on the page.
    for (const char *expected : {"Up / Down", "Home / End", "Page Up / Page Down", "Right", "Left", "Enter",
                                 "Space", "Ctrl+Enter", "F2", "Delete", "Menu or Shift+F10", "Tab", "Shift+Tab",
                                 "Alt+Enter or Insert", "Ctrl+N", "Ctrl+T", "Ctrl+Shift+N", "Ctrl+F", "F1", "Ctrl+/",
                                 "Ctrl+C", "Ctrl+X", "Ctrl+V", "While typing a title: Ctrl+V with several lines", "F6",
                                 "In the page beside the outline: Escape", "Ctrl+Shift+Left or Ctrl+1", "Ctrl+2 / Ctrl+3",
                                 "Ctrl+Shift+Right"})
        QVERIFY2(keys.contains(QString::fromLatin1(expected)), expected);
}

// "typing" is the view while the new row is still open, and "tree" is the file once N has been
// saved. Whether the row starts as a child or a sibling depends on the start row being expanded,
// so that it appears directly below the row it was opened from.
void TestOutlineKeys::newRowBelowAnExpandedParentIsItsFirstChild_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("rename"); // F2 and Enter instead of Alt+Enter
    QTest::addColumn<QString>("typing");
    QTest::addColumn<QString>("tree");
    QTest::newRow("expanded parent: first child") << "A" << false << "R1 .A .._ ..A1 ..A2 .B .C R2 R3"
                                                  << "R1(A(N A1 A2) B C) R2(X) R3";
    QTest::newRow("expanded root: first child") << "R1" << false << "R1 ._ .A ..A1 ..A2 .B .C R2 R3"
                                                << "R1(N A(A1 A2) B C) R2(X) R3";
    // R2 has a child, but it is collapsed. A first child would land in a branch that is out of
    // sight, so the new row becomes R2's next sibling.
    QTest::newRow("collapsed parent: next sibling") << "R2" << false << "R1 .A ..A1 ..A2 .B .C R2 _ R3"
                                                    << "R1(A(A1 A2) B C) R2(X) N R3";
    QTest::newRow("leaf: next sibling") << "B" << false << "R1 .A ..A1 ..A2 .B ._ .C R2 R3"
                                        << "R1(A(A1 A2) B N C) R2(X) R3";
    QTest::newRow("F2 and Enter on an expanded parent: first child") << "A" << true << "R1 .A .._ ..A1 ..A2 .B .C R2 R3"
                                                                     << "R1(A(N A1 A2) B C) R2(X) R3";
}

// Opens a new row by one of two routes, saves N with Enter, types N2 in the row that Enter opened,
// and leaves with Escape. The history must then take both rows back one at a time.
void TestOutlineKeys::newRowBelowAnExpandedParentIsItsFirstChild()
{
    QFETCH(QString, start);
    QFETCH(bool, rename);
    QFETCH(QString, typing);
    QFETCH(QString, tree);
    Fixture f;
    f.seed();
    f.select(start);
    if (rename) {
        f.press(Qt::Key_F2);
        f.editKey(Qt::Key_Return);
    } else {
        f.press(Qt::Key_Return, Qt::AltModifier);
    }
    QCOMPARE(f.rows(), typing);
    QCOMPARE(f.current(), QStringLiteral("_"));
    f.type(QStringLiteral("N"));
    f.editKey(Qt::Key_Return);
    QCOMPARE(f.stored(), tree);
    // Enter goes on below the saved row, among the same siblings.
    f.type(QStringLiteral("N2"));
    f.editKey(Qt::Key_Escape);
    QString withSecond = tree;
    // Builds the second expected tree from the first. This works because N occurs just once in
    // each of the expected trees: "R1(A(N A1 A2) B C) R2(X) R3" becomes "R1(A(N N2 A1 A2) B C)
    // R2(X) R3".
    withSecond.replace(QStringLiteral("N"), QStringLiteral("N N2"));
    QCOMPARE(f.stored(), withSecond);
    QCOMPARE(f.current(), QStringLiteral("N2"));
    // Each typed row is one step of the history.
    QVERIFY(await(f.tree.history()->undo()));
    // The first undo removes N2 and the second removes N. If both had been stored as one step, the
    // second call would have had nothing of this left to take back.
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.stored(), kSeededTree);
}

// Escape means different things depending on how the edit began. After F2 it throws away the text
// of the row being edited; after a new row was opened it keeps what was typed, even once the edit
// has moved on to an existing row.
void TestOutlineKeys::escapeCancelsOnlyARename_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<KeyPress>>("keys");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("current");
    using L = QList<KeyPress>;
    const KeyPress f2{Qt::Key_F2}, altEnter{Qt::Key_Return, Qt::AltModifier};
    // Each key is followed by the next text typed into the field ("" types nothing), then Escape.
    QTest::newRow("F2, type, Escape: nothing changes") << "B" << L{f2} << QStringList{"Bee"} << kSeededTree << "B";
    // Down has already saved "Bee", so Escape can no longer take it back. It drops just "Cee", and
    // C keeps its title.
    QTest::newRow("F2, type, Down keeps it; Escape cancels only the row below")
        << "B" << L{f2, {Qt::Key_Down}} << QStringList{"Bee", "Cee"} << "R1(A(A1 A2) Bee C) R2(X) R3"
        << "C";
    QTest::newRow("Alt+Enter, type, Escape keeps the row") << "B" << L{altEnter} << QStringList{"N"} << "R1(A(A1 A2) B N C) R2(X) R3"
                                                           << "N";
    // Up saves N and opens B. The edit began with a new row, so Escape saves "B2" instead of
    // bringing back B.
    QTest::newRow("typing on from a new row into one above keeps both")
        << "B" << L{altEnter, {Qt::Key_Up}} << QStringList{"N", "B2"} << "R1(A(A1 A2) B2 N C) R2(X) R3"
        << "B2";
}

void TestOutlineKeys::escapeCancelsOnlyARename()
{
    QFETCH(QString, start);
    QFETCH(QList<KeyPress>, keys);
    QFETCH(QStringList, typed);
    QFETCH(QString, tree);
    QFETCH(QString, current);
    Fixture f;
    f.seed();
    f.select(start);
    // keys and typed run in step, so the two lists of a row must have the same length. The first
    // key goes to the outline; once the field is open, the next ones go to the field.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (f.keys.isEditing())
            f.editKey(keys[i].key, keys[i].modifiers);
        else
            f.press(keys[i].key, keys[i].modifiers);
        QVERIFY(f.keys.isEditing());
        // Only the row F2 was pressed on opens with its title selected.
        QCOMPARE(f.keys.selectTitle(), i == 0 && keys[i].key == Qt::Key_F2);
        f.type(typed[i]);
    }
    // The table gives one action for both meanings of Escape. Whether it cancels or keeps is
    // decided when the action runs, from how the edit began.
    QCOMPARE(Keys::editActionFor(Qt::Key_Escape, Qt::NoModifier, false), Keys::CancelOrLeave);
    f.editKey(Qt::Key_Escape);
    QVERIFY(!f.keys.isEditing());
    QCOMPARE(f.stored(), tree);
    QCOMPARE(f.rows().contains(QLatin1Char('_')), false);
    QCOMPARE(f.current(), current);
    // The field's text must follow the outcome too. After a cancelled rename it is "B" again and
    // not the "Bee" that was typed.
    QCOMPARE(f.keys.editText(), current);
}

// All rows paste the same lines, x with a child y and then z, and differ in where the edit stands.
// A field with text is saved first and the lines go below it; a blank new row is dropped and the
// lines take its place.
void TestOutlineKeys::pastingLinesWhileTypingMakesRows_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<KeyPress>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("tree");
    using L = QList<KeyPress>;
    const KeyPress f2{Qt::Key_F2}, altEnter{Qt::Key_Return, Qt::AltModifier};
    QTest::newRow("typed row, then the lines below it") << "B" << L{altEnter} << "N"
                                                        << "R1(A(A1 A2) B N x(y) z C) R2(X) R3";
    QTest::newRow("blank new row: the lines take its place") << "B" << L{altEnter} << ""
                                                             << "R1(A(A1 A2) B x(y) z C) R2(X) R3";
    QTest::newRow("blank first child: the first children") << "A" << L{altEnter} << ""
                                                           << "R1(A(x(y) z A1 A2) B C) R2(X) R3";
    // Tab first moves the blank row under B, a leaf until then. The lines follow the row to that
    // place and become B's children.
    QTest::newRow("blank row indented under a leaf") << "B" << L{altEnter, {Qt::Key_Tab}} << ""
                                                     << "R1(A(A1 A2) B(x(y) z) C) R2(X) R3";
    QTest::newRow("rename: saved, the lines below") << "B" << L{f2} << "Bee"
                                                    << "R1(A(A1 A2) Bee x(y) z C) R2(X) R3";
    QTest::newRow("blank new row at the end of the roots") << "R3" << L{altEnter} << ""
                                                           << "R1(A(A1 A2) B C) R2(X) R3 x(y) z";
}

void TestOutlineKeys::pastingLinesWhileTypingMakesRows()
{
    QFETCH(QString, start);
    QFETCH(QList<KeyPress>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, tree);
    Fixture f;
    f.seed();
    f.select(start);
    for (const KeyPress &key : keys) {
        if (f.keys.isEditing())
            f.editKey(key.key, key.modifiers);
        else
            f.press(key.key, key.modifiers);
    }
    f.type(typed);
    QGuiApplication::clipboard()->setText(QStringLiteral("- x\n\t- y\n- z\n"));
    // The key is taken from the field and runs as the keys' own step.
    QVERIFY(f.keys.editKeyPressed(Qt::Key_V, Qt::ControlModifier));
    // editKeyPressed() only says that it has taken the key, and the paste runs afterwards, so both
    // the file and the current row are polled.
    QTRY_COMPARE(f.stored(), tree);
    QTRY_COMPARE(f.current(), QStringLiteral("x"));
    QVERIFY(!f.keys.isEditing());
    QVERIFY(!f.rows().contains(QLatin1Char('_')));
    // No title holds a line break or a tab.
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM nodes WHERE title LIKE '%' || char(10) || '%' OR title LIKE '%' || char(9) || '%'")).toInt(), 0);
    // The pasted lines are one step: Undo leaves what was typed before the paste.
    QCOMPARE(f.messenger.text(), QStringLiteral("Pasted 3 nodes."));
    QVERIFY(await(f.tree.history()->undo()));
    // A single undo must remove the three pasted nodes together. The typed title is a step of its
    // own and may still be there.
    QVERIFY(!f.stored().contains(QLatin1Char('x')));
}

// With a single line on the clipboard, the paste keys are left to the text field, so they must
// come back as not taken. A line break at the end does not make a second line, and an empty
// clipboard is left to the field as well.
void TestOutlineKeys::oneLineIsPastedIntoTheField()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    f.press(Qt::Key_F2);
    for (const QString &text : {QStringLiteral("one line"), QStringLiteral("one line\n"), QString()}) {
        QGuiApplication::clipboard()->setText(text);
        QVERIFY2(!f.keys.editKeyPressed(Qt::Key_V, Qt::ControlModifier), qPrintable(text));
        QVERIFY2(!f.keys.editKeyPressed(Qt::Key_Insert, Qt::ShiftModifier), qPrintable(text));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb"));
    // The last argument tells the table whether the clipboard holds several lines. Passing it in
    // directly shows that this alone decides between PasteLines and leaving the key to the field.
    QCOMPARE(Keys::editActionFor(Qt::Key_Insert, Qt::ShiftModifier, false, true), Keys::PasteLines);
    QCOMPARE(Keys::editActionFor(Qt::Key_V, Qt::ControlModifier, false, false), Keys::NoEditAction);
    QVERIFY(f.keys.isEditing());
    QCOMPARE(f.stored(), kSeededTree);
}

// The first column is a word that picks the branch in the test below, and the second is the title
// that must be current at the end. Of several new nodes it is the topmost one: the checklist
// itself, or the first pasted line.
void TestOutlineKeys::flowsMakeTheNewNodeCurrent_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("created");
    QTest::newRow("new note at the top level") << "note"
                                               << "Fresh";
    QTest::newRow("new task under the current row") << "task under"
                                                    << "Fresh";
    QTest::newRow("quick capture into a collapsed Inbox") << "capture"
                                                          << "Caught";
    QTest::newRow("checklist") << "checklist"
                               << "List";
    QTest::newRow("paste") << "paste"
                           << "p1";
}

void TestOutlineKeys::flowsMakeTheNewNodeCurrent()
{
    QFETCH(QString, flow);
    QFETCH(QString, created);
    Fixture f;
    // Inbox gets a child so that it is a collapsed branch and not a leaf. Both are added before
    // seed(), which loads the tree as its last step. The captured node can become current only if
    // Inbox has been opened.
    const qint64 inbox = f.store.add(QStringLiteral("Inbox"));
    f.store.add(QStringLiteral("Old capture"), inbox);
    f.seed();
    // Starts away from all the places where the flows put their nodes, so the current row has to
    // move for the test to pass.
    f.select(QStringLiteral("B"));
    if (flow == QLatin1String("note")) {
        f.host.answerDestination(DestinationChoice::TopLevel).answerTitle(created);
        await(f.screen.newNoteFlow());
    } else if (flow == QLatin1String("task under")) {
        f.host.answerTitle(created);
        await(f.screen.addTaskUnder(f.tree.nodeById(*f.idOf(QStringLiteral("R2")))));
    } else if (flow == QLatin1String("capture")) {
        f.host.answerQuickCapture(created);
        await(f.screen.quickCaptureFlow());
    } else if (flow == QLatin1String("checklist")) {
        f.host.answerChecklist(created, QStringLiteral("one\ntwo")).answerDestination(DestinationChoice::TopLevel);
        await(f.screen.newChecklistFlow());
    } else {
        await(f.screen.pasteOutlineFlow(f.tree.nodeById(*f.idOf(QStringLiteral("R2"))), QStringLiteral("p1\np2")));
    }
    QTRY_COMPARE(f.current(), created);
    QCOMPARE(f.keys.currentNodeId(), *f.idOf(created));
}

// After an undo or redo, the node it concerns should be current again, wherever the user has gone
// since. The rows cover a deleted node, one whose branch was closed, a changed title, and a new
// row undone and then redone.
void TestOutlineKeys::undoMakesWhatItBroughtBackCurrent_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("redo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a delete undone") << "delete B" << false << "B";
    QTest::newRow("a delete in a branch since collapsed") << "delete X" << false << "X";
    QTest::newRow("a rename undone") << "rename B" << false << "B";
    QTest::newRow("a typed row undone and redone") << "type N" << true << "N";
}

void TestOutlineKeys::undoMakesWhatItBroughtBackCurrent()
{
    QFETCH(QString, change);
    QFETCH(bool, redo);
    QFETCH(QString, shown);
    Fixture f;
    f.seed();
    if (change == QLatin1String("delete B")) {
        f.select(QStringLiteral("B"));
        f.host.answerConfirm(true);
        f.press(Qt::Key_Delete);
        QCOMPARE(f.idOf(QStringLiteral("B")), std::nullopt);
    } else if (change == QLatin1String("delete X")) {
        f.select(QStringLiteral("R2"));
        f.press(Qt::Key_Right);
        // The first Right opens R2 and this second one steps onto X, so that Delete takes X and
        // not its parent.
        f.press(Qt::Key_Right);
        QCOMPARE(f.current(), QStringLiteral("X"));
        f.host.answerConfirm(true);
        f.press(Qt::Key_Delete);
        f.select(QStringLiteral("R2"));
        f.press(Qt::Key_Left);
    } else if (change == QLatin1String("rename B")) {
        f.select(QStringLiteral("B"));
        f.press(Qt::Key_F2);
        f.type(QStringLiteral("Bee"));
        f.editKey(Qt::Key_Down);
        // Down saved the new title and went on to C. Escape leaves C unchanged, so the rename is
        // the latest step and the single undo below reaches it.
        f.editKey(Qt::Key_Escape);
    } else {
        f.select(QStringLiteral("B"));
        f.press(Qt::Key_Insert);
        f.type(QStringLiteral("N"));
        f.editKey(Qt::Key_Escape);
    }
    // Moves to the far end of the outline before the undo. Otherwise the current row might already
    // be the right one, and the check would pass without any jump.
    f.press(Qt::Key_End);
    QCOMPARE(f.current(), QStringLiteral("R3"));
    QVERIFY(await(f.tree.history()->undo()));
    if (redo) {
        // The undo must really have removed N; only then does finding it current after the redo
        // mean anything.
        QCOMPARE(f.idOf(shown), std::nullopt);
        QVERIFY(await(f.tree.history()->redo()));
    }
    QTRY_COMPARE(f.current(), shown);
    QCOMPARE(f.keys.currentNodeId(), *f.idOf(shown));
}

// "text" is the exact clipboard text, two spaces for each level, with "[x]" in front of a done
// task. The other two columns are the file after the key and after pasting below R3.
void TestOutlineKeys::copyAndCutTakeTheWholeBranch_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterKey");
    QTest::addColumn<QString>("afterPaste"); // pasted below R3
    const int copy = Qt::Key_C, cut = Qt::Key_X;
    // X was never a row and R2 was never opened, yet the copy must contain it. The text therefore
    // cannot be put together from the visible rows.
    QTest::newRow("copy of a collapsed branch never shown") << "R2" << copy << "- R2\n  - X\n"
                                                            << kSeededTree
                                                            << "R1(A(A1 A2) B C*) R2(X) R3 R2(X)";
    QTest::newRow("copy with a done task") << "R1" << copy << "- R1\n  - A\n    - A1\n    - A2\n  - B\n  - [x] C\n"
                                           << kSeededTree
                                           << "R1(A(A1 A2) B C*) R2(X) R3 R1(A(A1 A2) B C*)";
    QTest::newRow("copy of a leaf") << "B" << copy << "- B\n"
                                    << kSeededTree << "R1(A(A1 A2) B C*) R2(X) R3 B";
    QTest::newRow("cut of a branch") << "A" << cut << "- A\n  - A1\n  - A2\n"
                                     << "R1(B C*) R2(X) R3"
                                     << "R1(B C*) R2(X) R3 A(A1 A2)";
}

// Copies or cuts a branch, checks both clipboard formats, and then pastes the text back to show
// that nothing was lost on the way. C is ticked first so that the done mark makes the round trip
// too.
void TestOutlineKeys::copyAndCutTakeTheWholeBranch()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, afterKey);
    QFETCH(QString, afterPaste);
    Fixture f;
    f.seed();
    f.select(QStringLiteral("C"));
    f.press(Qt::Key_Space);
    QString seeded = kSeededTree;
    seeded.replace(QStringLiteral("C)"), QStringLiteral("C*)"));
    // The tables write the copied cases with the plain seeded tree, while here C has been ticked.
    // The star is added to match; the cut row already has it, so nothing in it is replaced.
    afterKey.replace(QStringLiteral("B C)"), QStringLiteral("B C*)"));
    QCOMPARE(f.stored(), seeded);
    // A known old text makes sure that the text found later was put there by the key and not left
    // over from an earlier row.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    f.select(start);
    f.press(key, Qt::ControlModifier);
    QCOMPARE(f.stored(), afterKey == kSeededTree ? seeded : afterKey);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QCOMPARE(mime->text(), text);
    // The OPML copy holds the same tree.
    const QByteArray opml = mime->data(QString::fromLatin1(kOpmlMimeType));
    QVERIFY(!opml.isEmpty());
    // Reads the OPML back and writes it as text again. Comparing that with the plain text shows
    // that both formats carry the same nodes, levels and done marks, without fixing the XML
    // itself.
    QCOMPARE(writeOutlineText(readOpml(opml)), text);
    if (key == Qt::Key_X) {
        QCOMPARE(f.messenger.text(), QStringLiteral("Cut \"%1\"").arg(start));
        QCOMPARE(f.messenger.actionLabel(), QStringLiteral("Undo"));
        // One step brings the whole branch back.
        QVERIFY(await(f.tree.history()->undo()));
        QCOMPARE(f.stored(), seeded);
        // The redo does more than test the history: it removes the branch again, so the paste
        // below brings back the one copy. Left undone, A would be in the outline twice.
        QVERIFY(await(f.tree.history()->redo()));
        QCOMPARE(f.stored(), afterKey);
    }
    // Pasted back (what Ctrl+V does with the clipboard's text), it is the same tree.
    await(f.screen.pasteOutlineFlow(f.tree.nodeById(*f.idOf(QStringLiteral("R3"))), mime->text()));
    QCOMPARE(f.stored(), afterPaste);
}

// In the text format a line is a node and its indentation is the level. A break or tab inside a
// title would read back as another node or level, so each has to become a space in the copy. The
// title in the store is not part of this check.
void TestOutlineKeys::copiedTitlesStayOneLine()
{
    Fixture f;
    const qint64 odd = f.store.add(QStringLiteral("two\nlines\tand a tab"));
    f.store.add(QStringLiteral("child"), odd);
    await(f.tree.initialize());
    const CopiedOutline copied = await(copiedSubtree(&f.screen, f.tree.nodeById(odd)));
    QCOMPARE(copied.text, QStringLiteral("- two lines and a tab\n  - child\n"));
    QVERIFY(copied.opml.contains("child"));
}

// Ctrl+Enter on a note changes two things, the task flag and the tick. Both must form one step, or
// an undo would leave B behind as an open task.
void TestOutlineKeys::noteMadeADoneTaskUndoesInOneStep()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("B"));
    f.press(Qt::Key_Return, Qt::ControlModifier);
    const qint64 b = *f.idOf(QStringLiteral("B"));
    // In SQLite || joins strings and is not a logical or. "11" therefore means a task that is
    // done, and "00" after the undo means a note again, with neither flag left over.
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT is_task || completed FROM nodes WHERE id = ?"), {b}).toString(), QStringLiteral("11"));
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.store.db().scalar(QStringLiteral("SELECT is_task || completed FROM nodes WHERE id = ?"), {b}).toString(), QStringLiteral("00"));
    // The file alone is not enough: the node held in memory must have been brought back as well.
    QVERIFY(!f.tree.nodeById(b)->isTask);
}

// Hiding done tasks is a matter of the model's rows. The file keeps the nodes, as the comparison
// with stored() shows, and turning the option off brings them back.
void TestOutlineKeys::hiddenDoneTasksTakeTheirBranch()
{
    Fixture f;
    f.seed();
    f.select(QStringLiteral("C"));
    f.press(Qt::Key_Space);
    f.model.setHideCompleted(true);
    QCOMPARE(f.rows(), QStringLiteral("R1 .A ..A1 ..A2 .B R2 R3"));
    // C's parent R1 takes over, although B is the row left directly above. This is the same choice
    // as when a branch is collapsed around the current row.
    QCOMPARE(f.current(), QStringLiteral("R1")); // the nearest row still shown above it
    // A branch done with Ctrl+Enter goes as a whole; its parent takes over as current.
    f.select(QStringLiteral("A"));
    f.press(Qt::Key_Return, Qt::ControlModifier);
    // A1 and A2 are not done themselves, as the stored tree shows, but they go with A. Left in
    // view, they would be rows without their parent.
    QCOMPARE(f.rows(), QStringLiteral("R1 .B R2 R3"));
    QCOMPARE(f.current(), QStringLiteral("R1"));
    QCOMPARE(f.stored(), QStringLiteral("R1(A*(A1 A2) B C*) R2(X) R3"));
    // Undone, it shows again; shown again, so do the done ones.
    QVERIFY(await(f.tree.history()->undo()));
    QCOMPARE(f.rows(), QStringLiteral("R1 .A ..A1 ..A2 .B R2 R3"));
    f.model.setHideCompleted(false);
    QCOMPARE(f.rows(), kSeededRows);
}

// The outline is three levels deep, so the level keys give three different pictures. The expected
// current row starts from A1 and is A1 itself or, if that is hidden, its nearest ancestor still
// shown.
void TestOutlineKeys::levelsOfTheWholeOutline_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("expanded"); // stored, by title
    QTest::addColumn<QString>("current");  // from A1
    const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+1: the roots only") << int(Qt::Key_1) << ctrl << "R1 R2 R3"
                                            << ""
                                            << "R1";
    QTest::newRow("Ctrl+Shift+Left: collapse all") << int(Qt::Key_Left) << ctrlShift << "R1 R2 R3"
                                                   << ""
                                                   << "R1";
    // Opening to a set level works both ways: R2, which was closed, opens, and A, which was open,
    // closes. R3 has no children and is not marked as expanded.
    QTest::newRow("Ctrl+2: two levels, a collapsed branch opened") << int(Qt::Key_2) << ctrl << "R1 .A .B .C R2 .X R3"
                                                                   << "R1,R2"
                                                                   << "A";
    QTest::newRow("Ctrl+3: three levels") << int(Qt::Key_3) << ctrl << "R1 .A ..A1 ..A2 .B .C R2 .X R3"
                                          << "A,R1,R2"
                                          << "A1";
    QTest::newRow("Ctrl+Shift+Right: expand all") << int(Qt::Key_Right) << ctrlShift << "R1 .A ..A1 ..A2 .B .C R2 .X R3"
                                                  << "A,R1,R2"
                                                  << "A1";
}

void TestOutlineKeys::levelsOfTheWholeOutline()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, rows);
    QFETCH(QString, expanded);
    QFETCH(QString, current);
    Fixture f;
    f.seed();
    f.select(QStringLiteral("A1"));
    f.press(key, Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(f.rows(), rows);
    // group_concat gives NULL when no row matches, which is the state after collapsing all, and
    // COALESCE turns that into an empty string. The inner query sorts by title so that the list
    // does not follow the order of insertion.
    QCOMPARE(f.store.db()
                 .scalar(QStringLiteral("SELECT COALESCE(group_concat(title), '') FROM "
                                        "(SELECT title FROM nodes WHERE is_expanded = 1 ORDER BY title)"))
                 .toString(),
             expanded);
    QCOMPARE(f.current(), current);
    QCOMPARE(f.stored(), kSeededTree); // nothing else changed
    // What the store holds is what a fresh load shows.
    TreeProvider fresh(f.store.repo.get());
    await(fresh.initialize());
    OutlineModel freshRows(&fresh);
    QStringList titles;
    for (int i = 0; i < freshRows.count(); ++i)
        titles << QString(freshRows.data(freshRows.index(i), OutlineModel::DepthRole).toInt(), QLatin1Char('.'))
                + freshRows.data(freshRows.index(i), OutlineModel::TitleRole).toString();
    QCOMPARE(titles.join(QLatin1Char(' ')), rows);
}

// The targets lie one step further away each time: already visible, inside one closed branch, and
// inside two. For Y both R2 and X must open, so the expected rows show "X" and then "..Y".
void TestOutlineKeys::goToMakesTheNodeCurrent_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("rows");
    QTest::newRow("a row in view") << "B" << kSeededRows;
    QTest::newRow("under a collapsed root") << "X"
                                            << "R1 .A ..A1 ..A2 .B .C R2 .X R3";
    QTest::newRow("two levels down, the lower not loaded") << "Y"
                                                           << "R1 .A ..A1 ..A2 .B .C R2 .X ..Y R3";
}

// Ctrl+K, a name picked (Enter): the node is the current row, its branch open in view and in the
// file, and the keys go on from it. Alt+Enter instead opens its page and leaves the row alone.
void TestOutlineKeys::goToMakesTheNodeCurrent()
{
    QFETCH(QString, target);
    QFETCH(QString, rows);
    Fixture f;
    f.seed();
    // X gets a child of its own; X is collapsed, so its children are not loaded.
    f.store.add(QStringLiteral("Y"), *f.idOf(QStringLiteral("X")));
    // Y was written to the store behind the provider's back, so the tree has to read it again. The
    // rows stay as seeded because Y sits under two closed branches.
    await(f.tree.reload());
    QCOMPARE(f.rows(), kSeededRows);
    f.select(QStringLiteral("R3"));
    // The controller only asks for the dialog; the fixture does not connect that request to the
    // screen. Without this line Ctrl+K would send its signal and nothing would open.
    QObject::connect(&f.keys, &Keys::goToRequested, &f.screen, &MainScreen::goTo);
    const qint64 id = *f.idOf(target);
    // The dialog answers with a map whose key names the choice: "showInOutline" makes the node
    // current, and "open", used further down, opens its page. The value is the node's id in both.
    f.host.answer(QString::fromLatin1(dialogkind::GoTo), QVariantMap{{QStringLiteral("showInOutline"), id}});
    f.press(Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(f.current(), target);
    QCOMPARE(f.keys.currentNodeId(), id);
    // The branches on the way must have been opened and nothing else changed, so the rows are
    // compared as a whole.
    QCOMPARE(f.rows(), rows);
    // The branch stays open after a restart: the expansions are in the file.
    TreeProvider again(f.store.repo.get());
    OutlineModel model(&again);
    await(again.initialize());
    QStringList shown;
    for (int i = 0; i < model.count(); ++i)
        shown << QString(model.data(model.index(i), OutlineModel::DepthRole).toInt(), QLatin1Char('.'))
                + model.data(model.index(i), OutlineModel::TitleRole).toString();
    QCOMPARE(shown.join(QLatin1Char(' ')), rows);
    // The keys act on it at once.
    f.press(Qt::Key_Up);
    // None of the targets is the first row, so Up must move away from it. That shows the
    // controller really works from the new row and has not just reported it.
    QVERIFY(f.current() != target);

    // Alt+Enter: its page opens; the current row does not move.
    f.select(QStringLiteral("R1"));
    f.host.answer(QString::fromLatin1(dialogkind::GoTo), QVariantMap{{QStringLiteral("open"), id}});
    // The page editor is cancelled by script so that the flow can end. The test only needs to know
    // that it was asked for, and for which node.
    f.host.cancelNext(QString::fromLatin1(dialogkind::PageEditor));
    f.press(Qt::Key_K, Qt::ControlModifier);
    QTRY_COMPARE(f.host.asks().last().kind, QString::fromLatin1(dialogkind::PageEditor));
    QCOMPARE(f.host.asks().last().params.value(QStringLiteral("nodeId")).toLongLong(), id);
    QCOMPARE(f.current(), QStringLiteral("R1"));
}

// Starts the Qt application that the clipboard and the waiting comparisons need, then runs the
// slots. Since the class with Q_OBJECT is defined in a .cpp file, the generated .moc file must be
// included at its end, or the program would not link.
QTEST_MAIN(TestOutlineKeys)
#include "test_outline_keys.moc"

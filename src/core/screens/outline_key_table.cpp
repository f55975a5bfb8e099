/*
 * Turns a key press into a named action and supplies the text of the page that lists the keys.
 * Outside title editing the answer comes from a scan of a fixed table; inside it a switch decides,
 * because there the result also depends on the field's content and the clipboard. Both paths first
 * reduce the modifiers to the same four flags, and both only name an action: nothing is run or
 * changed here. The listed shortcuts are separate hand-written strings, so a changed binding
 * reaches the page only when its line is edited too.
 */
#include "outline_key_controller.h"

#include <QCoreApplication>

// The outline's key tables: which key does what, outside title editing and while a title is
// edited in the row, and the "Keyboard shortcuts" page that lists them.

namespace twiglore {

namespace {

// Keypad keys arrive with the keypad flag; the table ignores it.
Qt::KeyboardModifiers meaningful(Qt::KeyboardModifiers modifiers)
{
    // Both lookups compare modifiers for equality, so a stray flag would stop a match: keypad
    // Enter arrives as Key_Enter with KeypadModifier and, once masked, equals the plain Enter row.
    // Meta is kept although no binding uses it, so Meta+Up matches nothing instead of acting as
    // plain Up.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// One line of the page, held as untranslated source text. QT_TRANSLATE_NOOP only marks the
// literals for extraction; the translation happens in shortcutList(), because this static array is
// initialised before a translator can be installed.
struct ShortcutLine
{
    // Display text only, never parsed into key codes; one line may cover several bindings, such as
    // "Home / End". It is translated like the description, since key names differ between
    // languages.
    const char *keys;
    // Looked up in the "Shortcuts" context, which must be the same in the marker macro and in the
    // translate() call, or the translation isn't found.
    const char *text;
};

// What the "Keyboard shortcuts" page lists, in reading order; every key of the tables below and
// the screen's own shortcuts.
const ShortcutLine kShortcutLines[] = {
    {QT_TRANSLATE_NOOP("Shortcuts", "Up / Down"), QT_TRANSLATE_NOOP("Shortcuts", "Previous / next row")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Home / End"), QT_TRANSLATE_NOOP("Shortcuts", "First / last row")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Page Up / Page Down"), QT_TRANSLATE_NOOP("Shortcuts", "One screenful up / down")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Right"), QT_TRANSLATE_NOOP("Shortcuts", "Expand, or go to the first child")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Left"), QT_TRANSLATE_NOOP("Shortcuts", "Collapse, or go to the parent")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Enter"), QT_TRANSLATE_NOOP("Shortcuts", "Open the page (beside the outline: with the keyboard in it)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Space"), QT_TRANSLATE_NOOP("Shortcuts", "Tick or untick a task")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Enter"), QT_TRANSLATE_NOOP("Shortcuts", "Tick or untick a task; a note becomes a done task")},
    {QT_TRANSLATE_NOOP("Shortcuts", "F2"), QT_TRANSLATE_NOOP("Shortcuts", "Rename in place (Enter saves, Escape cancels)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Delete"), QT_TRANSLATE_NOOP("Shortcuts", "Delete (asks first)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Menu or Shift+F10"), QT_TRANSLATE_NOOP("Shortcuts", "Node menu")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Shift+Up / Down (Alt+Shift+Up / Down)"), QT_TRANSLATE_NOOP("Shortcuts", "Move among siblings; at either end, on into the neighbouring branch")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Tab"), QT_TRANSLATE_NOOP("Shortcuts", "Make it the last child of the row above")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Shift+Tab"), QT_TRANSLATE_NOOP("Shortcuts", "Make it the next sibling of its parent")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Alt+Enter or Insert"), QT_TRANSLATE_NOOP("Shortcuts", "New row below, typed in place (on an expanded parent: its first child)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Enter"), QT_TRANSLATE_NOOP("Shortcuts", "Save and start the next row")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Tab / Shift+Tab"), QT_TRANSLATE_NOOP("Shortcuts", "Indent / outdent the row")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Up / Down"), QT_TRANSLATE_NOOP("Shortcuts", "Save and edit the row above / below")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Escape"), QT_TRANSLATE_NOOP("Shortcuts", "Stop typing (a new row keeps what was typed, a rename with F2 is cancelled)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Backspace in an empty new row"), QT_TRANSLATE_NOOP("Shortcuts", "Remove it and edit the row above")},
    {QT_TRANSLATE_NOOP("Shortcuts", "While typing a title: Ctrl+V with several lines"), QT_TRANSLATE_NOOP("Shortcuts", "Paste them as rows below")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Shift+Left or Ctrl+1"), QT_TRANSLATE_NOOP("Shortcuts", "Collapse all")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+2 / Ctrl+3"), QT_TRANSLATE_NOOP("Shortcuts", "Expand to level 2 / 3")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Shift+Right"), QT_TRANSLATE_NOOP("Shortcuts", "Expand all")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Alt+Right"), QT_TRANSLATE_NOOP("Shortcuts", "Zoom into the row: only its branch shows")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Alt+Left"), QT_TRANSLATE_NOOP("Shortcuts", "Zoom out one level")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Shift+Up / Down or Shift+click"), QT_TRANSLATE_NOOP("Shortcuts", "Select sibling rows: keys act on all")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Escape or a plain arrow"), QT_TRANSLATE_NOOP("Shortcuts", "Clear the selection")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+C"), QT_TRANSLATE_NOOP("Shortcuts", "Copy the row with its branch (as an indented list and as OPML)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+X"), QT_TRANSLATE_NOOP("Shortcuts", "Cut the row with its branch")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+V"), QT_TRANSLATE_NOOP("Shortcuts", "Paste lines as rows below")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Z"), QT_TRANSLATE_NOOP("Shortcuts", "Undo")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Shift+Z or Ctrl+Y"), QT_TRANSLATE_NOOP("Shortcuts", "Redo")},
    {QT_TRANSLATE_NOOP("Shortcuts", "F6"), QT_TRANSLATE_NOOP("Shortcuts", "With the page beside the outline: the keyboard to the page and back")},
    {QT_TRANSLATE_NOOP("Shortcuts", "In the page beside the outline: Escape"), QT_TRANSLATE_NOOP("Shortcuts", "Back to the outline")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+N"), QT_TRANSLATE_NOOP("Shortcuts", "New note")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+T"), QT_TRANSLATE_NOOP("Shortcuts", "New task")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+Shift+N"), QT_TRANSLATE_NOOP("Shortcuts", "Quick capture")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+F"), QT_TRANSLATE_NOOP("Shortcuts", "Search")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+K"), QT_TRANSLATE_NOOP("Shortcuts", "Go to a node by name (Enter: its row, Alt+Enter: its page)")},
    {QT_TRANSLATE_NOOP("Shortcuts", "F1"), QT_TRANSLATE_NOOP("Shortcuts", "Help")},
    {QT_TRANSLATE_NOOP("Shortcuts", "Ctrl+/"), QT_TRANSLATE_NOOP("Shortcuts", "Keyboard shortcuts")},
};

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A key with two names needs a row for each: Return is the main key and Enter the
// keypad one, and Shift+Tab may arrive as Backtab or as Tab, with or without the Shift flag.
const std::vector<OutlineKeyController::Binding> &OutlineKeyController::bindings()
{
    // Each pair of key and modifiers occurs once, so the order of rows has no effect now; if a
    // pair were repeated, the earlier row would win and the later one would never be reached.
    static const std::vector<Binding> table = {
        {Qt::Key_Up, Qt::NoModifier, PreviousRow},
        {Qt::Key_Down, Qt::NoModifier, NextRow},
        {Qt::Key_Home, Qt::NoModifier, FirstRow},
        {Qt::Key_End, Qt::NoModifier, LastRow},
        {Qt::Key_PageUp, Qt::NoModifier, PageUp},
        {Qt::Key_PageDown, Qt::NoModifier, PageDown},
        {Qt::Key_Right, Qt::NoModifier, ExpandOrFirstChild},
        {Qt::Key_Left, Qt::NoModifier, CollapseOrParent},
        {Qt::Key_Return, Qt::NoModifier, Open},
        {Qt::Key_Enter, Qt::NoModifier, Open},
        {Qt::Key_Space, Qt::NoModifier, ToggleTask},
        {Qt::Key_Return, Qt::ControlModifier, Complete},
        {Qt::Key_Enter, Qt::ControlModifier, Complete},
        {Qt::Key_F2, Qt::NoModifier, Rename},
        {Qt::Key_Delete, Qt::NoModifier, Delete},
        {Qt::Key_Menu, Qt::NoModifier, Menu},
        {Qt::Key_F10, Qt::ShiftModifier, Menu},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, MoveUp},
        {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, MoveDown},
        {Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, MoveUp},
        {Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier, MoveDown},
        {Qt::Key_Tab, Qt::NoModifier, Indent},
        {Qt::Key_Backtab, Qt::ShiftModifier, Outdent},
        {Qt::Key_Backtab, Qt::NoModifier, Outdent},
        {Qt::Key_Tab, Qt::ShiftModifier, Outdent},
        {Qt::Key_Return, Qt::AltModifier, NewSibling},
        {Qt::Key_Enter, Qt::AltModifier, NewSibling},
        {Qt::Key_Insert, Qt::NoModifier, NewSibling},
        {Qt::Key_Slash, Qt::ControlModifier, Shortcuts},
        {Qt::Key_K, Qt::ControlModifier, GoTo},
        {Qt::Key_V, Qt::ControlModifier, Paste},
        {Qt::Key_C, Qt::ControlModifier, Copy},
        {Qt::Key_X, Qt::ControlModifier, Cut},
        {Qt::Key_1, Qt::ControlModifier, ShowLevel1},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, ShowLevel1},
        {Qt::Key_2, Qt::ControlModifier, ShowLevel2},
        {Qt::Key_3, Qt::ControlModifier, ShowLevel3},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, ShowAllLevels},
        {Qt::Key_Right, Qt::AltModifier, ZoomIn},
        {Qt::Key_Left, Qt::AltModifier, ZoomOut},
        {Qt::Key_Up, Qt::ShiftModifier, SelectUp},
        {Qt::Key_Down, Qt::ShiftModifier, SelectDown},
        {Qt::Key_Escape, Qt::NoModifier, ClearSelection},
    };
    return table;
}

// A linear scan is enough for a table this small that is read once per key press.
OutlineKeyController::Action OutlineKeyController::actionFor(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = meaningful(modifiers);
    for (const Binding &binding : bindings()) {
        // The modifiers must match exactly, not merely include the row's: Shift+Up gives SelectUp,
        // Ctrl+Shift+Up gives MoveUp, and Ctrl+Up, which has no row, gives NoAction.
        if (binding.key == key && binding.modifiers == mods)
            return binding.action;
    }
    // Also the answer for keys that the shortcuts page lists but the table doesn't hold, such as
    // Ctrl+Z or F6.
    return NoAction;
}

// NoEditAction means the key has no outline meaning while typing and is left to the text field, so
// a case added here takes that key away from normal text editing.
OutlineKeyController::EditAction OutlineKeyController::editActionFor(int key, Qt::KeyboardModifiers modifiers, bool textEmpty, bool linesToPaste)
{
    const Qt::KeyboardModifiers mods = meaningful(modifiers);
    const bool plain = mods == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter and Alt+Enter, which complete a task or start a row outside editing, have no
        // action here.
        return plain ? SaveAndAddNext : NoEditAction;
    case Qt::Key_Tab:
        return plain ? IndentEdited : mods == Qt::ShiftModifier ? OutdentEdited
                                                                : NoEditAction;
    case Qt::Key_Backtab:
        // Backtab already implies Shift, so it outdents whether or not the flag comes with it.
        return plain || mods == Qt::ShiftModifier ? OutdentEdited : NoEditAction;
    case Qt::Key_Up:
        // Only the plain arrow leaves the row; Shift+Up, which selects rows outside editing,
        // yields no action here.
        return plain ? SaveAndEditAbove : NoEditAction;
    case Qt::Key_Down:
        return plain ? SaveAndEditBelow : NoEditAction;
    case Qt::Key_Escape:
        // Modifiers are ignored, so Shift+Escape ends typing as well, whereas actionFor() accepts
        // only a plain Escape.
        return CancelOrLeave;
    case Qt::Key_V:
        // With a single line on the clipboard this gives NoEditAction, so the text can go into the
        // title at the cursor like any other paste.
        return mods == Qt::ControlModifier && linesToPaste ? PasteLines : NoEditAction;
    case Qt::Key_Insert:
        // Plain Insert, which starts a new row outside editing, does nothing here.
        return mods == Qt::ShiftModifier && linesToPaste ? PasteLines : NoEditAction;
    case Qt::Key_Backspace:
        // With "a" in the field the key is left to delete that character; only an empty field
        // gives the action. Whether the row is new or already saved isn't known here, so whoever
        // runs the action has to tell them apart.
        return plain && textEmpty ? RemoveEmptyAndEditAbove : NoEditAction;
    default:
        return NoEditAction;
    }
}

// Built afresh on every call, so the texts follow the translators installed at that moment;
// without a matching translation, translate() returns the source text.
QVariantList OutlineKeyController::shortcutList()
{
    QVariantList list;
    // The array's order becomes the reading order of the page. The map keys "keys" and "text" are
    // looked up by name by whoever shows the list, so renaming one here has to be matched there.
    for (const ShortcutLine &line : kShortcutLines)
        list.append(QVariantMap{{QStringLiteral("keys"), QCoreApplication::translate("Shortcuts", line.keys)},
                                {QStringLiteral("text"), QCoreApplication::translate("Shortcuts", line.text)}});
    return list;
}

} // namespace twiglore

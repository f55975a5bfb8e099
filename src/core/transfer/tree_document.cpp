/*
 * Reads the parsed JSON of a ".tree" document and hands its nodes to callbacks in depth-first
 * order. walkTreeDocument keeps its own stack of child lists, turns each object into a
 * DocumentNode and reports it before its children. The member helpers check a value's type before
 * reading it, so a missing or mistyped member becomes an absent value, false or a default instead
 * of an exception.
 */
#include "tree_document.h"

#include <QCoreApplication>

#include <vector>

#include <nlohmann/json.hpp>

#include "model/errors.h"

namespace twiglore {

void refuseTooDeepDocument()
{
    throw FormatError(QCoreApplication::translate("DataIo", "The document nests deeper than %1 levels.").arg(kMaxDocumentDepth));
}

using nlohmann::ordered_json;

namespace {

std::optional<QString> textMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const auto &s = it->get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool flagMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const ordered_json *childrenOf(const ordered_json &object)
{
    const auto it = object.find("children");
    // An empty array counts as no children, so such a node is entered with hasChildren false and
    // left at once.
    return it != object.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

} // namespace

DocumentNode DocumentNode::from(const ordered_json &object)
{
    DocumentNode node;
    // "Untitled" stands in for a missing or non-string title; an empty string stays empty.
    node.title = textMember(object, "title").value_or(QStringLiteral("Untitled"));
    node.content = textMember(object, "content");
    node.isTask = flagMember(object, "isTask");
    node.completed = flagMember(object, "completed");
    node.isCode = flagMember(object, "isCode");
    if (const std::optional<QString> due = textMember(object, "dueDate"); due && !due->isEmpty())
        node.dueDate = DateTime::parse(*due);
    node.repeat = textMember(object, "repeat");
    return node;
}

void walkTreeDocument(const ordered_json &document,
                      const std::function<void(const DocumentNode &, int, bool)> &enter,
                      const std::function<void(int)> &leave)
{
    if (!document.is_object())
        return;
    const auto tree = document.find("tree");
    if (tree == document.end() || !tree->is_array())
        return;
    struct Level
    {
        const ordered_json *elements;
        size_t next;
    };
    // One level per open child list, so a node's depth is the stack size minus 1: the document's
    // own list alone gives 0.
    std::vector<Level> stack{{&*tree, 0}};
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.elements->size()) {
            stack.pop_back();
            // The node whose children these were is done (none for the document's own list).
            if (!stack.empty() && leave)
                leave(int(stack.size()) - 1);
            continue;
        }
        // next moves on before anything is pushed: push_back may reallocate the stack and leave
        // the level reference dangling.
        const ordered_json &element = (*level.elements)[level.next++];
        if (!element.is_object())
            continue;
        const int depth = int(stack.size()) - 1;
        const ordered_json *children = childrenOf(element);
        enter(DocumentNode::from(element), depth, children != nullptr);
        if (children)
            stack.push_back({children, 0});
        else if (leave)
            leave(depth);
    }
}

} // namespace twiglore

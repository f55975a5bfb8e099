#include "opml_writer.h"

#include <array>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "exported_tree.h"
#include "model/node_columns.h"
#include "opml_reader.h"

namespace twiglore {

// A new node column: does OPML carry it (an attribute of ours beside `_note`)?
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the OPML writer (transfer/opml_writer.cpp) and reader (transfer/opml_reader.cpp)");

namespace {

/// What a byte of text becomes in the file: as it is (empty entry), left out (XML 1.0 has no place
/// for the controls other than tab, line feed and carriage return), or escaped. In an attribute the
/// three blanks are escaped too, so that a reader's normalization keeps them.
struct Escapes
{
    std::array<std::string_view, 256> as{};
    std::array<bool, 256> special{};
};

constexpr Escapes escapesFor(bool attribute)
{
    Escapes e;
    for (int c = 0; c < 0x20; ++c) {
        e.special[size_t(c)] = true;
        e.as[size_t(c)] = std::string_view();
    }
    const auto set = [&e](unsigned char c, std::string_view to) {
        e.special[c] = true;
        e.as[c] = to;
    };
    set('<', "&lt;");
    set('>', "&gt;");
    set('&', "&amp;");
    set('"', "&quot;");
    if (attribute) {
        set('\t', "&#9;");
        set('\n', "&#10;");
        set('\r', "&#13;");
    } else {
        set('\t', "\t");
        set('\n', "\n");
        set('\r', "\r");
    }
    // The lead byte of U+FFFE and U+FFFF, which XML cannot hold either; checked where it stands.
    e.special[0xEF] = true;
    return e;
}

constexpr Escapes kAttributeEscapes = escapesFor(true);
constexpr Escapes kTextEscapes = escapesFor(false);

/// Whether the UTF-8 at `at` (of `left` bytes) is U+FFFE or U+FFFF.
bool isNonCharacter(const char *at, size_t left)
{
    return left >= 3 && static_cast<unsigned char>(at[1]) == 0xBF
        && (static_cast<unsigned char>(at[2]) == 0xBE || static_cast<unsigned char>(at[2]) == 0xBF);
}

/// Appends `text` escaped for XML, without what XML cannot hold.
void appendEscaped(ByteSink &out, std::string_view text, const Escapes &escapes)
{
    const char *copied = text.data();
    const char *const end = text.data() + text.size();
    for (const char *at = copied; at != end; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (!escapes.special[c])
            continue;
        if (c == 0xEF) {
            if (!isNonCharacter(at, size_t(end - at)))
                continue;
            out.append(std::string_view(copied, size_t(at - copied)));
            at += 2;
            copied = at + 1;
            continue;
        }
        out.append(std::string_view(copied, size_t(at - copied)));
        out.append(escapes.as[c]);
        copied = at + 1;
    }
    out.append(std::string_view(copied, size_t(end - copied)));
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Whether a character reference that `opmlTextToTitle` decodes starts at `text[at]` (an "&"):
/// "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;", "&#" and 1-7 digits, "&#x" and 1-6 hex
/// digits, each closed by ";".
bool startsDecodedReference(std::string_view text, size_t at)
{
    const std::string_view rest = text.substr(at + 1);
    for (const std::string_view name : {"amp;", "lt;", "gt;", "quot;", "apos;", "nbsp;"}) {
        if (rest.starts_with(name))
            return true;
    }
    if (rest.empty() || rest[0] != '#')
        return false;
    size_t i = 1;
    const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    if (hex)
        ++i;
    const size_t first = i;
    const size_t most = hex ? 6 : 7;
    while (i < rest.size() && i - first < most && (hex ? isHexDigit(rest[i]) : isDigit(rest[i])))
        ++i;
    return i > first && i < rest.size() && rest[i] == ';';
}

/// The title as the `text` attribute holds it (`titleToOpmlText`, then escaped): only what a
/// reader would take for a tag ("<" before a letter or "/") or a decoded reference is escaped once
/// more, as "&lt;" and "&amp;" in the title's own text.
void appendTitleAttribute(ByteSink &out, std::string_view title)
{
    size_t copied = 0;
    for (size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        std::string_view replacement;
        if (c == '<' && i + 1 < title.size() && (title[i + 1] == '/' || isAsciiLetter(title[i + 1])))
            replacement = "&amp;lt;";
        else if (c == '&' && startsDecodedReference(title, i))
            replacement = "&amp;amp;";
        else
            continue;
        appendEscaped(out, title.substr(copied, i - copied), kAttributeEscapes);
        out.append(replacement);
        copied = i + 1;
    }
    appendEscaped(out, title.substr(copied), kAttributeEscapes);
}

void attribute(ByteSink &out, std::string_view name)
{
    out.append(' ');
    out.append(name);
    out.append("=\"");
}

/// The attributes of one node's `<outline>`: every field of a node that OPML carries is written
/// here, in this order, and read back by `readOpml` under the same names.
void writeOutlineAttributes(ByteSink &out, const ExportNode &node)
{
    attribute(out, opmlattr::Text);
    appendTitleAttribute(out, node.title);
    out.append('"');
    if (node.content && !node.content->empty()) {
        attribute(out, opmlattr::Note);
        appendEscaped(out, *node.content, kAttributeEscapes);
        out.append('"');
    }
    // Present on every task, so an open task stays a task.
    if (node.isTask) {
        attribute(out, opmlattr::Complete);
        out.append(node.completed ? std::string_view("true\"") : std::string_view("false\""));
    }
    if (node.dueDate) {
        attribute(out, opmlattr::Due);
        appendEscaped(out, *node.dueDate, kAttributeEscapes);
        out.append('"');
    }
    if (node.isCode) {
        attribute(out, opmlattr::Code);
        out.append("true\"");
    }
    // A repeating task's schedule, as its RFC 5545 rule text.
    if (node.isTask && node.repeat) {
        attribute(out, opmlattr::Repeat);
        appendEscaped(out, *node.repeat, kAttributeEscapes);
        out.append('"');
    }
}

} // namespace

QByteArray writeOpml(const ExportWalk &walk)
{
    ByteSink out(qint64(0));
    writeOpml(walk, out);
    return out.take();
}

void writeOpml(const ExportWalk &walk, ByteSink &out)
{
    // Per node about 30 bytes of element and attribute names, plus its line's indentation, plus its
    // texts (a little more escaped).
    out.reserve(1024 + walk.nodeCount() * 40 + walk.depthSum() * 2 + walk.textBytes() + walk.textBytes() / 16);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n    <title>");
    appendEscaped(out, walk.subtreeRoot().value_or("Twiglore export"), kTextEscapes);
    out.append("</title>\n  </head>\n");
    if (walk.nodeCount() == 0) {
        out.append("  <body/>\n</opml>\n");
        return;
    }
    out.append("  <body>\n");
    // Whether the outline at each depth is still open (it has children).
    std::vector<bool> open;
    walk.walk(
        [&out, &open](const ExportNode &node, int depth, bool children) {
            out.appendSpaces(4 + 2 * qint64(depth));
            out.append("<outline");
            writeOutlineAttributes(out, node);
            out.append(children ? std::string_view(">\n") : std::string_view("/>\n"));
            if (size_t(depth) >= open.size())
                open.resize(size_t(depth) + 1);
            open[size_t(depth)] = children;
        },
        [&out, &open](int depth) {
            if (!open[size_t(depth)])
                return;
            open[size_t(depth)] = false;
            out.appendSpaces(4 + 2 * qint64(depth));
            out.append("</outline>\n");
        });
    out.append("  </body>\n</opml>\n");
}

QByteArray writeOpml(const nlohmann::ordered_json &document)
{
    return writeOpml(DocumentWalk(document));
}

} // namespace twiglore

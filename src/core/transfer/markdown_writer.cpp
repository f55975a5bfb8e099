#include "markdown_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QChar>

#include <nlohmann/json.hpp>

#include "exported_tree.h"
#include "markdown_reader.h"
#include "model/node_columns.h"
#include "model/timestamps.h"

namespace twiglore {

// A new node column: does the Markdown export show it? (A repeat rule does not: it is a task
// setting, and a reader of the file has the due date.)
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the Markdown writer (transfer/markdown_writer.cpp)");

namespace {

/// The blanks of the line rules below (a regular expression's "\s", ASCII only).
bool isBlankByte(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The characters that start inline markup, escaped wherever they stand (and "&", escaped where it
/// starts a character reference).
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (const char c : std::string_view("\\`*_[]<>~|&"))
        special[static_cast<unsigned char>(c)] = true;
    return special;
}();

/// Whether a character reference starts at `text[at]` (an "&"): "&#" and digits, "&#x" and hex
/// digits, or "&" and a name of letters and digits starting with a letter, closed by ";".
bool startsReference(std::string_view text, size_t at)
{
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const size_t first = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) != 0 : isDigit(text[i])))
            ++i;
        if (i == first && hex) {
            // "&#x;" is no hex reference; "x" is not a digit either.
            return false;
        }
        return i > first && i < text.size() && text[i] == ';';
    }
    if (i >= text.size() || !isAsciiLetter(text[i]))
        return false;
    while (i < text.size() && (isAsciiLetter(text[i]) || isDigit(text[i])))
        ++i;
    return i < text.size() && text[i] == ';';
}

void put(std::string &out, char c)
{
    out += c;
}

void put(ByteSink &out, char c)
{
    out.append(c);
}

/// Appends `line` escaped (see `escapeMarkdownLine`).
template <typename Out>
void appendEscapedLine(Out &out, std::string_view line)
{
    // What only counts at the start of a line (after blanks): headings, bullets, rules, setext
    // underlines ("#", "+", "-", "="; a quote's ">" is escaped as inline markup) and numbered items
    // ("1." or "1)"): a backslash before the mark.
    size_t mark = std::string_view::npos;
    size_t start = 0;
    while (start < line.size() && isBlankByte(line[start]))
        ++start;
    if (start < line.size()) {
        const char c = line[start];
        if (c == '#' || c == '+' || c == '=' || c == '-') {
            mark = start;
        } else {
            size_t digits = start;
            while (digits < line.size() && isDigit(line[digits]) && digits - start < 9)
                ++digits;
            if (digits > start && digits < line.size() && (line[digits] == '.' || line[digits] == ')'))
                mark = digits;
        }
    }
    size_t copied = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool escape = kSpecial[static_cast<unsigned char>(c)] && (c != '&' || startsReference(line, i));
        if (!escape && i != mark)
            continue;
        out.append(line.substr(copied, i - copied));
        put(out, '\\');
        copied = i;
    }
    out.append(line.substr(copied));
}

/// Whether `text` holds nothing but blanks (as `QString::trimmed` counts them: Unicode's too).
bool isBlank(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c != ' ' && (c < '\t' || c > '\r'))
                return false;
            ++i;
            continue;
        }
        // The texts are valid UTF-8: decode one character.
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2
                                                   : 1;
        char32_t code = c & (0x3F >> more);
        for (int k = 1; k <= more && i + size_t(k) < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        if (!QChar::isSpace(code))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

/// The longest run of backticks in `text`.
size_t longestBacktickRun(std::string_view text)
{
    size_t longest = 0;
    size_t run = 0;
    for (const char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

/// The lines of a page: split at "\n", "\r\n" and "\r".
void linesOf(std::string_view text, std::vector<std::string_view> &lines)
{
    lines.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
}

/// The due dates as the bullet lines show them, each worked out once: finding the local day takes
/// the time zone's rules, and many tasks share a due date.
class DueTexts
{
public:
    /// The text for a due date in its document form; empty when it reads as no date.
    const std::string &of(std::string_view due)
    {
        const std::string key(due);
        if (const auto it = m_texts.find(key); it != m_texts.end())
            return it->second;
        if (m_texts.size() >= 4096)
            m_texts.clear();
        std::string text;
        if (const std::optional<DateTime> parsed = DateTime::parse(QString::fromUtf8(due.data(), qsizetype(due.size()))))
            text = markdownDueText(*parsed).toStdString();
        return m_texts.emplace(key, std::move(text)).first->second;
    }

private:
    std::unordered_map<std::string, std::string> m_texts;
};

/// The bullet line of one node: marker, task box, title and due date. With `appendPageBlock`, the
/// one place where a node's fields are written; `readMarkdown` reads them back.
void appendItemLine(std::string &line, const ExportNode &node, size_t indent, DueTexts &dueTexts)
{
    line.assign(indent, ' ');
    line += "- ";
    if (node.isTask)
        line += node.completed ? "[x] " : "[ ] ";
    const size_t titleStart = line.size();
    // A title is one line: its breaks become blanks.
    if (node.title.find_first_of("\r\n") == std::string_view::npos) {
        appendEscapedLine(line, node.title);
    } else {
        std::string title(node.title);
        size_t kept = 0;
        for (size_t i = 0; i < title.size(); ++i) {
            if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n')
                ++i;
            title[kept++] = title[i] == '\n' || title[i] == '\r' ? ' ' : title[i];
        }
        title.resize(kept);
        appendEscapedLine(line, title);
    }
    // A title that ends like a due date is no due date: its colon is escaped. Only the last word
    // can end the line, and it must start with "due:" and a date.
    size_t word = line.size();
    while (word > titleStart && !isBlankByte(line[word - 1]))
        --word;
    const std::string_view last = std::string_view(line).substr(word);
    const auto dateAt = [&last](size_t at) {
        static constexpr std::string_view kShape = "dddd-dd-dd";
        if (last.size() < at + kShape.size())
            return false;
        for (size_t i = 0; i < kShape.size(); ++i) {
            const char c = last[at + i];
            if (kShape[i] == 'd' ? !isDigit(c) : c != kShape[i])
                return false;
        }
        return true;
    };
    if (last.starts_with("due:") && dateAt(4))
        line.insert(word + 3, 1, '\\');
    while (line.ends_with(' '))
        line.pop_back();
    if (node.dueDate) {
        if (const std::string &due = dueTexts.of(*node.dueDate); !due.empty()) {
            line += " due:";
            line += due;
        }
    }
    line += '\n';
}

/// The page of one node as a block under its bullet, indented to the bullet's text: a text page
/// after an empty line, a code page fenced (also when empty, so the code mode comes back).
/// `lines` is room for the page's lines, reused from node to node.
void appendPageBlock(ByteSink &out, const ExportNode &node, size_t indent, std::vector<std::string_view> &lines)
{
    const bool blank = !node.content || isBlank(*node.content);
    if (blank && !node.isCode)
        return;
    const qint64 blockIndent = qint64(indent) + 2;
    lines.clear();
    if (!blank)
        linesOf(*node.content, lines);
    while (!lines.empty() && isBlank(lines.back()))
        lines.pop_back();
    if (node.isCode) {
        const size_t runs = blank ? 0 : longestBacktickRun(*node.content);
        const std::string fence(std::max<size_t>(3, runs + 1), '`');
        out.appendSpaces(blockIndent);
        out.append(fence);
        out.append('\n');
        for (const std::string_view text : lines) {
            if (!text.empty()) {
                out.appendSpaces(blockIndent);
                out.append(text);
            }
            out.append('\n');
        }
        out.appendSpaces(blockIndent);
        out.append(fence);
        out.append('\n');
        return;
    }
    // The empty line makes the page a paragraph of its own rather than more of the title.
    out.append('\n');
    for (const std::string_view text : lines) {
        if (!isBlank(text)) {
            out.appendSpaces(blockIndent);
            appendEscapedLine(out, text);
        }
        out.append('\n');
    }
}

} // namespace

QString escapeMarkdownLine(const QString &line)
{
    std::string out;
    appendEscapedLine(out, line.toStdString());
    return QString::fromStdString(out);
}

QByteArray writeMarkdown(const ExportWalk &walk)
{
    ByteSink out(qint64(0));
    writeMarkdown(walk, out);
    return out.take();
}

void writeMarkdown(const ExportWalk &walk, ByteSink &out)
{
    out.reserve(1024 + walk.nodeCount() * 16 + walk.depthSum() * 4 + walk.textBytes() + walk.textBytes() / 8);
    // Room for a node's bullet line and its page's lines, reused from node to node.
    std::string line;
    std::vector<std::string_view> lines;
    DueTexts dueTexts;
    walk.walk(
        [&out, &line, &lines, &dueTexts](const ExportNode &node, int depth, bool) {
            const size_t indent = size_t(depth) * 2;
            appendItemLine(line, node, indent, dueTexts);
            out.append(line);
            appendPageBlock(out, node, indent, lines);
        },
        {});
}

QByteArray writeMarkdown(const nlohmann::ordered_json &document)
{
    return writeMarkdown(DocumentWalk(document));
}

} // namespace twiglore

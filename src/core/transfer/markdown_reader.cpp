#include "markdown_reader.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "tree_document.h"

namespace twiglore {

using nlohmann::ordered_json;

namespace {

constexpr int kTabWidth = 4;

/// The file's text: by its byte order mark, else UTF-8, else Latin-1 (a file from an editor that
/// wrote its code page loses no character that way).
QString decodeText(const QByteArray &bytes)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

/// Columns of leading blanks (tabs to the next multiple of four) and where the text starts.
int indentOf(const QString &line, qsizetype *textStart = nullptr)
{
    int columns = 0;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char(' '))
            ++columns;
        else if (line.at(i) == QLatin1Char('\t'))
            columns += kTabWidth - columns % kTabWidth;
        else
            break;
    }
    if (textStart)
        *textStart = i;
    return columns;
}

/// `line` without up to `columns` columns of leading blanks.
QString stripColumns(const QString &line, int columns)
{
    int removed = 0;
    qsizetype i = 0;
    while (i < line.size() && removed < columns) {
        const QChar c = line.at(i);
        if (c == QLatin1Char(' '))
            ++removed;
        else if (c == QLatin1Char('\t'))
            removed += kTabWidth - removed % kTabWidth;
        else
            break;
        ++i;
    }
    return line.mid(i);
}

bool isBlank(const QString &line)
{
    return line.trimmed().isEmpty();
}

/// One line of a page as read: text (escapes undone), an empty line, or part of a fenced block.
struct PageLine
{
    enum Kind : std::uint8_t {
        Text,
        Blank,
        FenceOpen,
        FenceBody,
        FenceClose
    };
    Kind kind;
    QString text;
};

struct Node
{
    qint64 parent = -1;
    int depth = 0;
    QString title;
    bool isTask = false;
    bool completed = false;
    std::optional<QString> dueDate;
    std::vector<PageLine> page;
};

/// An open bullet: its marker's column, the column its text starts at, its node.
struct OpenItem
{
    int indent;
    int content;
    qint64 node;
};

struct OpenHeading
{
    int level;
    qint64 node;
};

/// The page text of `lines`: blank lines at both ends dropped; one fenced block alone is a code
/// page (`isCode`), anything else is text with its fences as written.
std::optional<QString> pageText(std::vector<PageLine> lines, bool *isCode)
{
    *isCode = false;
    while (!lines.empty() && lines.back().kind == PageLine::Blank)
        lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].kind == PageLine::Blank)
        ++first;
    if (first == lines.size())
        return std::nullopt;
    const bool oneFence = lines[first].kind == PageLine::FenceOpen
        && std::count_if(lines.begin() + qsizetype(first), lines.end(), [](const PageLine &l) { return l.kind == PageLine::FenceOpen; }) == 1
        && (lines.back().kind == PageLine::FenceClose || lines.back().kind == PageLine::FenceBody || lines.back().kind == PageLine::FenceOpen);
    QStringList out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const PageLine &line = lines[i];
        if (oneFence && (line.kind == PageLine::FenceOpen || line.kind == PageLine::FenceClose))
            continue;
        out << (line.kind == PageLine::Blank ? QString() : line.text);
    }
    *isCode = oneFence;
    return out.join(QLatin1Char('\n'));
}

const QRegularExpression &bulletPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([-*+]|[0-9]{1,9}[.)])(?:([ \\t]+)(.*))?$"));
    return pattern;
}

const QRegularExpression &headingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(#{1,6})(?:[ \\t]+(.*?))?(?:[ \\t]+#+)?[ \\t]*$"));
    return pattern;
}

const QRegularExpression &rulePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([-*_])(?:[ \\t]*\\1){2,}[ \\t]*$"));
    return pattern;
}

const QRegularExpression &fencePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(`{3,}|~{3,})([^`]*)$"));
    return pattern;
}

const QRegularExpression &taskPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[([ xX])\\](?:[ \\t]+(.*))?$"));
    return pattern;
}

/// A due date at the end of a title, with the blanks before it.
const QRegularExpression &duePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|[ \\t]+)(?:due:|\\x{1F4C5}[ \\t]*)"
                       "([0-9]{4}-[0-9]{2}-[0-9]{2}(?:T[0-9]{2}:[0-9]{2}(?::[0-9]{2}(?:\\.[0-9]+)?)?(?:Z|[+-][0-9]{2}:?[0-9]{2})?)?)$"));
    return pattern;
}

} // namespace

QString unescapeMarkdown(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next.unicode() < 128 && (next.isPunct() || next.isSymbol())) {
                result += next;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString markdownDueText(const DateTime &due)
{
    const QDate day = due.localDate();
    if (DateTime::localMidnight(day).isAtSameMomentAs(due))
        return day.toString(Qt::ISODate);
    return due.toUtcIso();
}

ordered_json readMarkdown(const QByteArray &bytes)
{
    QString text = decodeText(bytes);
    if (text.contains(QChar(0)))
        throw FormatError(QCoreApplication::translate("MarkdownReader", "Not a text file: it holds binary data."));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    std::vector<Node> nodes;
    std::vector<OpenItem> items;
    std::vector<OpenHeading> headings;
    // The last node made, whose page a fenced block or text with nothing else above belongs to.
    qint64 last = -1;
    // The node of the line just before, when it was a plain line of its own (a setext heading's text).
    qint64 plainBefore = -1;
    // An open fenced block: its fence, its indentation, the node whose page it is on.
    QString fence;
    int fenceIndent = 0;
    qint64 fenceNode = -1;

    const auto addNode = [&nodes, &last](qint64 parent, QString title) {
        Node node;
        node.parent = parent;
        node.depth = parent < 0 ? 1 : nodes[std::size_t(parent)].depth + 1;
        if (node.depth > kMaxDocumentDepth)
            refuseTooDeepDocument();
        node.title = std::move(title);
        nodes.push_back(std::move(node));
        last = qint64(nodes.size()) - 1;
        return last;
    };
    const auto headingParent = [&headings]() { return headings.empty() ? qint64(-1) : headings.back().node; };
    // The node a line indented by `indent` that is no bullet belongs to (closing the bullets it is
    // not inside), or -1 when it stands on its own.
    const auto ownerOf = [&items, &headings, &headingParent](int indent) {
        while (!items.empty() && items.back().indent >= indent)
            items.pop_back();
        if (!items.empty())
            return items.back().node;
        return headings.empty() ? qint64(-1) : headingParent();
    };

    for (const QString &raw : lines) {
        if (!fence.isEmpty()) {
            std::vector<PageLine> &page = nodes[std::size_t(fenceNode)].page;
            const QString trimmed = raw.trimmed();
            if (trimmed.startsWith(fence) && trimmed.count(fence.at(0)) == trimmed.size()) {
                page.push_back({PageLine::FenceClose, stripColumns(raw, fenceIndent)});
                fence.clear();
            } else {
                page.push_back({PageLine::FenceBody, stripColumns(raw, fenceIndent)});
            }
            continue;
        }
        const qint64 before = plainBefore;
        plainBefore = -1;
        if (isBlank(raw)) {
            if (!items.empty())
                nodes[std::size_t(items.back().node)].page.push_back({PageLine::Blank, {}});
            else if (!headings.empty())
                nodes[std::size_t(headings.back().node)].page.push_back({PageLine::Blank, {}});
            continue;
        }
        qsizetype start = 0;
        const int indent = indentOf(raw, &start);
        const QString body = raw.mid(start);

        // A heading (no deeper than a code indentation), or the underline of a setext heading.
        if (indent < 4) {
            const QRegularExpressionMatch heading = headingPattern().match(body);
            const bool underline = before >= 0 && (QRegularExpression(QStringLiteral("^(=+|-+)[ \\t]*$")).match(body).hasMatch());
            if (heading.hasMatch() || underline) {
                const int level = underline ? (body.startsWith(QLatin1Char('=')) ? 1 : 2) : int(heading.captured(1).size());
                items.clear();
                while (!headings.empty() && headings.back().level >= level)
                    headings.pop_back();
                qint64 node;
                if (underline) {
                    // The plain line above becomes the heading, under the heading it now follows.
                    node = before;
                    Node &n = nodes[std::size_t(node)];
                    n.parent = headingParent();
                    n.depth = n.parent < 0 ? 1 : nodes[std::size_t(n.parent)].depth + 1;
                } else {
                    node = addNode(headingParent(), unescapeMarkdown(heading.captured(2).trimmed()));
                }
                headings.push_back({level, node});
                continue;
            }
            if (rulePattern().match(body).hasMatch())
                continue;
        }

        const QRegularExpressionMatch bullet = bulletPattern().match(body);
        if (bullet.hasMatch()) {
            while (!items.empty() && items.back().indent >= indent)
                items.pop_back();
            const qint64 parent = items.empty() ? headingParent() : items.back().node;
            QString title = bullet.captured(3);
            const int content = indent + int(bullet.captured(1).size()) + std::max(1, int(bullet.captured(2).size()));
            bool isTask = false;
            bool completed = false;
            if (const QRegularExpressionMatch box = taskPattern().match(title); box.hasMatch()) {
                isTask = true;
                completed = box.captured(1) != QLatin1String(" ");
                title = box.captured(2);
            }
            std::optional<QString> due;
            if (const QRegularExpressionMatch date = duePattern().match(title); date.hasMatch()) {
                const std::optional<DateTime> parsed = DateTime::parse(date.captured(1));
                if (parsed) {
                    due = parsed->toUtcIso();
                    title.truncate(date.capturedStart());
                } else {
                    // Passed on as written, so the import counts it; the title keeps it too.
                    due = date.captured(1);
                }
            }
            const qint64 node = addNode(parent, unescapeMarkdown(title.trimmed()));
            nodes[std::size_t(node)].isTask = isTask;
            nodes[std::size_t(node)].completed = completed;
            nodes[std::size_t(node)].dueDate = due;
            items.push_back({indent, content, node});
            continue;
        }

        // Text or a fenced block: the page of the bullet or heading it is under.
        qint64 owner = ownerOf(indent);
        const int strip = !items.empty() ? items.back().content : indent;
        const QRegularExpressionMatch opening = fencePattern().match(body);
        if (owner < 0 && !opening.hasMatch()) {
            // A line of its own outside any bullet or heading: a node.
            plainBefore = addNode(-1, unescapeMarkdown(body.trimmed()));
            continue;
        }
        if (owner < 0)
            owner = last >= 0 ? last : addNode(-1, QStringLiteral("Untitled"));
        std::vector<PageLine> &page = nodes[std::size_t(owner)].page;
        if (opening.hasMatch()) {
            fence = opening.captured(1);
            fenceIndent = indent;
            fenceNode = owner;
            page.push_back({PageLine::FenceOpen, stripColumns(raw, std::min(indent, strip))});
            continue;
        }
        page.push_back({PageLine::Text, unescapeMarkdown(stripColumns(raw, strip))});
    }

    // The nodes as node objects, each put into its parent's "children" from the last one back
    // (a node comes after its parent), so no nesting is walked by recursion.
    std::vector<ordered_json> objects(nodes.size());
    ordered_json tree = ordered_json::array();
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node &node = nodes[i];
        ordered_json &object = objects[i];
        bool isCode = false;
        const std::optional<QString> page = pageText(std::move(node.page), &isCode);
        ordered_json children = object.is_object() && object.contains("children") ? std::move(object["children"]) : ordered_json::array();
        std::reverse(children.begin(), children.end());
        object = ordered_json::object();
        object["title"] = node.title.toStdString();
        object["content"] = page ? ordered_json(page->toStdString()) : ordered_json(nullptr);
        object["isCode"] = isCode;
        object["isTask"] = node.isTask;
        object["completed"] = node.completed;
        object["dueDate"] = node.dueDate ? ordered_json(node.dueDate->toStdString()) : ordered_json(nullptr);
        object["children"] = std::move(children);
        ordered_json &list = node.parent < 0 ? tree : objects[std::size_t(node.parent)]["children"];
        list.push_back(std::move(object));
    }
    std::reverse(tree.begin(), tree.end());

    ordered_json document = ordered_json::object();
    document["version"] = 1;
    document["tree"] = std::move(tree);
    return document;
}

} // namespace twiglore

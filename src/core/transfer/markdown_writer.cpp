#include "markdown_writer.h"

#include <algorithm>

#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "model/node_columns.h"
#include "markdown_reader.h"
#include "tree_document.h"

namespace twiglore {

// A new node column: does the Markdown export show it? (A repeat rule does not: it is a task
// setting, and a reader of the file has the due date.)
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the Markdown writer (transfer/markdown_writer.cpp)");

namespace {

/// The longest run of backticks in `text`.
qsizetype longestBacktickRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

QStringList linesOf(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized.split(QLatin1Char('\n'));
}

} // namespace

QString escapeMarkdownLine(const QString &line)
{
    // Matched where an "&" stands (anchored by the match option, not by "^").
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z][A-Za-z0-9]*);"));
    static const QString inlineMarkup = QStringLiteral("\\`*_[]<>~|");
    QString result;
    result.reserve(line.size() + 8);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inlineMarkup.contains(c)
            || (c == QLatin1Char('&') && reference.match(line, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch()))
            result += QLatin1Char('\\');
        result += c;
    }
    // What only counts at the start of a line (after blanks): headings, quotes, bullets, rules,
    // setext underlines and numbered items ("1." or "1)").
    static const QRegularExpression blockStart(QStringLiteral("^(\\s*)([#>+=-])"));
    static const QRegularExpression numbered(QStringLiteral("^(\\s*[0-9]{1,9})([.)])"));
    if (const auto m = blockStart.match(result); m.hasMatch())
        result.insert(m.capturedStart(2), QLatin1Char('\\'));
    else if (const auto n = numbered.match(result); n.hasMatch())
        result.insert(n.capturedStart(2), QLatin1Char('\\'));
    return result;
}

namespace {

/// The bullet line of one node: marker, task box, title and due date. With `pageBlock`, the one
/// place where a node's fields are written; `readMarkdown` reads them back.
QString itemLine(const DocumentNode &node, const QString &indent)
{
    QString title = node.title;
    title.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QString line = indent + QStringLiteral("- ");
    if (node.isTask)
        line += node.completed ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
    QString escaped = escapeMarkdownLine(title);
    // A title that ends like a due date is no due date: its colon is escaped.
    static const QRegularExpression dueLike(QStringLiteral("(?:^|\\s)due(:)[0-9]{4}-[0-9]{2}-[0-9]{2}\\S*$"));
    if (const QRegularExpressionMatch m = dueLike.match(escaped); m.hasMatch())
        escaped.insert(m.capturedStart(1), QLatin1Char('\\'));
    line += escaped;
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    if (node.dueDate)
        line += QStringLiteral(" due:") + markdownDueText(*node.dueDate);
    return line + QLatin1Char('\n');
}

/// The page of one node as a block under its bullet, indented to the bullet's text: a text page
/// after an empty line, a code page fenced (also when empty, so the code mode comes back).
QString pageBlock(const DocumentNode &node, const QString &indent)
{
    const bool blank = !node.content || node.content->trimmed().isEmpty();
    if (blank && !node.isCode)
        return {};
    const QString blockIndent = indent + QStringLiteral("  ");
    QStringList lines = blank ? QStringList() : linesOf(*node.content);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    QString out;
    if (node.isCode) {
        const qsizetype runs = blank ? 0 : longestBacktickRun(*node.content);
        const QString fence(std::max<qsizetype>(3, runs + 1), QLatin1Char('`'));
        out += blockIndent + fence + QLatin1Char('\n');
        for (const QString &text : lines)
            out += (text.isEmpty() ? QString() : blockIndent + text) + QLatin1Char('\n');
        out += blockIndent + fence + QLatin1Char('\n');
        return out;
    }
    // The empty line makes the page a paragraph of its own rather than more of the title.
    out += QLatin1Char('\n');
    for (const QString &text : lines)
        out += (text.trimmed().isEmpty() ? QString() : blockIndent + escapeMarkdownLine(text)) + QLatin1Char('\n');
    return out;
}

} // namespace

QByteArray writeMarkdown(const nlohmann::ordered_json &document)
{
    QString out;
    walkTreeDocument(document, [&out](const DocumentNode &node, int depth, bool) {
        const QString indent(qsizetype(depth) * 2, QLatin1Char(' '));
        out += itemLine(node, indent);
        out += pageBlock(node, indent);
    });
    return out.toUtf8();
}

} // namespace twiglore

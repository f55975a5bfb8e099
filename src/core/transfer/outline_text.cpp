/*
 * Builds the text in a single walk, one appended line per node, nesting shown only by indentation.
 */
#include "outline_text.h"

#include <nlohmann/json.hpp>

#include "tree_document.h"

namespace twiglore {

namespace {

QString oneLine(QString title)
{
    // Replaced one for one: "a\r\nb" gets two spaces.
    for (QChar &c : title) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return title.trimmed();
}

} // namespace

QString writeOutlineText(const nlohmann::ordered_json &document)
{
    QString text;
    walkTreeDocument(document, [&text](const DocumentNode &node, int depth, bool) {
        text += QString(2 * qsizetype(depth), u' ');
        text += QStringLiteral("- ");
        if (node.isTask)
            text += node.completed ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        // An empty title still leaves "- ", so `parsePastedOutline` doesn't skip the line as
        // blank.
        text += oneLine(node.title);
        text += u'\n';
    });
    return text;
}

} // namespace twiglore

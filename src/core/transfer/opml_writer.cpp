#include "opml_writer.h"

#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include "model/node_columns.h"
#include "opml_reader.h"
#include "tree_document.h"

namespace twiglore {

// A new node column: does OPML carry it (an attribute of ours beside `_note`)?
TWIGLORE_HANDLES_NODE_COLUMNS(17, "the OPML writer (transfer/opml_writer.cpp) and reader (transfer/opml_reader.cpp)");

namespace {

/// `text` without the characters XML 1.0 has no place for (controls other than tab, line feed
/// and carriage return, U+FFFE, U+FFFF and halves of surrogate pairs), so the file stays well-formed.
QString xmlSafe(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        result += c;
    }
    return result;
}

/// The attributes of one node's `<outline>`: every field of a node that OPML carries is written
/// here, in this order, and read back by `readOpml` under the same names.
void writeOutlineAttributes(QXmlStreamWriter &xml, const DocumentNode &node)
{
    xml.writeAttribute(QLatin1String(opmlattr::Text), xmlSafe(titleToOpmlText(node.title)));
    if (node.content && !node.content->isEmpty())
        xml.writeAttribute(QLatin1String(opmlattr::Note), xmlSafe(*node.content));
    // Present on every task, so an open task stays a task.
    if (node.isTask)
        xml.writeAttribute(QLatin1String(opmlattr::Complete), node.completed ? QStringLiteral("true") : QStringLiteral("false"));
    if (node.dueDate)
        xml.writeAttribute(QLatin1String(opmlattr::Due), node.dueDate->toIsoString());
    if (node.isCode)
        xml.writeAttribute(QLatin1String(opmlattr::Code), QStringLiteral("true"));
    // A repeating task's schedule, as its RFC 5545 rule text.
    if (node.isTask && node.repeat && !node.repeat->isEmpty())
        xml.writeAttribute(QLatin1String(opmlattr::Repeat), xmlSafe(*node.repeat));
}

} // namespace

QByteArray writeOpml(const nlohmann::ordered_json &document)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("opml"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));

    xml.writeStartElement(QStringLiteral("head"));
    QString title = QStringLiteral("Twiglore export");
    if (document.is_object()) {
        const auto root = document.find("subtreeRoot");
        if (root != document.end() && root->is_string())
            title = QString::fromStdString(root->get<std::string>());
    }
    xml.writeTextElement(QStringLiteral("title"), xmlSafe(title));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("body"));
    walkTreeDocument(
        document,
        [&xml](const DocumentNode &node, int, bool) {
            xml.writeStartElement(QStringLiteral("outline"));
            writeOutlineAttributes(xml, node);
        },
        [&xml](int) { xml.writeEndElement(); });
    xml.writeEndElement(); // body
    xml.writeEndElement(); // opml
    xml.writeEndDocument();
    return out;
}

} // namespace twiglore

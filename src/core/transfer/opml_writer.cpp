#include "opml_writer.h"

#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include "opml_reader.h"
#include "tree_document.h"

namespace twiglore {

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
            xml.writeAttribute(QStringLiteral("text"), xmlSafe(titleToOpmlText(node.title)));
            if (node.content && !node.content->isEmpty())
                xml.writeAttribute(QStringLiteral("_note"), xmlSafe(*node.content));
            if (node.isTask)
                xml.writeAttribute(QStringLiteral("_complete"),
                                   node.completed ? QStringLiteral("true") : QStringLiteral("false"));
            // A repeating task's schedule, as its RFC 5545 rule text.
            if (node.isTask && node.repeat && !node.repeat->isEmpty())
                xml.writeAttribute(QStringLiteral("_repeat"), xmlSafe(*node.repeat));
        },
        [&xml](int) { xml.writeEndElement(); });
    xml.writeEndElement(); // body
    xml.writeEndElement(); // opml
    xml.writeEndDocument();
    return out;
}

} // namespace twiglore

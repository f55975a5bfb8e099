#include "opml_reader.h"

#include <QCoreApplication>

#include <vector>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "tree_document.h"

namespace twiglore {

using nlohmann::ordered_json;

namespace {

// A tag: "<" and a letter (or "/" and a letter), up to the next ">" with no "<" in between.
const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("</?[A-Za-z][^<>]*>"));
    return pattern;
}

// A character reference that is decoded: one of the named ones below, or a numeric one.
const QRegularExpression &referencePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("&(?:(amp|lt|gt|quot|apos|nbsp)|#([0-9]{1,7})|#[xX]([0-9A-Fa-f]{1,6}));"));
    return pattern;
}

QString namedReference(const QString &name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("apos"))
        return QStringLiteral("'");
    return QString(QChar(0x00A0)); // nbsp
}

/// The text of a numeric reference; a code point that is not a character stays as written.
QString numericReference(uint code, const QString &written)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return written;
    const char32_t point = code;
    return QString::fromUcs4(&point, 1);
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

[[noreturn]] void fail(const QXmlStreamReader &xml, const QString &what)
{
    throw FormatError(QCoreApplication::translate("OpmlReader", "Line %1, column %2: %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(what));
}

/// The node object of one `<outline>`, its "children" still empty.
ordered_json nodeOf(const QXmlStreamAttributes &attributes)
{
    ordered_json node = ordered_json::object();
    node["title"] = attributes.hasAttribute(QLatin1String("text"))
        ? utf8(opmlTextToTitle(attributes.value(QLatin1String("text")).toString()))
        : std::string("Untitled");
    if (attributes.hasAttribute(QLatin1String("_note")))
        node["content"] = utf8(attributes.value(QLatin1String("_note")).toString());
    else
        node["content"] = nullptr;
    if (attributes.hasAttribute(QLatin1String("_complete"))) {
        node["isTask"] = true;
        node["completed"] = attributes.value(QLatin1String("_complete")).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    node["children"] = ordered_json::array();
    return node;
}

} // namespace

QString opmlTextToTitle(const QString &text)
{
    QString stripped = text;
    stripped.remove(tagPattern());
    QString result;
    result.reserve(stripped.size());
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = referencePattern().globalMatch(stripped);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(stripped).mid(at, m.capturedStart() - at);
        if (m.capturedLength(1) > 0)
            result += namedReference(m.captured(1));
        else if (m.capturedLength(2) > 0)
            result += numericReference(m.captured(2).toUInt(), m.captured());
        else
            result += numericReference(m.captured(3).toUInt(nullptr, 16), m.captured());
        at = m.capturedEnd();
    }
    result += QStringView(stripped).mid(at);
    return result;
}

QString titleToOpmlText(const QString &title)
{
    // A "<" before a letter or "/" could start a tag, and an "&" that starts a decoded reference
    // would be decoded: those two are escaped, everything else is written as it is. Escaping every
    // such "<" (not only those closed by a ">") keeps the escaping from forming a new tag.
    QString result;
    result.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        const QChar next = i + 1 < title.size() ? title.at(i + 1) : QChar();
        if (c == QLatin1Char('<') && (next == QLatin1Char('/') || (next.unicode() < 128 && next.isLetter())))
            result += QStringLiteral("&lt;");
        else if (c == QLatin1Char('&')
                 && referencePattern()
                        .match(title, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                        .hasMatch())
            result += QStringLiteral("&amp;");
        else
            result += c;
    }
    return result;
}

ordered_json readOpml(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    // Nothing outside the file is ever read: the DOCTYPE is refused below before any entity of it
    // could be used, and this reader resolves no external entity by itself.
    xml.setNamespaceProcessing(false);

    ordered_json document = ordered_json::object();
    document["version"] = 1;
    document["tree"] = ordered_json::array();

    // The lists new outlines go into, innermost last. Each is the "children" array of an open
    // outline (or "tree"); the json values keep their arrays on the heap, so the pointers stay
    // valid while siblings are appended further up.
    std::vector<ordered_json *> open;
    // Elements entered inside <body> that are not outlines (their content is skipped).
    bool seenRoot = false;
    bool seenBody = false;
    bool inBody = false;
    qsizetype bodyDepth = 0;
    qsizetype depth = 0;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            fail(xml, QCoreApplication::translate("OpmlReader", "OPML files with a DOCTYPE are not accepted."));
        case QXmlStreamReader::EntityReference:
            fail(xml, QCoreApplication::translate("OpmlReader", "Entity \"%1\" is not defined.").arg(xml.name().toString()));
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = xml.name();
            if (!seenRoot) {
                seenRoot = true;
                if (name != QLatin1String("opml"))
                    fail(xml, QCoreApplication::translate("OpmlReader", "Not an OPML file: the root element is <%1>.").arg(name.toString()));
                break;
            }
            if (!inBody) {
                if (depth == 2 && name == QLatin1String("body")) {
                    inBody = true;
                    seenBody = true;
                    bodyDepth = depth;
                    open.push_back(&document["tree"]);
                } else {
                    xml.skipCurrentElement();
                    --depth;
                }
                break;
            }
            if (name != QLatin1String("outline")) {
                xml.skipCurrentElement();
                --depth;
                break;
            }
            // `open` holds the "tree" list and one list per outline around this one.
            if (qsizetype(open.size()) > kMaxDocumentDepth)
                refuseTooDeepDocument();
            ordered_json &list = *open.back();
            list.push_back(nodeOf(xml.attributes()));
            open.push_back(&list.back()["children"]);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (inBody) {
                if (depth == bodyDepth)
                    inBody = false;
                open.pop_back();
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        fail(xml, xml.errorString());
    if (!seenBody)
        throw FormatError(QCoreApplication::translate("OpmlReader", "Not an OPML file: it has no <body>."));
    return document;
}

} // namespace twiglore

#include "opml_reader.h"

#include <QCoreApplication>

#include <vector>

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <nlohmann/json.hpp>

#include "model/errors.h"
#include "model/timestamps.h"
#include "tree_document.h"

namespace twiglore {

using nlohmann::ordered_json;

namespace {

// A tag of the inline markup outliners put into `text`, opening, closing or empty, with any
// attributes. Other names stay: "<renovation>" or "<Tab>" in a title is text.
const QRegularExpression &inlineTagPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("</?(?:b|i|u|s|em|strong|a|span|code|mark|sub|sup|del|ins|font)(?:\\s[^<>]*)?/?>"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &lineBreakPattern()
{
    static const QRegularExpression pattern(QStringLiteral("</?br(?:\\s[^<>]*)?/?>"), QRegularExpression::CaseInsensitiveOption);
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

bool isTrue(QStringView value)
{
    return value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

/// A date as OPML files write them: ISO 8601, or RFC 822 ("Mon, 07 Dec 2026 09:30:00 GMT") as
/// the OPML 2.0 `created` attribute is defined. The canonical text of the instant, or the value
/// as written when it is no date (the import counts it and leaves the date empty).
std::string dateMember(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (const std::optional<DateTime> iso = DateTime::parse(trimmed))
        return utf8(iso->toIsoString());
    // Qt reads numeric zones only; RFC 822's names for UTC are common in OPML files.
    static const QRegularExpression utcName(QStringLiteral("\\s(?:GMT|UTC|UT|Z)$"), QRegularExpression::CaseInsensitiveOption);
    QString rfcText = trimmed;
    rfcText.replace(utcName, QStringLiteral(" +0000"));
    const QDateTime rfc = QDateTime::fromString(rfcText, Qt::RFC2822Date);
    if (rfc.isValid())
        return utf8(DateTime::fromQDateTime(rfc.toUTC()).toUtcIso());
    return utf8(value);
}

/// Outline types whose outlines are notes like any other (the addresses of links, feeds and
/// included files are kept in the page).
bool isKnownType(QStringView type)
{
    static const QStringList known{QStringLiteral("text"), QStringLiteral("note"), QStringLiteral("link"),
                                   QStringLiteral("rss"), QStringLiteral("include")};
    return type.trimmed().isEmpty() || known.contains(type.trimmed().toString(), Qt::CaseInsensitive);
}

/// The node object of one `<outline>`, its "children" still empty. Every attribute that is read
/// is read here (the writer's counterpart is `writeOutlineAttributes` in opml_writer.cpp).
ordered_json nodeOf(const QXmlStreamAttributes &attributes, ImportReport *losses)
{
    const auto has = [&attributes](const char *name) { return attributes.hasAttribute(QLatin1String(name)); };
    const auto value = [&attributes](const char *name) { return attributes.value(QLatin1String(name)).toString(); };

    ordered_json node = ordered_json::object();
    if (has(opmlattr::Text))
        node["title"] = utf8(opmlTextToTitle(value(opmlattr::Text)));
    else if (has("title"))
        node["title"] = utf8(opmlTextToTitle(value("title")));
    else
        node["title"] = std::string("Untitled");

    // The page: the note, then each address of the outline on a line of its own.
    std::optional<QString> page;
    if (has(opmlattr::Note))
        page = value(opmlattr::Note);
    for (const char *address : {"url", "htmlUrl", "xmlUrl"}) {
        const QString url = value(address).trimmed();
        if (url.isEmpty() || (page && page->contains(url)))
            continue;
        page = page && !page->isEmpty() ? *page + QLatin1Char('\n') + url : url;
    }
    node["content"] = page ? ordered_json(utf8(*page)) : ordered_json(nullptr);

    if (has(opmlattr::Complete)) {
        node["isTask"] = true;
        node["completed"] = isTrue(value(opmlattr::Complete));
    } else if (has("checkbox") || has("checked")) {
        node["isTask"] = !has("checkbox") || isTrue(value("checkbox")) || isTrue(value("checked"));
        node["completed"] = isTrue(value("checked"));
    } else if (has("_status")) {
        const QString status = value("_status").trimmed().toLower();
        node["isTask"] = true;
        node["completed"] = status == QLatin1String("checked");
    }
    if (has(opmlattr::Due) && !value(opmlattr::Due).trimmed().isEmpty())
        node["dueDate"] = dateMember(value(opmlattr::Due));
    if (has(opmlattr::Code))
        node["isCode"] = isTrue(value(opmlattr::Code));
    if (has(opmlattr::Repeat) && !value(opmlattr::Repeat).trimmed().isEmpty())
        node["repeat"] = value(opmlattr::Repeat).trimmed().toStdString();
    if (has("created") && !value("created").trimmed().isEmpty())
        node["createdAt"] = dateMember(value("created"));
    if (losses && !isKnownType(attributes.value(QLatin1String("type"))))
        ++losses->unknownTypes;
    node["children"] = ordered_json::array();
    return node;
}

} // namespace

QString opmlTextToTitle(const QString &text)
{
    QString stripped = text;
    stripped.replace(lineBreakPattern(), QStringLiteral(" "));
    stripped.remove(inlineTagPattern());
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

ordered_json readOpml(const QByteArray &bytes, ImportReport *losses)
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
            list.push_back(nodeOf(xml.attributes(), losses));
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

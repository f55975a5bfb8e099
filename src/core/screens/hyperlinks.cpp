#include "hyperlinks.h"

#include <QRegularExpression>

namespace twiglore::hyperlinks {

namespace {

// The scheme, then the shortest run of characters that are not white space, "<", ">", a double
// quote or a zero-width space, ending where a stop character follows, or one trailing punctuation
// mark and then white space or the end of the text. "$" (not multi-line) may also match before a
// final line feed, but a line feed is white space and ends the address at the same place anyway.
const QRegularExpression &urlPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("https?://[^\\s<>\"\u200B]+?(?=[\\s<>\"\u200B]|[.,;:!?)]?\\s|[.,;:!?)]?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

QList<Span> findSpans(const QString &text)
{
    QList<Span> spans;
    if (text.isEmpty())
        return spans;
    auto it = urlPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        spans.append({match.capturedStart(), match.capturedLength()});
    }
    return spans;
}

QStringList findUrls(const QString &text)
{
    QStringList urls;
    for (const Span &span : findSpans(text))
        urls.append(text.mid(span.start, span.length));
    return urls;
}

std::optional<QUrl> openableUrl(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace twiglore::hyperlinks

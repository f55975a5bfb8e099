#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace twiglore {

/// Web addresses inside page text: the one pattern that decides what counts as an address, used
/// for the underlining in the editor and for the links button.
namespace hyperlinks {

/// Where an address stands in a text (UTF-16 positions).
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Span &) const = default;
};

/// Every address in `text`, in order of appearance, duplicates included.
QStringList findUrls(const QString &text);

/// The positions of the addresses in `text`, in order.
QList<Span> findSpans(const QString &text);

/// The address as a URL that may be handed to the desktop: only http and https addresses with a
/// host pass; anything else (including text that does not parse) gives nothing.
std::optional<QUrl> openableUrl(const QString &address);

} // namespace hyperlinks
} // namespace twiglore

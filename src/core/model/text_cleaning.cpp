/*
 * Strips control characters in place and counts them, or only tests for them, with
 * isUnwantedControl deciding each time.
 */
#include "text_cleaning.h"

#include <algorithm>

namespace twiglore {

qsizetype removeControlCharacters(QString &text)
{
    const qsizetype before = text.size();
    text.removeIf([](QChar c) { return isUnwantedControl(c.unicode()); });
    return before - text.size();
}

qsizetype removeControlCharacters(std::string &utf8)
{
    const auto end = std::remove_if(utf8.begin(), utf8.end(), [](char c) { return isUnwantedControl(static_cast<unsigned char>(c)); });
    // remove_if only moves the kept bytes forward, so the leftover tail is counted before erase
    // invalidates `end`.
    const auto removed = qsizetype(utf8.end() - end);
    utf8.erase(end, utf8.end());
    return removed;
}

bool hasControlCharacters(std::string_view utf8)
{
    return std::any_of(utf8.begin(), utf8.end(), [](char c) { return isUnwantedControl(static_cast<unsigned char>(c)); });
}

} // namespace twiglore

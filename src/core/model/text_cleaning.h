#pragma once

#include <string>

#include <QString>

namespace twiglore {

/// NUL and the other C0 control characters have no place in a title or a page: search stops at a
/// NUL, exports drop or print them raw. Tab and newline are text and stay.
inline bool isUnwantedControl(char32_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n';
}

/// Removes the unwanted control characters from `text`; yields how many there were.
qsizetype removeControlCharacters(QString &text);
/// The same for UTF-8 text (no byte of a multi-byte sequence is below 0x20).
qsizetype removeControlCharacters(std::string &utf8);
/// Whether `utf8` holds any, without copying it.
bool hasControlCharacters(std::string_view utf8);

} // namespace twiglore

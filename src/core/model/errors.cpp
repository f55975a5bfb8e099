/*
 * Reads an exception's `what()` as UTF-8, the encoding `Error` stores.
 */
#include "errors.h"

namespace twiglore {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace twiglore

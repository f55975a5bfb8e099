#pragma once

#include <QString>

namespace twiglore {

/// A random version 4 UUID in canonical lowercase form (36 characters, no braces).
QString newUuidV4();

} // namespace twiglore

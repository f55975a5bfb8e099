#pragma once

#include <QString>

namespace twiglore {

/// Files and folders this program creates hold the user's notes, so they are the user's alone
/// (0700 folders, 0600 files), whatever the umask. Existing ones are left as the user set them.

/// Creates `path` (and its missing parents) as private folders; an existing folder is left alone.
/// False when it cannot be created.
bool makePrivateFolder(const QString &path);
/// Creates `path` as an empty private file unless it exists. False when it cannot be created.
bool makePrivateFile(const QString &path);

} // namespace twiglore

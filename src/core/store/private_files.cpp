/*
 * Makes missing folders from the outermost down, and empty files, handing the owner-only
 * permissions to the call that creates them.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace twiglore {

bool makePrivateFolder(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != absolute && !makePrivateFolder(parent))
        return false;
    // mkdir also fails when the folder appeared since the check above; that still counts as
    // success.
    return QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(absolute).isDir();
}

bool makePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    // NewOnly: a file someone else created meanwhile keeps its own permissions.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) || QFileInfo::exists(path);
}

} // namespace twiglore

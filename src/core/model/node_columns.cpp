/*
 * Builds the column list for SQL statements; the prefix "n." gives "n.id, n.parent_id, n.title"
 * and so on.
 */
#include "node_columns.h"

#include <QStringList>

namespace twiglore {

QString nodeColumnList(QStringView prefix)
{
    QStringList names;
    names.reserve(kNodeColumnCount);
    for (const char *name : kNodeColumnNames)
        names << prefix.toString() + QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

} // namespace twiglore

#include "snapshots.h"

namespace twiglore {

QString DeletedSnapshot::title() const
{
    const QVariant value = subtree.value(QStringLiteral("title"));
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("Untitled");
}

QString sortModeLabel(SortMode mode)
{
    switch (mode) {
    case SortMode::titleAsc:
        return QStringLiteral("Title A \u2192 Z");
    case SortMode::oldestFirst:
        return QStringLiteral("Oldest first");
    case SortMode::newestFirst:
        return QStringLiteral("Newest first");
    }
    return QString();
}

} // namespace twiglore

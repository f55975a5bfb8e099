/*
 * Compares breadcrumb paths and converts one into maps for QML.
 */
#include "breadcrumbs.h"

#include <QVariantMap>

namespace twiglore {

bool breadcrumbsEqual(const QList<NodePtr> &a, const QList<NodePtr> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Entries are dereferenced without a check, so neither list may hold a null node.
        if (a[i]->id != b[i]->id || a[i]->title != b[i]->title)
            return false;
    }
    return true;
}

QVariantList crumbsForQml(const QList<NodePtr> &crumbs)
{
    QVariantList list;
    list.reserve(crumbs.size());
    // A node without an id gets an invalid QVariant, which QML sees as undefined.
    for (const NodePtr &node : crumbs)
        list.append(QVariantMap{{QStringLiteral("id"), node->id ? QVariant(*node->id) : QVariant()},
                                {QStringLiteral("title"), node->title}});
    return list;
}

} // namespace twiglore

#pragma once

#include <QList>
#include <QVariantList>

#include "model/tree_node.h"

namespace twiglore {

/// Two paths are the same breadcrumb when they list the same nodes with the same titles; other
/// fields do not matter, so an unrelated change elsewhere in the tree does not redraw the bar.
bool breadcrumbsEqual(const QList<NodePtr> &a, const QList<NodePtr> &b);

/// The path as the bar draws it: one map per entry with "id" and "title", root first.
QVariantList crumbsForQml(const QList<NodePtr> &crumbs);

} // namespace twiglore

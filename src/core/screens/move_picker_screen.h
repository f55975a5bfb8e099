#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "model/tree_node.h"

namespace twiglore {

class DatabaseHelper;
class NodeRepository;

/// The move picker's state: the whole tree read through a repository of its own, which rows
/// are expanded, and which rows may not be picked. It is also the list model of the visible
/// rows. qml/picker/MovePickerScreen.qml draws it; `chosen` carries the answer.
class MovePickerScreen : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MovePickerState)

    /// Id of the node being moved, or -1 when the picker only chooses a parent.
    Q_PROPERTY(qint64 movingNodeId READ movingNodeId WRITE setMovingNodeId NOTIFY configChanged)
    /// The moving node's title (for the derived page title).
    Q_PROPERTY(QString movingTitle READ movingTitle WRITE setMovingTitle NOTIFY configChanged)
    /// The moving node's current parent id, or -1 for a root.
    Q_PROPERTY(qint64 movingParentId READ movingParentId WRITE setMovingParentId NOTIFY configChanged)
    /// Page title given by the caller; empty to derive it.
    Q_PROPERTY(QString requestedTitle READ requestedTitle WRITE setRequestedTitle NOTIFY configChanged)
    /// The top row's title.
    Q_PROPERTY(QString topLevelLabel READ topLevelLabel WRITE setTopLevelLabel NOTIFY configChanged)
    /// The top row's subtitle given by the caller; empty to derive it.
    Q_PROPERTY(QString requestedTopLevelSubtitle READ requestedTopLevelSubtitle WRITE setRequestedTopLevelSubtitle NOTIFY configChanged)
    /// The page title shown.
    Q_PROPERTY(QString title READ title NOTIFY configChanged)
    /// The top row's subtitle shown.
    Q_PROPERTY(QString topLevelSubtitle READ topLevelSubtitle NOTIFY configChanged)
    /// The top row can be picked.
    Q_PROPERTY(bool topLevelEnabled READ topLevelEnabled NOTIFY configChanged)
    /// The tree is being read.
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    /// The read failed: "Error: " and the error; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    enum Role { NodeIdRole = Qt::UserRole + 1, TitleRole, DepthRole, HasChildrenRole, ExpandedRole, DisabledRole, IsTaskRole };
    Q_ENUM(Role)

    /// One visible row.
    struct FlatRow
    {
        NodePtr node;
        int depth = 0;
        bool hasChildren = false;
    };

    /// A picker over the app's database.
    explicit MovePickerScreen(QObject *parent = nullptr);
    /// A picker over `helper`'s database (tests).
    explicit MovePickerScreen(DatabaseHelper *helper, QObject *parent = nullptr);
    ~MovePickerScreen() override;

    qint64 movingNodeId() const { return m_movingNodeId.value_or(-1); }
    void setMovingNodeId(qint64 id);
    QString movingTitle() const { return m_movingTitle; }
    void setMovingTitle(const QString &title);
    qint64 movingParentId() const { return m_movingParentId.value_or(-1); }
    void setMovingParentId(qint64 id);
    QString requestedTitle() const { return m_requestedTitle; }
    void setRequestedTitle(const QString &title);
    QString topLevelLabel() const { return m_topLevelLabel; }
    void setTopLevelLabel(const QString &label);
    QString requestedTopLevelSubtitle() const { return m_requestedSubtitle; }
    void setRequestedTopLevelSubtitle(const QString &subtitle);

    QString title() const;
    QString topLevelSubtitle() const;
    bool topLevelEnabled() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }

    /// Reads the tree once (`load`); the rows appear when it is done.
    QCoro::Task<> load();
    /// The visible rows for the current expansion.
    std::vector<FlatRow> visibleRows() const;
    bool isExcluded(qint64 id) const { return m_excluded.count(id) != 0; }
    bool isDisabled(const NodePtr &node) const;

    Q_INVOKABLE void start();
    /// Shows or hides the children of one row (also of a disabled row).
    Q_INVOKABLE void toggleExpanded(qint64 id);
    /// Picks the row of `id`; does nothing for a disabled or unknown row.
    Q_INVOKABLE void select(qint64 id);
    /// Picks the top level; does nothing when the moving node already is a root.
    Q_INVOKABLE void selectTopLevel();
    /// The page went away.
    Q_INVOKABLE void close() { m_shown = false; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void configChanged();
    void stateChanged();
    /// The user picked: a map with "parentId" (null for the top level) and "parentTitle".
    void chosen(const QVariantMap &result);

private:
    void rebuild();

    std::unique_ptr<NodeRepository> m_repo;
    std::optional<qint64> m_movingNodeId;
    QString m_movingTitle;
    std::optional<qint64> m_movingParentId;
    QString m_requestedTitle;
    QString m_topLevelLabel = QCoreApplication::translate("MovePicker", "Top level");
    QString m_requestedSubtitle;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_started = false;
    bool m_shown = true;
    QString m_errorText;
    std::map<std::optional<qint64>, std::vector<NodePtr>> m_childrenByParent;
    std::set<qint64> m_excluded;
    std::set<qint64> m_expanded;
    std::vector<FlatRow> m_rows;
};

} // namespace twiglore

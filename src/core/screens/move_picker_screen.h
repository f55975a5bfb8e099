#pragma once

#include <optional>

#include <QCoreApplication>
#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "picker_tree_model.h"
#include "screen_state.h"
#include "store/node_repository.h"

namespace twiglore {

/// Makes the repository's type known to QML (the store itself is built without QML too).
struct NodeRepositoryForeign
{
    Q_GADGET
    QML_FOREIGN(twiglore::NodeRepository)
    QML_NAMED_ELEMENT(NodeRepository)
    QML_UNCREATABLE("Provided by the application")
};

/// The move picker's state: the whole tree read once, on a worker thread, from the file behind the
/// repository, shown as the rows of `model`. qml/picker/MovePickerScreen.qml draws it; `chosen`
/// carries the answer.
class MovePickerScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MovePickerScreenState)

    /// Where the tree is read from (TwigloreApp.repository); only reads go through it.
    Q_PROPERTY(twiglore::NodeRepository *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    /// The visible rows.
    Q_PROPERTY(twiglore::PickerTreeModel *model READ model CONSTANT)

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
    explicit MovePickerScreen(QObject *parent = nullptr);

    NodeRepository *repository() const { return m_repository; }
    void setRepository(NodeRepository *repository);
    PickerTreeModel *model() const { return m_model; }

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

    /// Reads the tree; the rows appear when it is done.
    QCoro::Task<> load();

    /// Reads the tree once (`load`).
    Q_INVOKABLE void start();
    /// Shows or hides the children of one row (also of a disabled row).
    Q_INVOKABLE void toggleExpanded(qint64 id);
    /// Picks the row of `id`; does nothing for a disabled or unknown row.
    Q_INVOKABLE void select(qint64 id);
    /// Picks the top level; does nothing when the moving node already is a root.
    Q_INVOKABLE void selectTopLevel();

Q_SIGNALS:
    void repositoryChanged();
    void configChanged();
    void stateChanged();
    /// The user picked: a map with "parentId" (null for the top level) and "parentTitle".
    void chosen(const QVariantMap &result);

private:
    QPointer<NodeRepository> m_repository;
    PickerTreeModel *m_model;
    std::optional<qint64> m_movingNodeId;
    QString m_movingTitle;
    std::optional<qint64> m_movingParentId;
    QString m_requestedTitle;
    QString m_topLevelLabel = QCoreApplication::translate("MovePicker", "Top level");
    QString m_requestedSubtitle;
    bool m_loading = false;
    bool m_started = false;
    QString m_errorText;
};

} // namespace twiglore

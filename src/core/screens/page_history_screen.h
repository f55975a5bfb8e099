#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "screen_state.h"
#include "store/node_repository.h"
#include "tree/tree_provider.h"

namespace twiglore {

/// The history page's lines, newest first: when, why and the first line of each kept version.
class RevisionLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The history screen makes its lines.")

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        WhenRole,
        ReasonRole,
        FirstLineRole
    };
    Q_ENUM(Role)

    explicit RevisionLinesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setRevisions(QList<PageRevision> revisions);
    const QList<PageRevision> &revisions() const { return m_revisions; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<PageRevision> m_revisions;
};

/// The page editor's "History": the kept versions of one node's title and page, the one picked
/// shown against the current text (words added since marked, words gone struck through), and
/// "Restore this version", an ordinary edit (one undo step, synced) that first keeps the current
/// text. qml/editor/PageHistoryPage.qml draws it.
class PageHistoryScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PageHistoryScreenState)

    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// The node whose history is shown.
    Q_PROPERTY(qint64 nodeId READ nodeId WRITE setNodeId NOTIFY nodeIdChanged)
    /// The versions, newest first.
    Q_PROPERTY(twiglore::RevisionLinesModel *lines READ lines CONSTANT)
    /// The version picked (a revision id), or -1.
    Q_PROPERTY(qint64 selectedId READ selectedId NOTIFY selectionChanged)
    /// The picked version's title.
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged)
    /// The picked version against the current page, as rich text.
    Q_PROPERTY(QString comparison READ comparison NOTIFY selectionChanged)
    /// Loaded, and no version kept yet.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit PageHistoryScreen(QObject *parent = nullptr);

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    qint64 nodeId() const { return m_nodeId; }
    void setNodeId(qint64 id);
    RevisionLinesModel *lines() const { return m_lines; }
    qint64 selectedId() const { return m_selected ? m_selected->id : -1; }
    QString selectedTitle() const { return m_selected ? m_selected->title : QString(); }
    QString comparison() const { return m_comparison; }
    bool empty() const { return m_loaded && m_lines->revisions().isEmpty(); }

    // --- Flows ------------------------------------------------------------------------------
    QCoro::Task<> load();
    QCoro::Task<> selectFlow(qint64 revisionId);
    /// Writes the picked version over the node as one history step, then asks to close.
    QCoro::Task<> restoreFlow();

    // --- For QML ----------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void select(qint64 revisionId);
    Q_INVOKABLE void restoreSelected();

Q_SIGNALS:
    void treeChanged();
    void nodeIdChanged();
    void selectionChanged();
    void changed();
    /// The version was restored: the page closes.
    void closeRequested();

private:
    void startFlow(QCoro::Task<> task, const char *what);

    QPointer<TreeProvider> m_tree;
    qint64 m_nodeId = -1;
    RevisionLinesModel *m_lines;
    std::optional<PageRevision> m_selected;
    QString m_comparison;
    bool m_loaded = false;
};

} // namespace twiglore

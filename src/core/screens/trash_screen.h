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

/// The trash page's lines, newest first: one per deleted subtree. A list over it makes only the
/// lines in view.
class TrashLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The trash screen makes its lines.")

public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TitleRole,
        /// "Home / Work · deleted 2026-05-02 10:00 on this device · 3 nodes".
        DetailRole
    };
    Q_ENUM(Role)

    explicit TrashLinesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setEntries(QList<TrashEntry> entries);
    const QList<TrashEntry> &entries() const { return m_entries; }
    /// The line's second row of text for `entry`.
    static QString detailOf(const TrashEntry &entry);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TrashEntry> m_entries;
};

/// The trash screen's state: the deleted subtrees, "Restore" (one undoable step, in the old
/// place), "Delete forever" and "Empty trash" (after a confirmation; this device only).
/// qml/trash/TrashScreen.qml draws it. It reads again on every change of the tree.
class TrashScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TrashScreenState)

    /// The tree state whose store holds the trash.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// The entries, newest first.
    Q_PROPERTY(twiglore::TrashLinesModel *lines READ lines CONSTANT)
    /// Loaded, and nothing in the trash.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    explicit TrashScreen(QObject *parent = nullptr);

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    TrashLinesModel *lines() const { return m_lines; }
    bool empty() const { return m_loaded && m_lines->entries().isEmpty(); }

    // --- Flows ------------------------------------------------------------------------------
    QCoro::Task<> load();
    /// Brings the entry back as one history step and says so; a stale line says it is gone.
    QCoro::Task<> restoreFlow(qint64 id);
    QCoro::Task<> deleteForeverFlow(qint64 id);
    QCoro::Task<> emptyTrashFlow();

    // --- For QML ----------------------------------------------------------------------------
    Q_INVOKABLE void start();
    Q_INVOKABLE void restore(qint64 id);
    Q_INVOKABLE void deleteForever(qint64 id);
    Q_INVOKABLE void emptyTrash();

Q_SIGNALS:
    void treeChanged();
    void changed();

private:
    void startFlow(QCoro::Task<> task, const char *what);
    const TrashEntry *entry(qint64 id) const;
    void tell(const QString &text) const;

    QPointer<TreeProvider> m_tree;
    TrashLinesModel *m_lines;
    bool m_loaded = false;
    bool m_started = false;
};

} // namespace twiglore

#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

/// One line of the tasks page: a bucket's header, a group's header or a task.
struct TaskLine
{
    enum class Kind {
        Bucket,
        Group,
        Task
    };
    Kind kind = Kind::Task;
    /// The key of the bucket the line is in ("overdue", "today", "future").
    QString bucket;
    /// The bucket's title ("OVERDUE"), the group's path or the task's title.
    QString text;
    /// The task's id, or the group's parent id (-1 for top-level tasks); -1 for a bucket.
    qint64 id = -1;
    bool completed = false;
    /// The task's due label ("Mar 7"), or "".
    QString dueLabel;

    bool operator==(const TaskLine &) const = default;
};

/// The tasks page's lines, top to bottom, for a list that makes only the lines in view (tens of
/// thousands of tasks would otherwise each make their row at once). Every load replaces them all:
/// the page shows its progress indicator while it loads, so there is no place in the list to keep.
class TaskLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tasks screen makes its lines.")

public:
    /// "kind" is "bucket", "group" or "task"; "itemId" is `TaskLine::id`.
    enum Role {
        KindRole = Qt::UserRole + 1,
        BucketRole,
        TextRole,
        ItemIdRole,
        CompletedRole,
        DueLabelRole
    };
    Q_ENUM(Role)

    explicit TaskLinesModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    void setLines(QList<TaskLine> lines);
    const QList<TaskLine> &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TaskLine> m_lines;
};

} // namespace twiglore

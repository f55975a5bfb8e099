#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace twiglore {

/// Where a search query matches a page text, for the editor to mark them: a page opened from a
/// search hit shows what it was found by, the first match in view.
class SearchMarks : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// The page text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The query as typed in search ("" marks nothing).
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// One map per match, in order: "start" and "end" (positions in `text`, end excluded).
    Q_PROPERTY(QVariantList ranges READ ranges NOTIFY rangesChanged)
    /// Where the first match starts; -1 without one.
    Q_PROPERTY(int first READ first NOTIFY rangesChanged)

public:
    explicit SearchMarks(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList ranges() const { return m_ranges; }
    int first() const;

Q_SIGNALS:
    void textChanged();
    void queryChanged();
    void rangesChanged();

private:
    void update();

    QString m_text;
    QString m_query;
    QVariantList m_ranges;
};

} // namespace twiglore

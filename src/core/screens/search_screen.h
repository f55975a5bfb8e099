#pragma once

#include <chrono>

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "screen_state.h"
#include "tree/tree_provider.h"
#include "store/node_repository.h"

namespace twiglore {

/// One line of the result list: the hit and the node's path from its root (node last).
struct SearchRow
{
    SearchResult result;
    QList<NodePtr> path;
};

/// The search page's state: searches as the user types (300 ms after the last change), shows the
/// rows of the newest search only, and opens a hit in the editor in place of the search page.
/// qml/search/SearchScreen.qml draws it.
class SearchScreen : public twiglore::ScreenState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SearchScreenState)

    /// The tree state searched through.
    Q_PROPERTY(twiglore::TreeProvider *tree READ tree WRITE setTree NOTIFY treeChanged)
    /// The field's text as last seen (not trimmed).
    Q_PROPERTY(QString lastQuery READ lastQuery NOTIFY queryChanged)
    /// A search is in flight.
    Q_PROPERTY(bool loading READ loading NOTIFY resultsChanged)
    /// What the body shows: "hint", "noMatches" or "results".
    Q_PROPERTY(QString bodyState READ bodyState NOTIFY resultsChanged)
    /// "No matches for "…"." for the current query.
    Q_PROPERTY(QString noMatchesText READ noMatchesText NOTIFY resultsChanged)
    /// "1 match", "7 matches".
    Q_PROPERTY(QString countText READ countText NOTIFY resultsChanged)
    /// One map per row: "id", "title", "path" ("" for a root), "snippet" (with the markers).
    Q_PROPERTY(QVariantList results READ resultsForView NOTIFY resultsChanged)
    /// The row the keyboard is on (Down/Up move it, Enter opens it); -1 without rows.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    /// Nodes opened lately, newest first: hits among them come first, in this order ("Go to…").
    Q_PROPERTY(QVariantList recentIds READ recentIds WRITE setRecentIds NOTIFY recentIdsChanged)
    /// Enter or Alt+Enter pressed before the rows of the field's text are in is carried out on
    /// the first of them once they arrive (a typed-and-Enter jump); off, the key only searches.
    Q_PROPERTY(bool actsOnArrival MEMBER m_actsOnArrival NOTIFY actsOnArrivalChanged)
    /// With the field empty the rows are the nodes of `recentIds` that still exist, in that order
    /// ("Go to…" offers the pages opened lately before anything is typed); off, no rows.
    Q_PROPERTY(bool recentWhenEmpty READ recentWhenEmpty WRITE setRecentWhenEmpty NOTIFY recentWhenEmptyChanged)

public:
    static constexpr std::chrono::milliseconds kDebounce{300};

    explicit SearchScreen(QObject *parent = nullptr);

    TreeProvider *tree() const { return m_tree; }
    void setTree(TreeProvider *tree);
    void setDebounceDelay(std::chrono::milliseconds delay) { m_debounceDelay = delay; }

    QString lastQuery() const { return m_lastQuery; }
    bool loading() const { return m_loading; }
    int generation() const { return m_generation; }
    bool searchPending() const { return m_debounce.isActive(); }
    const QList<SearchRow> &rows() const { return m_results; }
    QString bodyState() const;
    QString noMatchesText() const;
    QString countText() const;
    QVariantList resultsForView() const;
    int currentIndex() const { return m_currentIndex; }
    /// Kept within the rows; -1 only without rows.
    void setCurrentIndex(int index);
    QVariantList recentIds() const;
    void setRecentIds(const QVariantList &ids);
    void setRecentIds(QList<qint64> ids);
    void setActsOnArrival(bool on) { m_actsOnArrival = on; }
    bool recentWhenEmpty() const { return m_recentWhenEmpty; }
    void setRecentWhenEmpty(bool on);
    /// With `recentWhenEmpty` and the field empty: the rows of the recent nodes.
    QCoro::Task<> showRecent();

    /// The snippet cut into pieces: the text between the markers is highlighted, the markers are
    /// dropped.
    struct Span
    {
        QString text;
        bool highlighted = false;
        bool operator==(const Span &) const = default;
    };
    static QList<Span> highlightSpans(const QString &snippet);
    /// The snippet as rich text: every piece escaped, highlighted pieces bold on `background` in
    /// `foreground`, line breaks kept.
    Q_INVOKABLE static QString highlightedHtml(const QString &snippet, const QColor &background,
                                               const QColor &foreground);
    /// Number of characters the snippet shows (the markers not counted).
    Q_INVOKABLE static int snippetLength(const QString &snippet);
    /// `highlightedHtml` of only the first `keep` shown characters, followed by "…": the snippet
    /// cut to fit its lines.
    Q_INVOKABLE static QString highlightedHtmlCut(const QString &snippet, const QColor &background,
                                                  const QColor &foreground, int keep);

    // --- Flows ------------------------------------------------------------------------------
    /// The field's text changed (cursor moves change nothing).
    void onQueryChanged(const QString &text);
    QCoro::Task<> runSearch();

    // --- For QML ----------------------------------------------------------------------------
    Q_INVOKABLE void queryEdited(const QString &text) { onQueryChanged(text); }
    /// A hit was tapped.
    Q_INVOKABLE void openResult(qint64 nodeId);
    /// A hit's "Show in outline" was chosen.
    Q_INVOKABLE void showInOutline(qint64 nodeId);
    /// Down (1) and Up (-1) in the field: the current row moves, and stays on the first or last.
    Q_INVOKABLE void moveCurrent(int delta);
    /// Enter in the field: searches at once when the rows shown are not those of the field's text
    /// (no waiting for the pause in typing), else opens the current row.
    Q_INVOKABLE void submit();
    /// Alt+Enter in the field: the current row in the outline.
    Q_INVOKABLE void showCurrentInOutline();

Q_SIGNALS:
    void treeChanged();
    void queryChanged();
    void resultsChanged();
    /// Replace the search page by the editor for this node, its matches of `query` marked.
    void openResultRequested(qint64 nodeId, const QString &query);
    /// Close the search page and show this node in the outline, as its current row.
    void showInOutlineRequested(qint64 nodeId);
    void currentIndexChanged();
    void recentIdsChanged();
    void actsOnArrivalChanged();
    void recentWhenEmptyChanged();

protected:
    void onClosed() override;

private:
    enum class Waiting {
        Nothing,
        Open,
        ShowInOutline
    };
    void putRecentFirst();
    /// `showRecent` once the current round of property changes is over.
    void scheduleRecent();
    /// Enter (`Open`) or Alt+Enter (`ShowInOutline`) on the current row.
    void act(Waiting what);

    QPointer<TreeProvider> m_tree;
    QTimer m_debounce;
    std::chrono::milliseconds m_debounceDelay = kDebounce;
    QString m_lastQuery;
    QList<SearchRow> m_results;
    bool m_loading = false;
    int m_generation = 0;
    /// A search has started since the field was last empty; until then the body shows nothing new.
    bool m_searched = false;
    /// The trimmed query of the last search started (what "No matches" speaks about).
    QString m_searchedQuery;
    int m_currentIndex = -1;
    QList<qint64> m_recentIds;
    bool m_actsOnArrival = false;
    /// With `m_actsOnArrival`: the key pressed while the rows were on their way.
    Waiting m_waiting = Waiting::Nothing;
    bool m_recentWhenEmpty = false;
    bool m_recentScheduled = false;
};

} // namespace twiglore

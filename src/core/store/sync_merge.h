#pragma once

// The one rule that decides between two versions of a node, on the device and on the server.
//
// On the device: a remote version that meets an unacknowledged local change is merged with it
// against the base (the version this device last agreed with the server). Each field (title, page,
// parent and position, task flag, completed, due date, code flag, expanded, deleted) is taken from
// the side that changed it; the page text is merged by lines and, inside a changed passage, by
// words. What both sides changed differently is kept twice (see `mergeText`), never dropped.
//
// On the server: a push carries the revision of its base; the server stores it only when that
// is the revision it holds (or the row is new), otherwise it keeps its row and answers with it
// (`serverAccepts`). Clocks decide nothing there; only a push without a base (an older client)
// falls back to the newer `updated_at`.

#include <optional>

#include <QString>
#include <QStringList>

#include "sync_records.h"

namespace twiglore::merge {

/// The plain lines that frame a passage both devices changed: the other device's version first,
/// then this device's, then the end line.
inline constexpr auto kOtherMarker = "=== Version from another device ===";
inline constexpr auto kThisMarker = "=== Version from this device ===";
inline constexpr auto kEndMarker = "=== End of the two versions ===";
/// The line above this device's title, kept in the page when both devices retitled the note.
inline constexpr auto kThisTitleMarker = "=== Title on this device ===";

struct TextMerge
{
    QString text;
    /// Some passage was changed differently on both sides and is kept twice under marker lines.
    bool keptBoth = false;
};

/// Three-way merge of a page's text. `base` empty means "unknown": only what both sides share
/// line by line counts as common, so everything else is kept (twice where it differs).
/// Lines changed on one side take that side. Where both sides changed the same lines, the lines
/// are merged by words; when even the words collide, the passage is kept twice: the other
/// device's version and this device's, each under its marker line. A passage one side removed
/// and the other changed stays with the change.
TextMerge mergeText(const std::optional<QString> &base, const QString &local, const QString &remote);

/// The result of merging one node.
struct NodeMerge
{
    /// The merged version: the remote payload's identity, revision and timestamps, with merged
    /// fields. `updatedAt` is the remote one; a caller that stores a merged row that differs from
    /// the remote stamps it anew.
    SyncNodePayload merged;
    /// Both versions of a passage (or of the title) were kept in the page.
    bool keptBoth = false;
    /// Fields both sides changed differently where the server's value stayed (names for logs).
    QStringList serverKept;
    /// The merged version differs from the remote one: it must be pushed.
    bool differsFromRemote = false;
};

/// Merges a local version that has changes of its own with a remote one, against the base both
/// came from (none when the base is not known: then the remote value stays for each field that
/// differs and the pages are kept as `mergeText` does without a base). An edit beats a delete
/// the editing side had not seen: the merged node is live.
NodeMerge mergeNode(const std::optional<SyncNodePayload> &base, const SyncNodePayload &local,
                    const SyncNodePayload &remote);

/// The server's check on one pushed row. `stored` is the row the server holds (none for a new
/// row); the incoming row's `baseRevision` is the revision the push was based on (none: a row
/// never acknowledged, or an older client without bases, for which the newer `updated_at` wins
/// and ties go to the push). True: the incoming row is stored; false: the stored row stays and is
/// the answer.
bool serverAccepts(const std::optional<SyncNodePayload> &stored, const SyncNodePayload &incoming);

/// Whether two versions carry the same synced fields (instants and revision aside).
bool sameFields(const SyncNodePayload &a, const SyncNodePayload &b);

} // namespace twiglore::merge

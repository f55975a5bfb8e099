#include "sync_merge.h"

#include <algorithm>
#include <vector>

#include <QHash>

namespace twiglore::merge {

namespace {

using Tokens = std::vector<int>;

// A matched pair of positions: base[a] == side[b].
struct Match
{
    int a;
    int b;
};

// Past this many edits the middle of two sequences counts as one changed block: the diff is then
// not the shortest, but it stays correct and its memory bounded (the edit trace grows with the
// square of the edits).
constexpr int kMaxEdits = 2000;

// The matched positions of the shortest edit script between `a` and `b` (Myers' O(ND) walk, after
// trimming the common ends), in increasing order.
std::vector<Match> matches(const Tokens &a, const Tokens &b)
{
    std::vector<Match> out;
    const int n = int(a.size());
    const int m = int(b.size());
    int prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix])
        ++suffix;
    out.reserve(size_t(std::min(n, m)));
    for (int i = 0; i < prefix; ++i)
        out.push_back({i, i});

    const int N = n - prefix - suffix;
    const int M = m - prefix - suffix;
    const int *A = a.data() + prefix;
    const int *B = b.data() + prefix;
    std::vector<Match> middle;
    if (N > 0 && M > 0) {
        // trace[d][k + d]: the furthest x on diagonal k after d edits.
        std::vector<std::vector<int>> trace;
        int found = -1;
        const int limit = std::min(N + M, kMaxEdits);
        for (int d = 0; d <= limit && found < 0; ++d) {
            std::vector<int> v(2 * d + 1);
            const std::vector<int> *prev = d > 0 ? &trace.back() : nullptr;
            for (int k = -d; k <= d; k += 2) {
                int x;
                if (d == 0)
                    x = 0;
                else if (k == -d || (k != d && (*prev)[k - 1 + (d - 1)] < (*prev)[k + 1 + (d - 1)]))
                    x = (*prev)[k + 1 + (d - 1)];
                else
                    x = (*prev)[k - 1 + (d - 1)] + 1;
                int y = x - k;
                while (x < N && y < M && A[x] == B[y]) {
                    ++x;
                    ++y;
                }
                v[k + d] = x;
                if (x >= N && y >= M)
                    found = d;
            }
            trace.push_back(std::move(v));
        }
        if (found >= 0) {
            int x = N;
            int y = M;
            for (int d = found; d > 0; --d) {
                const std::vector<int> &prev = trace[d - 1];
                const int k = x - y;
                int prevK;
                if (k == -d || (k != d && prev[k - 1 + (d - 1)] < prev[k + 1 + (d - 1)]))
                    prevK = k + 1;
                else
                    prevK = k - 1;
                const int prevX = prev[prevK + (d - 1)];
                const int prevY = prevX - prevK;
                const int startX = prevK == k + 1 ? prevX : prevX + 1;
                while (x > startX) {
                    --x;
                    --y;
                    middle.push_back({x, y});
                }
                x = prevX;
                y = prevY;
            }
            while (x > 0 && y > 0) {
                --x;
                --y;
                middle.push_back({x, y});
            }
            std::reverse(middle.begin(), middle.end());
        }
    }
    for (const Match &mt : middle)
        out.push_back({mt.a + prefix, mt.b + prefix});
    for (int i = suffix; i > 0; --i)
        out.push_back({n - i, m - i});
    return out;
}

// One changed block of a side against the base: base[oStart, oEnd) became side[sStart, sEnd).
struct Hunk
{
    int oStart;
    int oEnd;
    int sStart;
    int sEnd;
    int side; // 0: local, 1: remote
};

std::vector<Hunk> hunks(const Tokens &base, const Tokens &side, int which)
{
    std::vector<Hunk> out;
    int o = 0;
    int s = 0;
    auto close = [&](int oNext, int sNext) {
        if (oNext > o || sNext > s)
            out.push_back({o, oNext, s, sNext, which});
    };
    for (const Match &mt : matches(base, side)) {
        close(mt.a, mt.b);
        o = mt.a + 1;
        s = mt.b + 1;
    }
    close(int(base.size()), int(side.size()));
    return out;
}

// One stretch of a three-way merge: either taken as is, or a collision with both sides' versions.
struct Chunk
{
    bool collision = false;
    Tokens taken;
    Tokens base;
    Tokens local;
    Tokens remote;
};

bool overlaps(const Hunk &group, const Hunk &h)
{
    // Two insertions at one place collide, as do blocks that share base tokens or an insertion
    // inside (or at the start of) a changed block.
    if (h.oStart == group.oStart)
        return true;
    return h.oStart < group.oEnd && group.oStart < h.oEnd;
}

// Where a group of hunks over base[start, end) begins and ends in one side: the base position
// moved by the length changes of that side's hunks before the group (and, for the end, in it).
int sideStart(const std::vector<Hunk> &sideHunks, int start)
{
    int pos = start;
    for (const Hunk &h : sideHunks) {
        if (h.oStart < start && h.oEnd <= start)
            pos += (h.sEnd - h.sStart) - (h.oEnd - h.oStart);
    }
    return pos;
}

int sideEnd(const std::vector<Hunk> &sideHunks, int start, int end)
{
    int pos = end;
    for (const Hunk &h : sideHunks) {
        if (h.oStart < end || h.oStart == start)
            pos += (h.sEnd - h.sStart) - (h.oEnd - h.oStart);
    }
    return pos;
}

std::vector<Chunk> merge3(const Tokens &base, const Tokens &local, const Tokens &remote)
{
    const std::vector<Hunk> side[2] = {hunks(base, local, 0), hunks(base, remote, 1)};
    std::vector<Hunk> all;
    all.insert(all.end(), side[0].begin(), side[0].end());
    all.insert(all.end(), side[1].begin(), side[1].end());
    std::stable_sort(all.begin(), all.end(), [](const Hunk &x, const Hunk &y) {
        if (x.oStart != y.oStart)
            return x.oStart < y.oStart;
        return x.oEnd < y.oEnd;
    });

    std::vector<Chunk> out;
    int pos = 0; // next base token not yet emitted
    auto emitBase = [&](int upTo) {
        if (upTo <= pos)
            return;
        if (out.empty() || out.back().collision)
            out.push_back(Chunk{});
        out.back().taken.insert(out.back().taken.end(), base.begin() + pos, base.begin() + upTo);
        pos = upTo;
    };
    auto emitTokens = [&](const Tokens &src, int from, int to) {
        if (to <= from)
            return;
        if (out.empty() || out.back().collision)
            out.push_back(Chunk{});
        out.back().taken.insert(out.back().taken.end(), src.begin() + from, src.begin() + to);
    };

    for (size_t i = 0; i < all.size();) {
        Hunk group = all[i];
        bool sides[2] = {false, false};
        sides[group.side] = true;
        size_t j = i + 1;
        while (j < all.size() && overlaps(group, all[j])) {
            group.oEnd = std::max(group.oEnd, all[j].oEnd);
            sides[all[j].side] = true;
            ++j;
        }
        emitBase(group.oStart);
        // Each side's stretch for the group's base range.
        int from[2];
        int to[2];
        for (int s = 0; s < 2; ++s) {
            from[s] = sideStart(side[s], group.oStart);
            to[s] = sideEnd(side[s], group.oStart, group.oEnd);
        }
        const Tokens *text[2] = {&local, &remote};
        if (sides[0] != sides[1]) {
            const int s = sides[0] ? 0 : 1;
            emitTokens(*text[s], from[s], to[s]);
        } else {
            Tokens l(local.begin() + from[0], local.begin() + to[0]);
            Tokens r(remote.begin() + from[1], remote.begin() + to[1]);
            if (l == r) {
                emitTokens(local, from[0], to[0]);
            } else {
                Chunk c;
                c.collision = true;
                c.base.assign(base.begin() + group.oStart, base.begin() + group.oEnd);
                c.local = std::move(l);
                c.remote = std::move(r);
                out.push_back(std::move(c));
            }
        }
        pos = group.oEnd;
        i = j;
    }
    emitBase(int(base.size()));
    return out;
}

// Texts as token ids; the same text always gets the same id.
class Vocabulary
{
public:
    int id(const QString &text)
    {
        const auto it = m_ids.constFind(text);
        if (it != m_ids.constEnd())
            return *it;
        const int next = int(m_texts.size());
        m_ids.insert(text, next);
        m_texts.push_back(text);
        return next;
    }
    const QString &text(int id) const { return m_texts[size_t(id)]; }

private:
    QHash<QString, int> m_ids;
    std::vector<QString> m_texts;
};

Tokens lineTokens(Vocabulary &vocabulary, const QString &text)
{
    Tokens out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    out.reserve(size_t(lines.size()));
    for (const QString &line : lines)
        out.push_back(vocabulary.id(line));
    return out;
}

// Words, runs of blanks and single other characters; a line break is a token of its own.
Tokens wordTokens(Vocabulary &vocabulary, const QString &text)
{
    Tokens out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        qsizetype j = i + 1;
        if (c.isLetterOrNumber()) {
            while (j < text.size() && text.at(j).isLetterOrNumber())
                ++j;
        } else if (c.isSpace() && c != QLatin1Char('\n')) {
            while (j < text.size() && text.at(j).isSpace() && text.at(j) != QLatin1Char('\n'))
                ++j;
        }
        out.push_back(vocabulary.id(text.mid(i, j - i)));
        i = j;
    }
    return out;
}

QString joined(const Vocabulary &vocabulary, const Tokens &tokens, QStringView separator)
{
    QString out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            out += separator;
        out += vocabulary.text(tokens[i]);
    }
    return out;
}

// What both sides share, line by line, in order: the base of a merge whose real base is unknown.
QString commonLines(const QString &local, const QString &remote)
{
    Vocabulary vocabulary;
    const Tokens l = lineTokens(vocabulary, local);
    const Tokens r = lineTokens(vocabulary, remote);
    Tokens common;
    for (const Match &mt : matches(l, r))
        common.push_back(l[size_t(mt.a)]);
    return joined(vocabulary, common, u"\n");
}

// Merges the words of a passage both sides changed; none when the words collide too.
std::optional<QString> mergeWords(const QString &base, const QString &local, const QString &remote)
{
    Vocabulary vocabulary;
    const Tokens b = wordTokens(vocabulary, base);
    const Tokens l = wordTokens(vocabulary, local);
    const Tokens r = wordTokens(vocabulary, remote);
    // Only changes to separate parts of the passage combine: all of one side's before all of the
    // other's, with at least one unchanged word between. Interleaved word changes would make a
    // sentence neither side wrote.
    const std::vector<Hunk> mine = hunks(b, l, 0);
    const std::vector<Hunk> theirs = hunks(b, r, 1);
    if (!mine.empty() && !theirs.empty()) {
        const bool mineFirst = mine.front().oStart <= theirs.front().oStart;
        const std::vector<Hunk> &first = mineFirst ? mine : theirs;
        const std::vector<Hunk> &second = mineFirst ? theirs : mine;
        const int gapFrom = first.back().oEnd;
        const int gapTo = second.front().oStart;
        bool word = false;
        for (int i = gapFrom; i < gapTo; ++i) {
            const QString &t = vocabulary.text(b[size_t(i)]);
            if (!t.isEmpty() && t.front().isLetterOrNumber())
                word = true;
        }
        if (!word)
            return std::nullopt;
    }
    QString out;
    for (const Chunk &chunk : merge3(b, l, r)) {
        if (chunk.collision)
            return std::nullopt;
        out += joined(vocabulary, chunk.taken, u"");
    }
    return out;
}

bool changedContentFields(const SyncNodePayload &base, const SyncNodePayload &side)
{
    return base.title != side.title || base.content.value_or(QString()) != side.content.value_or(QString())
        || base.parentSyncId != side.parentSyncId
        || base.sortOrder != side.sortOrder || base.isTask != side.isTask || base.completed != side.completed
        || base.dueDate != side.dueDate || base.isCode != side.isCode || base.repeatRule != side.repeatRule;
}

} // namespace

TextMerge mergeText(const std::optional<QString> &knownBase, const QString &local, const QString &remote)
{
    if (local == remote)
        return {local, false};
    const QString base = knownBase ? *knownBase : commonLines(local, remote);
    if (local == base)
        return {remote, false};
    if (remote == base)
        return {local, false};

    Vocabulary vocabulary;
    const Tokens b = lineTokens(vocabulary, base);
    const Tokens l = lineTokens(vocabulary, local);
    const Tokens r = lineTokens(vocabulary, remote);
    QStringList lines;
    bool keptBoth = false;
    auto append = [&](const Tokens &tokens) {
        for (int t : tokens)
            lines.append(vocabulary.text(t));
    };
    for (const Chunk &chunk : merge3(b, l, r)) {
        if (!chunk.collision) {
            append(chunk.taken);
            continue;
        }
        // A passage removed on one side and changed on the other stays with the change.
        if (chunk.local.empty() || chunk.remote.empty()) {
            append(chunk.local.empty() ? chunk.remote : chunk.local);
            continue;
        }
        if (!chunk.base.empty()) {
            const std::optional<QString> words =
                mergeWords(joined(vocabulary, chunk.base, u"\n"), joined(vocabulary, chunk.local, u"\n"),
                           joined(vocabulary, chunk.remote, u"\n"));
            if (words) {
                lines.append(words->split(QLatin1Char('\n')));
                continue;
            }
        }
        keptBoth = true;
        lines.append(QString::fromLatin1(kOtherMarker));
        append(chunk.remote);
        lines.append(QString::fromLatin1(kThisMarker));
        append(chunk.local);
        lines.append(QString::fromLatin1(kEndMarker));
    }
    return {lines.join(QLatin1Char('\n')), keptBoth};
}

bool sameFields(const SyncNodePayload &a, const SyncNodePayload &b)
{
    return !changedContentFields(a, b) && a.isExpanded == b.isExpanded && a.deleted == b.deleted;
}

NodeMerge mergeNode(const std::optional<SyncNodePayload> &base, const SyncNodePayload &local,
                    const SyncNodePayload &remote)
{
    NodeMerge result;
    SyncNodePayload &m = result.merged;
    m = remote;

    // One field: which side changed it decides; both changed it differently: the server's stays.
    auto field = [&](auto get, auto set, const char *name) {
        const auto l = get(local);
        const auto r = get(remote);
        if (l == r)
            return;
        if (base && get(*base) == r) {
            set(m, l);
            return;
        }
        if (base && get(*base) == l)
            return;
        result.serverKept.append(QString::fromLatin1(name));
    };
    field([](const SyncNodePayload &p) { return std::make_pair(p.parentSyncId, p.sortOrder); },
          [](SyncNodePayload &p, const std::pair<std::optional<QString>, qint64> &v) {
              p.parentSyncId = v.first;
              p.sortOrder = v.second;
          },
          "position");
    field([](const SyncNodePayload &p) { return p.isTask; }, [](SyncNodePayload &p, bool v) { p.isTask = v; },
          "task");
    field([](const SyncNodePayload &p) { return p.completed; }, [](SyncNodePayload &p, bool v) { p.completed = v; },
          "completed");
    field([](const SyncNodePayload &p) { return p.dueDate; },
          [](SyncNodePayload &p, const std::optional<DateTime> &v) { p.dueDate = v; }, "due date");
    field([](const SyncNodePayload &p) { return p.isCode; }, [](SyncNodePayload &p, bool v) { p.isCode = v; },
          "code");
    field([](const SyncNodePayload &p) { return p.repeatRule; },
          [](SyncNodePayload &p, const std::optional<QString> &v) { p.repeatRule = v; }, "repeat");
    // Expanded or not is this device's view; it never counts as a conflict.
    if (base && base->isExpanded == remote.isExpanded)
        m.isExpanded = local.isExpanded;

    // The page, three ways.
    const std::optional<QString> baseContent = base ? std::optional<QString>(base->content.value_or(QString()))
                                                    : std::nullopt;
    TextMerge page = mergeText(baseContent, local.content.value_or(QString()), remote.content.value_or(QString()));

    // The title: one side's change is taken; two different ones keep the server's, and this
    // device's goes into the page.
    if (local.title != remote.title) {
        if (base && base->title == remote.title) {
            m.title = local.title;
        } else if (!(base && base->title == local.title)) {
            page.keptBoth = true;
            if (!page.text.isEmpty())
                page.text += QLatin1Char('\n');
            page.text += QString::fromLatin1(kThisTitleMarker) + QLatin1Char('\n') + local.title;
        }
    }
    // An empty page travels as none (the server reads an empty text so too).
    m.content = page.text.isEmpty() ? std::nullopt : std::optional<QString>(page.text);
    result.keptBoth = page.keptBoth;

    // Deleted: an edit beats a delete the editing side had not seen.
    if (local.deleted != remote.deleted) {
        const SyncNodePayload &deleting = local.deleted ? local : remote;
        const SyncNodePayload &editing = local.deleted ? remote : local;
        // An edit the deleting side had not seen: the editing side changed something since the
        // base that the deleted version does not hold.
        const bool edited = changedContentFields(deleting, editing) && (!base || changedContentFields(*base, editing));
        const bool deletedHere = !base || base->deleted != deleting.deleted;
        if (edited && deletedHere)
            m.deleted = false;
        else if (base && base->deleted == remote.deleted)
            m.deleted = local.deleted;
        else
            m.deleted = remote.deleted;
    }
    result.differsFromRemote = changedContentFields(remote, m) || m.deleted != remote.deleted;
    return result;
}

bool serverAccepts(const std::optional<SyncNodePayload> &stored, const SyncNodePayload &incoming)
{
    if (!stored)
        return true;
    if (incoming.baseRevision)
        return stored->revision == incoming.baseRevision;
    return !(incoming.updatedAt < stored->updatedAt);
}

} // namespace twiglore::merge

#include "supabase_sync_backend.h"

#include "store/sync_merge.h"

#include <cmath>
#include <deque>
#include <exception>
#include <limits>

#include <QUrlQuery>

#include "model/errors.h"
#include "model/node_columns.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

namespace twiglore {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const QString kTable = QStringLiteral("nodes");
// Used both to subscribe and to recognise this channel in the joined signal, so the two uses must
// stay the same text.
const QString kChannel = QStringLiteral("public:nodes");
// The columns that identify a stored row in an upsert: a pushed row that matches on both updates
// that row instead of adding a second one.
const QString kConflictTarget = QStringLiteral("user_id,sync_id");
// The whole stored row comes back: when the server kept a newer edit of a row in place of the
// pushed one, the answer is that newer row, which the device must apply.
const QString kAckColumns = QStringLiteral("*");

// Every column `fromRow` reads: a live record must carry all of them to be applied.
TWIGLORE_HANDLES_NODE_COLUMNS(17, "kRowColumns, toJson and fromRow (sync/supabase_sync_backend.cpp)");
const char *const kRowColumns[] = {"sync_id", "parent_sync_id", "title", "content", "sort_order",
                                   "is_expanded", "is_code", "is_task", "completed", "due_date",
                                   "created_at", "updated_at", "deleted", "revision"};

// Looks up a key without inserting it. The result points into the row, so it is valid only while
// that row lives. A key that holds JSON null gives a non-null pointer; isNull treats that case and
// an absent key alike.
const json *field(const json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &*it;
}

bool isNull(const json *value)
{
    return !value || value->is_null();
}

// Absent and null read as false, but any other type throws: 1 or "true" fails the row rather than
// being guessed at.
bool readFlag(const json &row, const char *key)
{
    const json *value = field(row, key);
    if (isNull(value))
        return false;
    if (!value->is_boolean())
        throw FormatError(QStringLiteral("A server row's %1 is not true or false.").arg(QLatin1String(key)));
    return value->get<bool>();
}

// Gives an explicit JSON null for a missing value, so the key stays in the body and the row bodies
// of a batch carry the same keys.
json optionalText(const std::optional<QString> &text)
{
    return text ? json(text->toStdString()) : json();
}

// Converts a double to qint64 without the undefined behaviour of an out-of-range cast. The
// fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2; NaN gives 0 and infinities give
// the limits.
qint64 saturate(double value)
{
    const double truncated = std::trunc(value);
    if (std::isnan(truncated))
        return 0;
    // As a double this literal rounds up to 2^63, one more than the largest qint64, so the test
    // must be >= and not >. The next double below it is 2^63 - 1024, which fits.
    if (truncated >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (truncated <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(truncated);
}

// Reads a JSON number of any kind as a qint64; null, text and other types give nothing, so "5" is
// not taken as 5.
std::optional<qint64> integerOf(const json *value)
{
    if (!value)
        return std::nullopt;
    // Must come before the signed test, because the JSON library also counts unsigned numbers as
    // integers. A value such as 2^63 would otherwise wrap to a negative number; here it becomes
    // the largest qint64.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float())
        return saturate(value->get<double>());
    return std::nullopt;
}

} // namespace

// The client is used at once and kept as a plain pointer: it must not be null and must outlive
// this object, which does not delete it.
SupabaseSyncBackend::SupabaseSyncBackend(supabase::SupabaseClient *client, QObject *parent)
    : SyncBackend(parent), m_client(client)
{
    connect(m_client->auth(), &supabase::AuthClient::sessionChanged, this, &SyncBackend::authStateChanged);
}

SupabaseSyncBackend::~SupabaseSyncBackend()
{
    // A push or pull under way ends now, while this object still exists, instead of resuming
    // into it after it is gone (or never, once the client goes too).
    stopTransfers();
}

void SupabaseSyncBackend::setPushShape(int batchRows, int requestsInFlight)
{
    m_batchRows = std::max(1, batchRows);
    m_requestsInFlight = std::max(1, requestsInFlight);
}

void SupabaseSyncBackend::stopTransfers()
{
    // (A client already gone ended its requests itself.)
    if (m_client)
        m_client->rest()->stopRequests();
}

bool SupabaseSyncBackend::isAuthenticated() const
{
    return m_client->auth()->session().has_value();
}

// A session without a user id counts as no user, so this can be empty while isAuthenticated is
// true; push then throws.
std::optional<QString> SupabaseSyncBackend::currentUserId() const
{
    const auto &session = m_client->auth()->session();
    if (!session || session->user.id.isEmpty())
        return std::nullopt;
    return session->user.id;
}

// The engine stores this text with the user id and compares both to decide whose rows the device
// holds. A change in its form would make a device with synced rows treat them as another
// account's.
QString SupabaseSyncBackend::projectUrl() const
{
    return m_client->config().url.toString(QUrl::StripTrailingSlash);
}

std::optional<QString> SupabaseSyncBackend::currentUserEmail() const
{
    const auto &session = m_client->auth()->session();
    if (!session || session->user.email.isEmpty())
        return std::nullopt;
    return session->user.email;
}

bool SupabaseSyncBackend::isEmailConfirmed() const
{
    const auto &session = m_client->auth()->session();
    return session && session->user.emailConfirmedAt.has_value();
}

// The texts are taken by value because a coroutine keeps its parameters across suspension, while a
// reference could dangle. The account methods emit nothing themselves; listeners learn of a new
// state through the forwarded sessionChanged.
QCoro::Task<> SupabaseSyncBackend::loginWithPassword(QString email, QString password)
{
    co_await m_client->auth()->signInWithPassword(email, password);
}

QCoro::Task<supabase::AuthResponse> SupabaseSyncBackend::signUpWithPassword(QString email, QString password)
{
    co_return co_await m_client->auth()->signUp(email, password);
}

QCoro::Task<> SupabaseSyncBackend::requestPasswordReset(QString email)
{
    co_await m_client->auth()->resetPasswordForEmail(email);
}

// The order matters: the code check brings the session under which the password is changed. If the
// check throws, the password step never runs.
QCoro::Task<> SupabaseSyncBackend::recoverWithCode(QString email, QString code, QString newPassword)
{
    co_await m_client->auth()->verifyRecoveryCode(email, code);
    co_await m_client->auth()->updatePassword(newPassword);
}

QCoro::Task<> SupabaseSyncBackend::logout()
{
    co_await m_client->auth()->signOut();
}

ordered_json SupabaseSyncBackend::toBody(const SyncNodePayload &payload, const QString &userId)
{
    ordered_json body;
    body["user_id"] = userId.toStdString();
    body["sync_id"] = payload.syncId.toStdString();
    body["parent_sync_id"] = optionalText(payload.parentSyncId);
    body["title"] = payload.title.toStdString();
    body["content"] = optionalText(payload.content);
    body["sort_order"] = payload.sortOrder;
    body["is_expanded"] = payload.isExpanded;
    body["is_code"] = payload.isCode;
    body["is_task"] = payload.isTask;
    body["completed"] = payload.completed;
    body["due_date"] = payload.dueDate ? json(payload.dueDate->toUtcIso().toStdString()) : json();
    body["repeat_rule"] = optionalText(payload.repeatRule);
    body["created_at"] = payload.createdAt.toUtcIso().toStdString();
    body["updated_at"] = payload.updatedAt.toUtcIso().toStdString();
    body["deleted"] = payload.deleted;
    // The version this edit started from: the server stores the row only while it still holds
    // that revision (server/setup.sql). Null for a row the server never acknowledged.
    body["base_revision"] = payload.baseRevision ? json(*payload.baseRevision) : json();
    return body;
}

// Merges absent, null, non-text and empty text into nothing, so a parent_sync_id of "" reads as no
// parent and a content of "" as no content.
std::optional<QString> SupabaseSyncBackend::stringOrNull(const json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

qint64 SupabaseSyncBackend::intOrZero(const json *value)
{
    return integerOf(value).value_or(0);
}

// Keeps a missing number apart from 0, which matters for revisions: pull must not mistake a row
// without one for revision 0.
std::optional<qint64> SupabaseSyncBackend::intOrNull(const json *value)
{
    return integerOf(value);
}

std::optional<DateTime> SupabaseSyncBackend::parseDate(const json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parse(text);
}

SyncNodePayload SupabaseSyncBackend::fromRow(const json &row)
{
    if (!row.is_object())
        throw FormatError(QStringLiteral("A server row is not an object."));
    const json *syncId = field(row, "sync_id");
    if (!syncId || !syncId->is_string())
        throw FormatError(QStringLiteral("A server row has no sync_id text."));

    SyncNodePayload payload;
    payload.syncId = QString::fromStdString(syncId->get<std::string>());
    payload.parentSyncId = stringOrNull(field(row, "parent_sync_id"));
    const json *title = field(row, "title");
    if (isNull(title))
        payload.title = QStringLiteral("New Page");
    else if (title->is_string())
        payload.title = QString::fromStdString(title->get<std::string>());
    else
        throw FormatError(QStringLiteral("A server row's title is not text."));
    payload.content = stringOrNull(field(row, "content"));
    payload.sortOrder = intOrZero(field(row, "sort_order"));
    payload.isExpanded = readFlag(row, "is_expanded");
    payload.isCode = readFlag(row, "is_code");
    payload.isTask = readFlag(row, "is_task");
    payload.completed = readFlag(row, "completed");
    payload.dueDate = parseDate(field(row, "due_date"));
    // Optional: rows of a server without the column read as not repeating.
    payload.repeatRule = stringOrNull(field(row, "repeat_rule"));
    payload.createdAt = parseDate(field(row, "created_at")).value_or(DateTime::nowUtc());
    payload.updatedAt = parseDate(field(row, "updated_at")).value_or(DateTime::nowUtc());
    payload.deleted = readFlag(row, "deleted");
    payload.revision = intOrNull(field(row, "revision"));
    return payload;
}

QCoro::Task<SyncAcks> SupabaseSyncBackend::push(QList<SyncNodePayload> payloads)
{
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        throw StateError(QStringLiteral("SupabaseSyncBackend.push requires authentication"));
    SyncAcks acks;
    if (payloads.isEmpty())
        co_return acks;

    // Several requests of at most m_batchRows rows: one body for a whole tree can exceed what the
    // server accepts. Up to m_requestsInFlight go out before the first answer is awaited; the
    // answers are read in the order the batches were sent, so the acknowledgements are the same
    // as one request after the other. Each row is a row of its own on the server (no row's
    // storing depends on another's), so the order the batches land in changes nothing stored.
    struct Sent
    {
        qsizetype start;
        qsizetype end;
        bool withBases;
        QCoro::Task<json> answer;
    };
    std::deque<Sent> inFlight;
    qsizetype next = 0;
    const auto send = [&] {
        ordered_json rows = ordered_json::array();
        const qsizetype end = std::min<qsizetype>(next + m_batchRows, payloads.size());
        for (qsizetype i = next; i < end; ++i) {
            ordered_json body = toBody(payloads.at(i), *userId);
            if (!m_serverTakesBases)
                body.erase("base_revision");
            rows.push_back(std::move(body));
        }
        // Sent only as the user the push began for (a sign-out or another account in the
        // meantime stops it): no row of one account ever lands in another's.
        inFlight.push_back({next, end, m_serverTakesBases,
                            m_client->rest()->upsert(kTable, QByteArray::fromStdString(rows.dump()), kConflictTarget,
                                                     kAckColumns, *userId)});
        next = end;
    };
    // Whatever ends the push early, the requests still under way are waited for (their answers
    // dropped): none is left running behind a push that has returned.
    const auto drain = [](std::deque<Sent> pending) -> QCoro::Task<> {
        for (Sent &sent : pending) {
            try {
                auto answer = std::move(sent.answer);
                co_await std::move(answer);
            } catch (const std::exception &) {
            }
        }
    };
    while (next < payloads.size() || !inFlight.empty()) {
        while (next < payloads.size() && inFlight.size() < size_t(m_requestsInFlight))
            send();
        const qsizetype start = inFlight.front().start;
        const qsizetype end = inFlight.front().end;
        const bool withBases = inFlight.front().withBases;
        auto pending = std::move(inFlight.front().answer);
        inFlight.pop_front();
        json answer;
        std::exception_ptr failure;
        bool noBaseColumn = false;
        try {
            answer = co_await std::move(pending);
        } catch (const std::exception &e) {
            // A server set up before bases existed has no such column: sync goes on without them
            // (the newer edit wins there, as before) until its set-up is run again.
            noBaseColumn = withBases && errorText(e).contains(QLatin1String("base_revision"));
            if (!noBaseColumn)
                failure = std::current_exception();
        }
        if (failure || noBaseColumn) {
            // (Awaited here, not in the handler: a co_await may not stand in one.)
            auto waited = drain(std::exchange(inFlight, {}));
            co_await std::move(waited);
            if (failure)
                std::rethrow_exception(failure);
            if (m_serverTakesBases)
                qCWarning(lcSupabase) << "the sync server has no base_revision column; run server/setup.sql again";
            m_serverTakesBases = false;
            // This batch and every later one (all sent with bases, all refused or dropped
            // unread) go again without them.
            next = start;
            continue;
        }
        if (!answer.is_array()) {
            auto waited = drain(std::exchange(inFlight, {}));
            co_await std::move(waited);
            throw FormatError(QStringLiteral("The sync server's answer to a push is not a list of rows."));
        }
        QHash<QString, SyncNodePayload> sent;
        for (qsizetype i = start; i < end; ++i)
            sent.insert(payloads.at(i).syncId, payloads.at(i));
        for (const json &row : answer) {
            if (!row.is_object())
                continue;
            const json *syncId = field(row, "sync_id");
            const json *revision = field(row, "revision");
            if (!syncId || !syncId->is_string() || !revision || !revision->is_number_integer())
                continue;
            const QString id = QString::fromStdString(syncId->get<std::string>());
            // The server answers with the row it holds. When that is not what was sent, it kept a
            // version this device has not seen (sync_merge.h): that version comes back to be merged.
            // (An answer of only keys and revisions says nothing about what is stored.)
            const auto pushed = sent.constFind(id);
            if (pushed != sent.constEnd() && field(row, "title")) {
                try {
                    const SyncNodePayload stored = fromRow(row);
                    if (!merge::sameFields(stored, *pushed)) {
                        acks.superseded.append(stored);
                        continue;
                    }
                } catch (const FormatError &e) {
                    // Left unacknowledged: the row stays dirty, and the next pull brings the
                    // stored version (or fails there with the same complaint).
                    qCDebug(lcSupabase).noquote() << "stored row unreadable:" << e.what();
                    continue;
                }
            }
            acks.insert(id, *integerOf(revision));
        }
    }
    co_return acks;
}

QCoro::Task<SyncPullResult> SupabaseSyncBackend::pull(qint64 sinceRevision)
{
    // Every page is asked as the user the pull began for: a sign-out or another account in the
    // meantime stops it, and no page of one account is handed over with another's.
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        throw StateError(QStringLiteral("Not signed in."));
    QList<SyncNodePayload> nodes;
    qint64 from = sinceRevision;
    // Servers cap each answer, and a hosted project's cap may be anything (1,000 rows by
    // default, often less): a short page does not prove the end. Ask again above the last
    // revision received until a page comes back empty.
    for (;;) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
        query.addQueryItem(QStringLiteral("revision"), QStringLiteral("gt.%1").arg(from));
        query.addQueryItem(QStringLiteral("order"), QStringLiteral("revision.asc.nullslast"));
        auto page = m_client->rest()->select(kTable, query, *userId);
        const json answer = co_await std::move(page);
        if (!answer.is_array())
            throw FormatError(QStringLiteral("The sync server's answer to a pull is not a list of rows."));
        qint64 pageMax = from;
        for (const json &row : answer) {
            SyncNodePayload payload = fromRow(row);
            if (payload.revision && *payload.revision > pageMax)
                pageMax = *payload.revision;
            nodes.append(std::move(payload));
        }
        // (A page without revisions cannot move on; stop rather than ask for it forever.)
        if (answer.empty() || pageMax <= from)
            break;
        from = pageMax;
    }
    // A row written again while the pages were being asked for comes twice, its newer version in
    // a later page: only that one is handed over, in its place in revision order.
    QHash<QString, qsizetype> last;
    last.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i)
        last.insert(nodes.at(i).syncId, i);
    if (last.size() < nodes.size()) {
        QList<SyncNodePayload> newest;
        newest.reserve(last.size());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            if (last.value(nodes.at(i).syncId) == i)
                newest.append(std::move(nodes[i]));
        }
        nodes = std::move(newest);
    }
    co_return SyncPullResult::fromNodes(std::move(nodes), sinceRevision);
}

bool SupabaseSyncBackend::keepsSessionAcrossRuns() const
{
    return m_client->auth()->keepsSessionsAcrossRuns();
}

// Runs once, on the first subscribe, so these connections are not doubled. They are made before
// the channel is requested so that an early failure or join is not missed.
void SupabaseSyncBackend::openChannel()
{
    supabase::RealtimeClient *realtime = m_client->realtime();
    connect(realtime, &supabase::RealtimeClient::streamError, this, &SyncBackend::streamFailed);
    connect(realtime, &supabase::RealtimeClient::joined, this, [this](const QString &name, bool rejoin) {
        // A first join is ignored; only a rejoin of this channel means there was a gap to fill.
        if (name == kChannel && rejoin)
            Q_EMIT realtimeResumed();
    });
    realtime->subscribePostgresChanges(kChannel, QStringLiteral("*"), QStringLiteral("public"), kTable,
                                       [this](const json &data) { onChange(data); });
}

void SupabaseSyncBackend::onChange(const json &data)
{
    if (!data.is_object())
        return;
    const json *record = field(data, "record");
    // A deleted row arrives without its new version (and past row security): nothing to apply.
    if (!record || !record->is_object() || record->empty())
        return;
    // Row security already limits events to this user's rows; a row of anybody else is dropped.
    const std::optional<QString> userId = currentUserId();
    const std::optional<QString> owner = stringOrNull(field(*record, "user_id"));
    // Ids are compared without regard to case, as the engine lowers them too. A record that names
    // no owner is let through.
    if (!userId || (owner && owner->compare(*userId, Qt::CaseInsensitive) != 0))
        return;
    // Above its size limit the service leaves the large columns out and says so in `errors`.
    // Such a record is never taken as the row (an absent column would read as empty): the row is
    // pulled instead.
    const json *errors = field(data, "errors");
    bool complete = isNull(errors) || (errors->is_array() && errors->empty());
    // Only presence is tested: a column holding null still counts as delivered.
    for (const char *column : kRowColumns)
        complete = complete && record->contains(column);
    if (!complete) {
        qCDebug(lcSupabase) << "realtime record incomplete; pulling instead";
        Q_EMIT pullWanted();
        return;
    }
    SyncNodePayload payload;
    try {
        payload = fromRow(*record);
    } catch (const std::exception &e) {
        // The event is dropped without asking for a pull. Live events do not move the watermark,
        // so the row is still above it for the next pull.
        qCDebug(lcSupabase).noquote() << "realtime row ignored:" << e.what();
        return;
    }
    Q_EMIT changeReceived(payload);
}

} // namespace twiglore

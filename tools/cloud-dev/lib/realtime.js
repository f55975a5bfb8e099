// The realtime WebSocket (/realtime/v1/websocket): Phoenix channels, serialiser
// 1.0.0 (JSON objects) and 2.0.0 (JSON arrays), carrying postgres_changes.
//
// Changes come from sql/capture.sql: one NOTIFY per written row, in commit order.
// They are handled one at a time, so every subscriber sees them in that order,
// and each goes only to subscribers whose token may select the row: the row is
// selected again as that subscriber, under row security.

import crypto from 'node:crypto';
import pg from 'pg';
import { WebSocketServer } from 'ws';
import { API_ROLES, asCaller, quoteIdent } from './db.js';
import { JwtError, verify } from './jwt.js';

const VERSIONS = new Set(['1.0.0', '2.0.0']);
const EVENTS = new Set(['*', 'INSERT', 'UPDATE', 'DELETE']);
const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
const IDLE_LIMIT_MS = 60000; // clients send a heartbeat every 25-30 s
const MAX_TIMER_MS = 2 ** 31 - 1;

const json = (value) => JSON.stringify(value ?? null);

// `payload` is JSON text.
function encode(vsn, joinRef, ref, topic, event, payload) {
    if (vsn === '2.0.0') return `[${json(joinRef)},${json(ref)},${json(topic)},${json(event)},${payload}]`;
    return `{"topic":${json(topic)},"event":${json(event)},"payload":${payload},"ref":${json(ref)},"join_ref":${json(joinRef)}}`;
}

function decode(vsn, text) {
    const msg = JSON.parse(text);
    if (vsn === '2.0.0') {
        if (!Array.isArray(msg) || msg.length !== 5) throw new Error('not a 2.0.0 frame');
        const [joinRef, ref, topic, event, payload] = msg;
        return { joinRef, ref, topic, event, payload };
    }
    if (msg === null || typeof msg !== 'object' || Array.isArray(msg)) throw new Error('not a 1.0.0 frame');
    return { joinRef: msg.join_ref ?? null, ref: msg.ref ?? null, topic: msg.topic, event: msg.event, payload: msg.payload };
}

function tokenProblem(e) {
    if (e.expired) return 'Token has expired 0 seconds ago';
    return `Invalid JWT: ${e.message}`;
}

export class Realtime {
    constructor({ pool, admin, listenConfig, secret, anonKey, log, maxRecordBytes = 1048576 }) {
        this.maxRecordBytes = maxRecordBytes;
        this.pool = pool;           // API connections, for the per-subscriber check
        this.admin = admin;         // superuser connections, for the change log
        this.listenConfig = listenConfig;
        this.secret = secret;
        this.anonKey = anonKey;
        this.log = log;
        this.connections = new Set();
        this.queue = [];
        this.draining = false;
        this.columns = new Map();
        this.wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
    }

    async start(httpServer) {
        this.listener = new pg.Client(this.listenConfig);
        this.listener.on('notification', (n) => {
            this.queue.push(n.payload);
            this.drain();
        });
        this.listener.on('error', (e) => {
            this.log(`realtime: lost the change listener (${e.message}); exiting`);
            process.exit(1);
        });
        await this.listener.connect();
        await this.listener.query('listen cloud_dev_changes');
        httpServer.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
        this.idleTimer = setInterval(() => {
            for (const conn of this.connections) {
                if (Date.now() - conn.lastSeen > IDLE_LIMIT_MS) conn.ws.terminate();
            }
        }, 15000);
    }

    async close() {
        clearInterval(this.idleTimer);
        for (const conn of this.connections) conn.ws.terminate();
        await this.listener?.end().catch(() => {});
    }

    upgrade(req, socket, head) {
        const url = new URL(req.url, 'http://localhost');
        const refuse = (status, text) => {
            socket.end(`HTTP/1.1 ${status} ${text}\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n`
                + JSON.stringify({ message: text }));
        };
        if (url.pathname !== '/realtime/v1/websocket') return refuse(404, 'Not Found');
        const apiKey = url.searchParams.get('apikey') ?? req.headers.apikey;
        if (!apiKey) return refuse(401, 'No API key found in request');
        if (!sameKey(apiKey, this.anonKey)) return refuse(401, 'Invalid API key');
        const vsn = url.searchParams.get('vsn') ?? '1.0.0';
        if (!VERSIONS.has(vsn)) return refuse(400, 'Unsupported serializer version');
        this.wss.handleUpgrade(req, socket, head, (ws) => this.connected(ws, vsn));
    }

    connected(ws, vsn) {
        const conn = { ws, vsn, channels: new Map(), lastSeen: Date.now(), chain: Promise.resolve() };
        this.connections.add(conn);
        ws.on('message', (data, isBinary) => {
            conn.lastSeen = Date.now();
            if (isBinary) return; // binary frames only carry broadcasts, which are not served
            // One message at a time per connection, in arrival order.
            conn.chain = conn.chain.then(() => this.message(conn, data.toString('utf8')))
                .catch((e) => this.log(`realtime: ${e.message}`));
        });
        ws.on('close', () => {
            this.connections.delete(conn);
            for (const channel of conn.channels.values()) clearTimeout(channel.timer);
        });
        ws.on('error', () => ws.terminate());
    }

    send(conn, joinRef, ref, topic, event, payload) {
        if (conn.ws.readyState === conn.ws.OPEN) {
            conn.ws.send(encode(conn.vsn, joinRef, ref, topic, event, typeof payload === 'string' ? payload : json(payload)));
        }
    }

    reply(conn, msg, status, response) {
        this.send(conn, msg.joinRef, msg.ref, msg.topic, 'phx_reply', { status, response });
    }

    async message(conn, text) {
        let msg;
        try {
            msg = decode(conn.vsn, text);
        } catch {
            return; // not a frame of this serialiser version: nothing to answer to
        }
        if (typeof msg.topic !== 'string' || typeof msg.event !== 'string') return;
        if (msg.topic === 'phoenix') {
            if (msg.event === 'heartbeat') this.reply(conn, msg, 'ok', {});
            return;
        }
        if (msg.event === 'phx_join') return this.join(conn, msg);
        const channel = conn.channels.get(msg.topic);
        if (!channel) return this.reply(conn, msg, 'error', { reason: 'unmatched topic' });
        if (msg.event === 'phx_leave') {
            this.reply(conn, msg, 'ok', {});
            return this.closeChannel(conn, channel);
        }
        if (msg.event === 'access_token') return this.refreshToken(conn, channel, msg.payload?.access_token);
        // Broadcast and presence are not served by the stand-in.
    }

    claimsOf(token) {
        const claims = verify(token, this.secret);
        if (!API_ROLES.has(claims.role)) throw new JwtError('role is not allowed');
        return claims;
    }

    async join(conn, msg) {
        const payload = msg.payload && typeof msg.payload === 'object' ? msg.payload : {};
        const old = conn.channels.get(msg.topic);
        if (old) this.closeChannel(conn, old);

        let claims;
        try {
            claims = this.claimsOf(payload.access_token ?? this.anonKey);
        } catch (e) {
            if (!(e instanceof JwtError)) throw e;
            return this.reply(conn, msg, 'error', { reason: tokenProblem(e) });
        }
        const wanted = payload.config?.postgres_changes ?? [];
        if (!Array.isArray(wanted)) return this.reply(conn, msg, 'error', { reason: 'postgres_changes must be a list' });
        const bindings = [];
        for (const change of wanted) {
            const { event, schema, table, filter } = change ?? {};
            const params = `[event: ${event}, schema: ${schema}, table: ${table}, filters: []]`;
            if (filter !== undefined && filter !== null && filter !== '') {
                return this.reply(conn, msg, 'error', { reason: 'Row filters are not supported by the local stand-in' });
            }
            if (!EVENTS.has(event) || !NAME.test(schema ?? '') || !NAME.test(table ?? '') || !(await this.published(schema, table))) {
                return this.reply(conn, msg, 'error', {
                    reason: `Unable to subscribe to changes with given parameters. Please check Realtime is enabled for the given connect parameters: ${params}`,
                });
            }
            bindings.push({ id: crypto.randomInt(1, 2 ** 31), event, schema, table });
        }

        const channel = { topic: msg.topic, joinRef: msg.joinRef, claims, bindings, timer: null };
        conn.channels.set(msg.topic, channel);
        this.reply(conn, msg, 'ok', { postgres_changes: bindings.map(({ id, event, schema, table }) => ({ id, event, schema, table })) });
        if (bindings.length) {
            this.system(conn, channel, 'postgres_changes', 'ok', 'Subscribed to PostgreSQL');
        }
        this.armExpiry(conn, channel);
    }

    refreshToken(conn, channel, token) {
        try {
            channel.claims = this.claimsOf(token);
            this.armExpiry(conn, channel);
        } catch (e) {
            if (!(e instanceof JwtError)) throw e;
            this.system(conn, channel, 'system', 'error', tokenProblem(e));
            this.closeChannel(conn, channel);
        }
    }

    // A channel lives only as long as its token: at expiry it is closed.
    armExpiry(conn, channel) {
        clearTimeout(channel.timer);
        const delay = channel.claims.exp * 1000 - Date.now();
        channel.timer = setTimeout(() => {
            if (channel.claims.exp * 1000 > Date.now()) return this.armExpiry(conn, channel);
            this.system(conn, channel, 'system', 'error', 'Token has expired 0 seconds ago');
            this.closeChannel(conn, channel);
        }, Math.min(Math.max(delay, 0), MAX_TIMER_MS));
    }

    system(conn, channel, extension, status, message) {
        this.send(conn, null, null, channel.topic, 'system',
            { channel: channel.topic.replace(/^realtime:/, ''), extension, message, status });
    }

    closeChannel(conn, channel) {
        clearTimeout(channel.timer);
        if (conn.channels.get(channel.topic) === channel) conn.channels.delete(channel.topic);
        this.send(conn, channel.joinRef, channel.joinRef, channel.topic, 'phx_close', {});
    }

    async published(schema, table) {
        const { rows } = await this.admin.query(
            `select 1 from pg_publication_tables
              where pubname = 'supabase_realtime' and schemaname = $1 and tablename = $2`, [schema, table]);
        return rows.length > 0;
    }

    async drain() {
        if (this.draining) return;
        this.draining = true;
        try {
            while (this.queue.length) {
                // Changes leave the log many at a time (one round trip, one commit) and are
                // delivered one by one in the order they were made: a bulk write of thousands of
                // rows must not hold back the next live event for seconds.
                const ids = this.queue.splice(0, 500);
                let changes;
                try {
                    changes = await this.take(ids);
                } catch (e) {
                    this.log(`realtime: changes ${ids[0]}..${ids[ids.length - 1]} not delivered: ${e.message}`);
                    continue;
                }
                for (const change of changes) {
                    await this.deliver(change).catch((e) => this.log(`realtime: change ${change.id} not delivered: ${e.message}`));
                }
            }
        } finally {
            this.draining = false;
        }
    }

    async take(ids) {
        const { rows } = await this.admin.query(
            `delete from cloud_dev.changes where id = any($1::bigint[])
             returning id::text, schema_name, table_name, op, record::text, new_key::text, old_key::text,
                       commit_timestamp`, [ids]);
        const byId = new Map(rows.map((row) => [row.id, row]));
        return ids.map((id) => byId.get(String(id))).filter(Boolean);
    }

    async deliver(change) {
        const targets = [];
        for (const conn of this.connections) {
            for (const channel of conn.channels.values()) {
                const ids = channel.bindings
                    .filter((b) => b.schema === change.schema_name && b.table === change.table_name
                        && (b.event === '*' || b.event === change.op))
                    .map((b) => b.id);
                if (ids.length) targets.push({ conn, channel, ids });
            }
        }
        if (!targets.length) return;

        const { record, errors } = limitRecord(change.record, this.maxRecordBytes);
        const data = `{"schema":${json(change.schema_name)},"table":${json(change.table_name)}`
            + `,"commit_timestamp":${json(change.commit_timestamp)},"type":${json(change.op)}`
            + `,"columns":${await this.columnsOf(change.schema_name, change.table_name)}`
            + `,"record":${record}`
            + (change.op === 'UPDATE' ? `,"old_record":${change.old_key}` : '')
            + `,"errors":${errors}}`;
        const verdicts = new Map(); // one check per distinct token
        for (const { conn, channel, ids } of targets) {
            const claimsKey = JSON.stringify(channel.claims);
            if (!verdicts.has(claimsKey)) {
                verdicts.set(claimsKey, this.visible(channel.claims, change.schema_name, change.table_name, change.new_key));
            }
            if (!(await verdicts.get(claimsKey))) continue;
            if (conn.channels.get(channel.topic) !== channel) continue; // closed meanwhile
            this.send(conn, null, null, channel.topic, 'postgres_changes', `{"ids":${json(ids)},"data":${data}}`);
        }
    }

    // May the token's user select the row with this key? Asked as that user.
    async visible(claims, schema, table, keyJson) {
        if (claims.exp * 1000 <= Date.now()) return false;
        const keyColumns = Object.keys(JSON.parse(keyJson));
        const target = `${quoteIdent(schema)}.${quoteIdent(table)}`;
        const sql = `select 1 from ${target} _t, json_populate_record(null::${target}, $1::json) _k
                      where ${keyColumns.map((c) => `_t.${quoteIdent(c)} = _k.${quoteIdent(c)}`).join(' and ')}`;
        try {
            const { rows } = await asCaller(this.pool, claims, (client) => client.query(sql, [keyJson]));
            return rows.length > 0;
        } catch (e) {
            if (e.code !== '42501') this.log(`realtime: visibility check failed: ${e.message}`);
            return false;
        }
    }

    async columnsOf(schema, table) {
        const key = `${schema}.${table}`;
        if (!this.columns.has(key)) {
            const { rows } = await this.admin.query(
                `select a.attname as name, t.typname as type
                   from pg_attribute a join pg_type t on t.oid = a.atttypid
                  where a.attrelid = format('%I.%I', $1::text, $2::text)::regclass and a.attnum > 0 and not a.attisdropped
                  order by a.attnum`, [schema, table]);
            this.columns.set(key, JSON.stringify(rows));
        }
        return this.columns.get(key);
    }
}

// Like the hosted service: a record above the size limit keeps only its small
// values (64 bytes of JSON or less) and the event says why in `errors`.
const SMALL_VALUE_BYTES = 64;
export function limitRecord(recordJson, maxBytes) {
    if (Buffer.byteLength(recordJson) <= maxBytes) return { record: recordJson, errors: 'null' };
    const kept = {};
    for (const [key, value] of Object.entries(JSON.parse(recordJson))) {
        if (Buffer.byteLength(JSON.stringify(value)) <= SMALL_VALUE_BYTES) kept[key] = value;
    }
    return { record: JSON.stringify(kept), errors: json(['Error 413: Payload Too Large']) };
}

export function sameKey(given, expected) {
    const a = Buffer.from(String(given));
    const b = Buffer.from(expected);
    return a.length === b.length && crypto.timingSafeEqual(a, b);
}

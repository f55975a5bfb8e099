// Shared test fixtures: a stand-in of its own per test file, HTTP calls, a raw
// Phoenix client and a node row factory.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import pg from 'pg';
import WebSocket from 'ws';

const run = promisify(execFile);
export const toolDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const repoDir = path.resolve(toolDir, '..', '..');

export const START_OUTPUT = /^TWIGLORE_SUPABASE_URL=(http:\/\/127\.0\.0\.1:\d+)\nTWIGLORE_SUPABASE_ANON_KEY=([\w-]+\.[\w-]+\.[\w-]+)\n$/;

export function runTool(name, args, env) {
    return run(path.join(toolDir, name), args, { env, timeout: 60000 });
}

// Starts a stand-in in a fresh state folder; `stop()` ends it.
export async function startStandIn(args = []) {
    const state = await fs.mkdtemp(path.join(os.tmpdir(), 'twiglore-cd-'));
    const env = { ...process.env, TWIGLORE_CLOUD_DEV_STATE: state };
    const { stdout } = await runTool('start', args, env);
    const match = START_OUTPUT.exec(stdout);
    assert.ok(match, `start printed:\n${stdout}`);
    const info = JSON.parse(await fs.readFile(path.join(state, 'instance.json'), 'utf8'));
    return {
        url: match[1],
        anonKey: match[2],
        state,
        env,
        info,
        stop: () => runTool('stop', [], env),
        // A direct database session (superuser unless told otherwise).
        async db(user = 'postgres') {
            const client = new pg.Client({ host: info.pgSocketDir, port: info.pgPort, user, database: 'postgres' });
            await client.connect();
            return client;
        },
    };
}

export const newEmail = () => `user-${crypto.randomUUID()}@example.com`;

// One HTTP call; `json` is the parsed body (undefined when empty).
export async function call(inst, method, urlPath, { token, body, headers = {}, apikey = inst.anonKey } = {}) {
    const h = { ...headers };
    if (apikey !== null) h.apikey = apikey;
    if (token) h.Authorization = `Bearer ${token}`;
    if (body !== undefined) h['Content-Type'] = 'application/json';
    const res = await fetch(inst.url + urlPath, {
        method,
        headers: h,
        body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    return { status: res.status, headers: res.headers, text, json: text ? JSON.parse(text) : undefined };
}

export async function signUp(inst, email = newEmail(), password = 'correct horse') {
    const res = await call(inst, 'POST', '/auth/v1/signup', { body: { email, password } });
    assert.equal(res.status, 200, res.text);
    return { email, password, ...res.json };
}

export async function signIn(inst, email, password) {
    const res = await call(inst, 'POST', '/auth/v1/token?grant_type=password', { body: { email, password } });
    assert.equal(res.status, 200, res.text);
    return res.json;
}

export const UPSERT_PATH = '/rest/v1/nodes?on_conflict=user_id,sync_id&select=sync_id,revision';
export const UPSERT_PREFER = { Prefer: 'resolution=merge-duplicates,return=representation' };
export const pullPath = (since) => `/rest/v1/nodes?select=*&revision=gt.${since}&order=revision.asc.nullslast`;

// A row as the app pushes it.
export function nodeRow(userId, syncId, fields = {}) {
    return {
        user_id: userId,
        sync_id: syncId,
        parent_sync_id: null,
        title: `Node ${syncId}`,
        content: null,
        sort_order: 0,
        is_expanded: false,
        is_code: false,
        is_task: false,
        completed: false,
        due_date: null,
        created_at: '2024-05-01T08:00:00.000Z',
        updated_at: '2024-05-01T08:00:00.000Z',
        deleted: false,
        ...fields,
    };
}

export async function upsert(inst, session, rows) {
    return call(inst, 'POST', UPSERT_PATH, { token: session.access_token, body: rows, headers: UPSERT_PREFER });
}

export async function pull(inst, session, since) {
    const res = await call(inst, 'GET', pullPath(since), { token: session.access_token });
    assert.equal(res.status, 200, res.text);
    return res.json;
}

// Resolves once `predicate()` holds; fails after `ms`.
export async function waitFor(predicate, ms = 5000, what = 'condition') {
    const deadline = Date.now() + ms;
    while (!(await predicate())) {
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((r) => setTimeout(r, 20));
    }
}

// A bare Phoenix client speaking serialiser 1.0.0 or 2.0.0.
export class PhoenixSocket {
    static async open(inst, vsn = '1.0.0', apikey = inst.anonKey) {
        const ws = new WebSocket(`${inst.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${apikey}&vsn=${vsn}`);
        await new Promise((resolve, reject) => {
            ws.once('open', resolve);
            ws.once('error', reject);
        });
        return new PhoenixSocket(ws, vsn);
    }

    constructor(ws, vsn) {
        this.ws = ws;
        this.vsn = vsn;
        this.ref = 0;
        this.inbox = [];  // messages not yet taken by next()
        this.seen = [];   // every message received
        this.waiters = [];
        ws.on('message', (data) => {
            const raw = data.toString('utf8');
            const parsed = JSON.parse(raw);
            const msg = vsn === '2.0.0'
                ? { join_ref: parsed[0], ref: parsed[1], topic: parsed[2], event: parsed[3], payload: parsed[4], raw }
                : { ...parsed, raw };
            this.seen.push(msg);
            this.inbox.push(msg);
            this.waiters = this.waiters.filter((w) => !w());
        });
    }

    push(topic, event, payload, joinRef = null) {
        const ref = String(++this.ref);
        const frame = this.vsn === '2.0.0'
            ? [joinRef, ref, topic, event, payload]
            : { topic, event, payload, ref, join_ref: joinRef };
        this.ws.send(JSON.stringify(frame));
        return ref;
    }

    // The first message, received before or after the call, that matches.
    next(predicate, ms = 5000) {
        return new Promise((resolve, reject) => {
            const take = () => {
                const i = this.inbox.findIndex(predicate);
                if (i < 0) return false;
                clearTimeout(timer);
                resolve(this.inbox.splice(i, 1)[0]);
                return true;
            };
            const timer = setTimeout(() => {
                this.waiters = this.waiters.filter((w) => w !== take);
                reject(new Error(`no matching message; received: ${this.seen.map((m) => m.raw).join('\n')}`));
            }, ms);
            if (!take()) this.waiters.push(take);
        });
    }

    reply(ref, ms) {
        return this.next((m) => m.event === 'phx_reply' && m.ref === ref, ms);
    }

    // Joins realtime:public:nodes for all changes; resolves with the reply.
    async joinNodes(accessToken, topic = 'realtime:public:nodes') {
        const payload = {
            config: {
                broadcast: { ack: false, self: false },
                presence: { key: '', enabled: false },
                postgres_changes: [{ event: '*', schema: 'public', table: 'nodes' }],
                private: false,
            },
        };
        if (accessToken) payload.access_token = accessToken;
        this.joinRef = String(this.ref + 1);
        const ref = this.push(topic, 'phx_join', payload, this.joinRef);
        return this.reply(ref);
    }

    changes() {
        return this.seen.filter((m) => m.event === 'postgres_changes');
    }

    close() {
        this.ws.terminate();
    }
}

// What keeps users apart: row security through REST and realtime, and refusal
// of calls without a valid key or token.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { sign } from '../lib/jwt.js';
import {
    PhoenixSocket, UPSERT_PATH, UPSERT_PREFER, call, nodeRow, pull, pullPath, repoDir, signUp, startStandIn, upsert,
} from './helpers.js';

describe('row security', () => {
    let inst;
    let alice;
    let bob;
    before(async () => {
        inst = await startStandIn();
        alice = await signUp(inst);
        bob = await signUp(inst);
    });
    after(async () => { await inst?.stop(); });

    test("a second user can neither read nor overwrite the first user's rows", async () => {
        const written = await upsert(inst, alice, [nodeRow(alice.user.id, 'diary', { title: 'private', content: 'secret' })]);
        assert.equal(written.status, 201, written.text);
        const [{ revision }] = written.json;

        assert.deepEqual(await pull(inst, bob, 0), []);
        const filtered = await call(inst, 'GET', `/rest/v1/nodes?select=*&user_id=eq.${alice.user.id}`, { token: bob.access_token });
        assert.deepEqual(filtered.json, []);

        // Bob names Alice's row exactly; the server makes it a row of Bob's own.
        const hijack = await upsert(inst, bob, [nodeRow(alice.user.id, 'diary', { title: 'hijacked' })]);
        assert.equal(hijack.status, 201, hijack.text);
        const [alicesRow] = await pull(inst, alice, 0);
        assert.equal(alicesRow.title, 'private');
        assert.equal(alicesRow.revision, revision);
        const bobsRows = await pull(inst, bob, 0);
        assert.deepEqual(bobsRows.map((r) => [r.user_id, r.sync_id, r.title]), [[bob.user.id, 'diary', 'hijacked']]);

        // Straight SQL as Bob fares no better: no row of Alice's to see or change.
        const db = await inst.db('authenticator');
        try {
            await db.query('begin');
            await db.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
                [JSON.stringify({ sub: bob.user.id, role: 'authenticated' })]);
            const { rowCount } = await db.query('update public.nodes set title = $1 where user_id = $2', ['x', alice.user.id]);
            assert.equal(rowCount, 0);
            await assert.rejects(db.query('delete from public.nodes'), /permission denied/);
            await db.query('rollback');
        } finally {
            await db.end();
        }
    });

    test('realtime sends each user only the changes of its own rows', async (t) => {
        const alicesSocket = await PhoenixSocket.open(inst, '1.0.0');
        const bobsSocket = await PhoenixSocket.open(inst, '2.0.0');
        const anonSocket = await PhoenixSocket.open(inst, '2.0.0');
        t.after(() => [alicesSocket, bobsSocket, anonSocket].forEach((s) => s.close()));
        for (const [socket, session] of [[alicesSocket, alice], [bobsSocket, bob], [anonSocket, null]]) {
            const reply = await socket.joinNodes(session?.access_token);
            assert.equal(reply.payload.status, 'ok', reply.raw);
        }

        await upsert(inst, alice, [nodeRow(alice.user.id, 'alice-only')]);
        await upsert(inst, bob, [nodeRow(bob.user.id, 'bob-only')]);

        // Changes are handled one at a time in commit order, so once Bob has his
        // own event, every subscriber has been offered Alice's as well.
        const bobs = await bobsSocket.next((m) => m.event === 'postgres_changes');
        assert.equal(bobs.payload.data.record.sync_id, 'bob-only');
        const alices = await alicesSocket.next((m) => m.event === 'postgres_changes');
        assert.equal(alices.payload.data.record.sync_id, 'alice-only');
        await alicesSocket.next((m) => m.event === 'postgres_changes' && m.payload.data.record.sync_id === 'bob-only', 300)
            .then(() => assert.fail('Alice received Bob\'s row'), () => {});
        assert.deepEqual(bobsSocket.changes().map((m) => m.payload.data.record.sync_id), ['bob-only']);
        assert.deepEqual(anonSocket.changes(), []);
    });

    test('setup.sql applies again without losing rows', async () => {
        const before = await pull(inst, alice, 0);
        const db = await inst.db();
        try {
            await db.query(await fs.readFile(path.join(repoDir, 'server', 'setup.sql'), 'utf8'));
            const { rows } = await db.query("select count(*)::int as n from pg_policies where tablename = 'nodes'");
            assert.equal(rows[0].n, 3);
        } finally {
            await db.end();
        }
        assert.deepEqual(await pull(inst, alice, 0), before);
        const again = await upsert(inst, alice, [nodeRow(alice.user.id, 'after-rerun')]);
        assert.ok(again.json[0].revision > Math.max(...before.map((r) => r.revision)));
        assert.equal((await call(inst, 'GET', '/rest/v1/nodes?select=*', {})).status, 401, 'anon still shut out');
    });
});

describe('refusing callers', () => {
    let inst;
    let alice;
    before(async () => {
        inst = await startStandIn();
        alice = await signUp(inst);
        await upsert(inst, alice, [nodeRow(alice.user.id, 'kept')]);
    });
    after(async () => { await inst?.stop(); });

    const forged = () => sign({ sub: alice.user.id, role: 'authenticated', exp: Math.floor(Date.now() / 1000) + 600 },
        crypto.randomBytes(32));
    const unsigned = () => `${Buffer.from('{"alg":"none"}').toString('base64url')}.${
        Buffer.from(JSON.stringify({ sub: alice.user.id, role: 'authenticated', exp: 4e9 })).toString('base64url')}.`;

    const cases = [
        ['no API key', { apikey: null, token: 'session' }, 401, { message: 'No API key found in request' }],
        ['a wrong API key', { apikey: 'not-the-key', token: 'session' }, 401, { message: 'Invalid API key' }],
        ['the public key alone', {}, 401, { code: '42501' }],
        ['a malformed token', { token: () => 'garbage' }, 401, { code: 'PGRST301' }],
        ['a token signed with another secret', { token: forged }, 401, { code: 'PGRST301' }],
        ['an unsigned token', { token: unsigned }, 401, { code: 'PGRST301' }],
    ];
    for (const [name, options, status, body] of cases) {
        test(`a pull and a push with ${name} are refused`, async () => {
            const token = options.token === 'session' ? alice.access_token : options.token?.();
            const opts = { token, ...(options.apikey !== undefined ? { apikey: options.apikey } : {}) };
            for (const [method, urlPath, extra] of [['GET', pullPath(0), {}],
                ['POST', UPSERT_PATH, { body: [nodeRow(alice.user.id, 'kept', { title: 'overwritten' })], headers: UPSERT_PREFER }]]) {
                const res = await call(inst, method, urlPath, { ...opts, ...extra });
                assert.equal(res.status, status, `${method}: ${res.text}`);
                for (const [key, value] of Object.entries(body)) assert.equal(res.json[key], value);
            }
        });
    }

    test('the refused push changed nothing', async () => {
        const rows = await pull(inst, alice, 0);
        assert.deepEqual(rows.map((r) => r.title), ['Node kept']);
    });

    test('auth and realtime refuse bad tokens too', async (t) => {
        const noBearer = await call(inst, 'GET', '/auth/v1/user', { headers: { 'X-Supabase-Api-Version': '2024-01-01' } });
        assert.equal(noBearer.status, 401);
        assert.equal(noBearer.json.code, 'no_authorization');
        const badBearer = await call(inst, 'GET', '/auth/v1/user', { token: forged(), headers: { 'X-Supabase-Api-Version': '2024-01-01' } });
        assert.equal(badBearer.status, 403);
        assert.equal(badBearer.json.code, 'bad_jwt');

        const socket = await PhoenixSocket.open(inst, '2.0.0');
        t.after(() => socket.close());
        const reply = await socket.joinNodes(forged());
        assert.equal(reply.payload.status, 'error');
        assert.match(reply.payload.response.reason, /Invalid JWT/);
        await assert.rejects(PhoenixSocket.open(inst, '2.0.0', 'not-the-key'), /401/);
    });

    test('bad names and values in a request are refused, not run', async () => {
        const token = alice.access_token;
        const cases = [
            ['GET', '/rest/v1/nodes?select=title;drop table nodes', 400, 'PGRST100'],
            ['GET', '/rest/v1/nodes?select=no_such_column', 400, '42703'],
            ['GET', '/rest/v1/nodes?select=*&no_such_column=eq.1', 400, '42703'],
            ['GET', '/rest/v1/nodes?select=*&revision=gt.1;select 1', 400, '22P02'],
            ['GET', '/rest/v1/nodes?select=*&revision=between.1', 400, 'PGRST100'],
            ['GET', '/rest/v1/nodes?select=*&order=revision.sideways', 400, 'PGRST100'],
            ['GET', '/rest/v1/nodes?select=*&limit=-1', 400, 'PGRST100'],
            ['GET', '/rest/v1/pg_authid?select=*', 404, 'PGRST205'],
            ['GET', '/rest/v1/users?select=*', 404, 'PGRST205'],
        ];
        for (const [method, urlPath, status, code] of cases) {
            const res = await call(inst, method, urlPath, { token });
            assert.equal(res.status, status, `${urlPath}: ${res.text}`);
            assert.equal(res.json.code, code, urlPath);
        }
        const bodies = [
            ['not json', 'PGRST102'],
            [[{ sync_id: 'a', title: 'x' }, { sync_id: 'b' }], 'PGRST102'],
            [[{ sync_id: 'a', 'title" = 1; --': 'x' }], 'PGRST204'],
            [[{ sync_id: 'a', is_task: 'perhaps' }], '22P02'],
            [[{ sync_id: 'a', title: null }], '23502'],
        ];
        for (const [body, code] of bodies) {
            const res = await call(inst, 'POST', UPSERT_PATH, { token, body, headers: UPSERT_PREFER });
            assert.equal(res.status, 400, res.text);
            assert.equal(res.json.code, code, JSON.stringify(body));
        }
        assert.deepEqual((await pull(inst, alice, 0)).map((r) => r.sync_id), ['kept']);
    });
});

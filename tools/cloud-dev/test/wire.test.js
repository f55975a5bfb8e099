// Byte-level details a client of our own relies on: number and timestamp forms,
// the row cap, and the Phoenix frames of both serialiser versions.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';
import { PhoenixSocket, call, nodeRow, pull, pullPath, signUp, startStandIn, upsert } from './helpers.js';

const BIG = '9007199254740993'; // 2^53 + 1: not representable as a double

describe('wire formats', () => {
    let inst;
    let user;
    before(async () => {
        inst = await startStandIn(['--max-rows', '3']);
        user = await signUp(inst);
    });
    after(async () => { await inst?.stop(); });

    test('64-bit numbers and timestamps come back in the hosted form', async () => {
        const body = JSON.stringify([nodeRow(user.user.id, 'exact', {
            due_date: '2024-06-30T22:00:00Z',
            created_at: '2024-01-02T03:04:05.100Z',
            updated_at: '2024-01-02T03:04:05.123456Z',
        })]).replace('"sort_order":0', `"sort_order":${BIG}`);
        const written = await upsert(inst, user, body);
        assert.equal(written.status, 201, written.text);
        const raw = (await call(inst, 'GET', `${pullPath(0)}&sync_id=eq.exact`, { token: user.access_token })).text;
        assert.match(raw, new RegExp(`"sort_order":${BIG},`));
        assert.match(raw, /"due_date":"2024-06-30T22:00:00\+00:00"/);
        assert.match(raw, /"created_at":"2024-01-02T03:04:05\.1\+00:00"/);
        assert.match(raw, /"updated_at":"2024-01-02T03:04:05\.123456\+00:00"/);
        assert.match(raw, /"revision":\d+[,}]/);
    });

    test('answers are capped, and the ascending order lets the next pull go on', async () => {
        const fresh = await signUp(inst);
        const rows = ['a', 'b', 'c', 'd', 'e'].map((id) => nodeRow(fresh.user.id, id));
        const written = await upsert(inst, fresh, rows);
        assert.equal(written.json.length, 5);
        const firstPage = await pull(inst, fresh, 0);
        assert.deepEqual(firstPage.map((r) => r.sync_id), ['a', 'b', 'c']);
        const secondPage = await pull(inst, fresh, firstPage[2].revision);
        assert.deepEqual(secondPage.map((r) => r.sync_id), ['d', 'e']);
        const range = await call(inst, 'GET', pullPath(0), { token: fresh.access_token });
        assert.equal(range.headers.get('content-range'), '0-2/*');
    });

    test('a change record above the size limit loses its large values and says so', async (t) => {
        const small = await startStandIn(['--realtime-max-bytes', '2000']);
        t.after(() => small.stop());
        const owner = await signUp(small);
        const socket = await PhoenixSocket.open(small);
        t.after(() => socket.close());
        await socket.joinNodes(owner.access_token);
        const big = 'x'.repeat(3000);
        assert.equal((await upsert(small, owner, [nodeRow(owner.user.id, 'big', { content: big })])).status, 201);
        assert.equal((await upsert(small, owner, [nodeRow(owner.user.id, 'small', { content: 'tiny' })])).status, 201);
        const bigEvent = await socket.next((m) => m.event === 'postgres_changes' && m.payload.data.record.sync_id === 'big');
        assert.deepEqual(bigEvent.payload.data.errors, ['Error 413: Payload Too Large']);
        assert.ok(!('content' in bigEvent.payload.data.record), 'the large value is left out');
        assert.equal(bigEvent.payload.data.record.title, 'Node big');
        const smallEvent = await socket.next((m) => m.event === 'postgres_changes' && m.payload.data.record.sync_id === 'small');
        assert.equal(smallEvent.payload.data.errors, null);
        assert.equal(smallEvent.payload.data.record.content, 'tiny');
    });

    for (const vsn of ['1.0.0', '2.0.0']) {
        test(`realtime frames, serialiser ${vsn}`, async (t) => {
            const socket = await PhoenixSocket.open(inst, vsn);
            const control = await PhoenixSocket.open(inst, vsn);
            t.after(() => [socket, control].forEach((s) => s.close()));

            const beat = await socket.reply(socket.push('phoenix', 'heartbeat', {}));
            assert.equal(beat.topic, 'phoenix');
            assert.deepEqual(beat.payload, { status: 'ok', response: {} });

            const joined = await socket.joinNodes(user.access_token);
            assert.equal(joined.join_ref, socket.joinRef);
            assert.equal(joined.payload.status, 'ok');
            const [binding] = joined.payload.response.postgres_changes;
            assert.deepEqual({ ...binding, id: 0 }, { id: 0, event: '*', schema: 'public', table: 'nodes' });
            assert.ok(Number.isInteger(binding.id));
            const system = await socket.next((m) => m.event === 'system');
            assert.deepEqual(system.payload, { channel: 'public:nodes', extension: 'postgres_changes', message: 'Subscribed to PostgreSQL', status: 'ok' });
            assert.equal((await control.joinNodes(user.access_token)).payload.status, 'ok');

            const body = JSON.stringify([nodeRow(user.user.id, `rt-${vsn}`)]).replace('"sort_order":0', `"sort_order":${BIG}`);
            const [{ revision }] = (await upsert(inst, user, body)).json;
            const change = await socket.next((m) => m.event === 'postgres_changes');
            if (vsn === '2.0.0') assert.ok(change.raw.startsWith('[null,null,"realtime:public:nodes","postgres_changes",{'));
            else assert.equal(change.topic, 'realtime:public:nodes');
            assert.match(change.raw, new RegExp(`"sort_order":${BIG},`));
            const { ids, data } = change.payload;
            assert.deepEqual(ids, [binding.id]);
            assert.equal(data.type, 'INSERT');
            assert.equal(data.schema, 'public');
            assert.equal(data.table, 'nodes');
            assert.match(data.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
            assert.deepEqual(data.columns.find((c) => c.name === 'revision'), { name: 'revision', type: 'int8' });
            assert.equal(data.record.revision, revision);
            assert.equal(data.record.created_at, '2024-05-01T08:00:00+00:00');
            assert.equal(data.errors, null);
            assert.equal(data.old_record, undefined);

            const unmatched = await socket.reply(socket.push('realtime:elsewhere', 'broadcast', {}));
            assert.deepEqual(unmatched.payload, { status: 'error', response: { reason: 'unmatched topic' } });

            // After leaving, the socket hears nothing more; the control does.
            const left = await socket.reply(socket.push('realtime:public:nodes', 'phx_leave', {}, socket.joinRef));
            assert.equal(left.payload.status, 'ok');
            await socket.next((m) => m.event === 'phx_close' && m.join_ref === socket.joinRef);
            await upsert(inst, user, [nodeRow(user.user.id, `after-leave-${vsn}`)]);
            await control.next((m) => m.event === 'postgres_changes' && m.payload.data.record.sync_id === `after-leave-${vsn}`);
            assert.deepEqual(socket.changes().map((m) => m.payload.data.record.sync_id), [`rt-${vsn}`]);
        });
    }

    test('joins the server cannot honour are refused with a reason', async (t) => {
        const socket = await PhoenixSocket.open(inst, '2.0.0');
        t.after(() => socket.close());
        const cases = [
            [{ event: '*', schema: 'public', table: 'nodes', filter: 'sync_id=eq.x' }, /not supported/],
            [{ event: '*', schema: 'public', table: 'secrets' }, /Unable to subscribe/],
            [{ event: 'TRUNCATE', schema: 'public', table: 'nodes' }, /Unable to subscribe/],
        ];
        for (const [change, reason] of cases) {
            const ref = socket.push('realtime:public:nodes', 'phx_join',
                { config: { postgres_changes: [change] }, access_token: user.access_token }, String(socket.ref + 1));
            const reply = await socket.reply(ref);
            assert.equal(reply.payload.status, 'error');
            assert.match(reply.payload.response.reason, reason);
        }
    });

    test('the WebSocket endpoint refuses unknown paths and versions', async () => {
        const status = (urlPath) => new Promise((resolve, reject) => {
            const req = http.get(inst.url + urlPath, {
                headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13', 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' },
            });
            req.on('response', (res) => { res.resume(); resolve(res.statusCode); });
            req.on('upgrade', (res, sock) => { sock.destroy(); resolve(res.statusCode); });
            req.on('error', reject);
        });
        assert.equal(await status(`/realtime/v1/websocket?apikey=${inst.anonKey}&vsn=3.0.0`), 400);
        assert.equal(await status(`/realtime/v1/elsewhere?apikey=${inst.anonKey}`), 404);
        assert.equal(await status('/realtime/v1/websocket?vsn=2.0.0'), 401);
        assert.equal(await status(`/realtime/v1/websocket?apikey=${inst.anonKey}&vsn=2.0.0`), 101);
    });
});

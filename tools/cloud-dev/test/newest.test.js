// The newest edit of a row wins on the server, whatever order pushes arrive in:
// the trigger of server/setup.sql keeps the stored row when an upsert carries an
// older updated_at, and the upsert's answer is that stored row.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import crypto from 'node:crypto';
import { call, nodeRow, pull, signUp, startStandIn, UPSERT_PREFER } from './helpers.js';

const UPSERT_ALL = '/rest/v1/nodes?on_conflict=user_id,sync_id&select=*';

async function upsertAll(inst, session, rows) {
    const res = await call(inst, 'POST', UPSERT_ALL, { token: session.access_token, body: rows, headers: UPSERT_PREFER });
    assert.ok(res.status === 200 || res.status === 201, res.text);
    return res.json;
}

describe('newest edit wins', () => {
    let inst;
    let user;
    before(async () => {
        inst = await startStandIn();
        user = await signUp(inst);
    });
    after(async () => { await inst?.stop(); });

    const cases = [
        { name: 'an older push leaves the stored row and its revision', second: '2024-05-01T09:59:59.999Z', wins: 'stored' },
        { name: 'an equal instant takes the incoming row', second: '2024-05-01T10:00:00.000Z', wins: 'incoming' },
        { name: 'a newer push replaces the row', second: '2024-05-01T10:00:00.001Z', wins: 'incoming' },
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const id = crypto.randomUUID();
            const [stored] = await upsertAll(inst, user, [nodeRow(user.user.id, id,
                { title: 'stored', content: 'kept', updated_at: '2024-05-01T10:00:00.000Z' })]);
            const [answer] = await upsertAll(inst, user, [nodeRow(user.user.id, id,
                { title: 'incoming', content: null, deleted: true, updated_at: c.second })]);
            const [onServer] = (await pull(inst, user, 0)).filter((r) => r.sync_id === id);
            if (c.wins === 'stored') {
                assert.equal(answer.title, 'stored');
                assert.equal(answer.content, 'kept');
                assert.equal(answer.deleted, false);
                assert.equal(answer.updated_at, '2024-05-01T10:00:00+00:00');
                assert.equal(answer.revision, stored.revision, 'the revision does not move');
                assert.deepEqual(onServer, answer);
            } else {
                assert.equal(answer.title, 'incoming');
                assert.equal(answer.deleted, true);
                assert.ok(answer.revision > stored.revision);
                assert.deepEqual(onServer, answer);
            }
        });
    }

    test('one upsert mixes kept and replaced rows and answers each as stored', async () => {
        const [a, b] = [crypto.randomUUID(), crypto.randomUUID()];
        await upsertAll(inst, user, [
            nodeRow(user.user.id, a, { title: 'a new', updated_at: '2024-06-01T00:00:00.000Z' }),
            nodeRow(user.user.id, b, { title: 'b old', updated_at: '2024-06-01T00:00:00.000Z' }),
        ]);
        const answer = await upsertAll(inst, user, [
            nodeRow(user.user.id, a, { title: 'a stale', updated_at: '2024-05-31T23:59:59.000Z' }),
            nodeRow(user.user.id, b, { title: 'b newer', updated_at: '2024-06-01T00:00:01.000Z' }),
        ]);
        const titles = Object.fromEntries(answer.map((r) => [r.sync_id, r.title]));
        assert.deepEqual(titles, { [a]: 'a new', [b]: 'b newer' });
    });
});

// The trigger of server/setup.sql decides which pushed row is stored. A push that
// names its base revision is stored only while that is the stored revision, so it
// never overwrites a version its sender has not seen, whatever the clocks say. A
// push without a base (an older client) keeps the newest-edit-wins rule: the stored
// row stays when the upsert carries an older updated_at. Either way a refused push
// is answered with the stored row.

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

    const based = [
        { name: 'a push based on the stored revision is stored, even with a clock a year behind',
          base: 'stored', at: '2023-05-01T10:00:00.000Z', wins: 'incoming' },
        { name: 'a push based on an older revision is refused, even with a clock a year ahead',
          base: 'older', at: '2025-05-01T10:00:00.000Z', wins: 'stored' },
    ];
    for (const c of based) {
        test(c.name, async () => {
            const id = crypto.randomUUID();
            const [first] = await upsertAll(inst, user, [nodeRow(user.user.id, id,
                { title: 'first', updated_at: '2024-05-01T09:00:00.000Z' })]);
            const [stored] = await upsertAll(inst, user, [nodeRow(user.user.id, id,
                { title: 'stored', updated_at: '2024-05-01T10:00:00.000Z', base_revision: first.revision })]);
            assert.equal(stored.title, 'stored');
            const base = c.base === 'stored' ? stored.revision : first.revision;
            const [answer] = await upsertAll(inst, user, [nodeRow(user.user.id, id,
                { title: 'incoming', updated_at: c.at, base_revision: base })]);
            const [onServer] = (await pull(inst, user, 0)).filter((r) => r.sync_id === id);
            assert.deepEqual(onServer, answer);
            assert.equal(answer.base_revision, null, 'stored rows keep no base');
            if (c.wins === 'stored') {
                assert.equal(answer.title, 'stored');
                assert.equal(answer.revision, stored.revision, 'the revision does not move');
            } else {
                assert.equal(answer.title, 'incoming');
                assert.ok(answer.revision > stored.revision);
            }
        });
    }
});

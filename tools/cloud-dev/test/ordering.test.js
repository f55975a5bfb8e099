// Revisions must become visible in the order they were handed out, per user:
// a device that pulls `revision > watermark` may otherwise skip a row for good.
//
// How a plain sequence loses a row (the second case below shows it happening):
//   writer 1: insert 'early'  -> revision 1, transaction still open
//   writer 2: insert 'late'   -> revision 2, commits
//   device:   pull > 0        -> sees only 'late', watermark becomes 2
//   writer 1: commits         -> 'early' (revision 1) is now visible
//   device:   pull > 2        -> nothing; 'early' is never pulled
// The trigger in server/setup.sql takes a per-user lock before nextval, so
// writer 2 waits for writer 1's commit and gets its revision only then.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, nodeRow, pull, signUp, startStandIn, upsert, waitFor } from './helpers.js';

// Begins a transaction acting as the signed-in user, as the REST layer does.
async function beginAs(db, userId) {
    await db.query('begin');
    await db.query("select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)",
        [JSON.stringify({ sub: userId, role: 'authenticated' })]);
}

async function pullAs(db, userId, table, since) {
    await beginAs(db, userId);
    const { rows } = await db.query(`select sync_id, revision from ${table} where revision > $1 order by revision`, [since]);
    await db.query('commit');
    return rows.map((r) => ({ syncId: r.sync_id, revision: Number(r.revision) }));
}

// Two writers of one user and a device pulling between their commits.
async function interleave(inst, userId, table) {
    const [first, second, device, watcher] = await Promise.all(
        [inst.db('authenticator'), inst.db('authenticator'), inst.db('authenticator'), inst.db()]);
    try {
        const insert = `insert into ${table} (sync_id, title) values ($1, $1) returning revision`;
        await beginAs(first, userId);
        const early = Number((await first.query(insert, ['early'])).rows[0].revision);

        await beginAs(second, userId);
        let secondDone = false;
        const secondWrite = second.query(insert, ['late']).then(async ({ rows }) => {
            await second.query('commit');
            secondDone = true;
            return Number(rows[0].revision);
        });
        // Bounded wait: either the second writer got through, or it waits for a lock.
        await waitFor(async () => secondDone || (await watcher.query(
            'select 1 from pg_locks where pid = $1 and not granted', [second.processID])).rowCount > 0,
        10000, 'the second writer to finish or block');
        const blocked = !secondDone;

        const firstPull = await pullAs(device, userId, table, 0);
        const watermark = Math.max(0, ...firstPull.map((r) => r.revision));
        await first.query('commit');
        const late = await secondWrite;
        const secondPull = await pullAs(device, userId, table, watermark);
        return { early, late, blocked, firstPull, pulled: [...firstPull, ...secondPull].map((r) => r.syncId) };
    } finally {
        await Promise.all([first, second, device, watcher].map((c) => c.end()));
    }
}

describe('revision order', () => {
    let inst;
    let user;
    before(async () => {
        inst = await startStandIn();
        user = await signUp(inst);
    });
    after(async () => { await inst?.stop(); });

    test('a pull from the watermark never skips a row of a concurrent writer', async () => {
        const result = await interleave(inst, user.user.id, 'public.nodes');
        assert.ok(result.blocked, 'the second writer waits for the first one to commit');
        assert.deepEqual(result.firstPull, [], 'nothing is visible while the first writer is open');
        assert.deepEqual(result.pulled, ['early', 'late']);
        assert.ok(result.late > result.early, 'revisions follow commit order');
    });

    test('the same trigger without its lock does skip a row (the test can tell)', async () => {
        // A copy of the table whose trigger is the shipped one minus the lock.
        const db = await inst.db();
        try {
            const { rows: [{ source }] } = await db.query(
                "select pg_get_functiondef('public.nodes_before_write'::regproc) as source");
            const unlocked = source.replace(/perform pg_advisory_xact_lock\([^;]*\);/, '')
                .replace('public.nodes_before_write', 'unlocked.nodes_before_write');
            assert.ok(source.includes('pg_advisory_xact_lock') && !unlocked.includes('pg_advisory_xact_lock'));
            await db.query(`
                create schema unlocked;
                create table unlocked.nodes (like public.nodes including defaults including constraints);
                ${unlocked};
                create trigger nodes_before_write before insert or update on unlocked.nodes
                    for each row execute function unlocked.nodes_before_write();
                alter table unlocked.nodes enable row level security;
                create policy own on unlocked.nodes to authenticated
                    using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id);
                grant usage on schema unlocked to authenticated;
                grant select, insert, update on unlocked.nodes to authenticated;`);
        } finally {
            await db.end();
        }
        const result = await interleave(inst, user.user.id, 'unlocked.nodes');
        assert.ok(!result.blocked);
        assert.deepEqual(result.pulled, ['late'], "the device never sees 'early'");
        assert.ok(result.late > result.early);
    });

    test('concurrent pushes of one user: revisions unique, pulls see every row once', async () => {
        const writers = 2;
        const pushes = 25;
        const acked = new Map();
        let writing = true;
        const writer = async (w) => {
            for (let i = 0; i < pushes; i++) {
                const res = await upsert(inst, user, [nodeRow(user.user.id, `w${w}-${i}`), nodeRow(user.user.id, 'shared', { title: `w${w}-${i}` })]);
                assert.equal(res.status < 300, true, res.text);
                for (const r of res.json) acked.set(`${r.sync_id}@${r.revision}`, r.revision);
            }
        };
        // The device pulls from its watermark the whole time, and once more at the end.
        const seen = new Map();
        let watermark = (await pull(inst, user, 0)).reduce((m, r) => Math.max(m, r.revision), 0);
        const start = watermark;
        const device = async () => {
            for (let last = false; !last;) {
                last = !writing;
                const rows = await pull(inst, user, watermark);
                for (const r of rows) {
                    assert.ok(r.revision > watermark, 'answers are in ascending revision order');
                    watermark = r.revision;
                    seen.set(r.sync_id, r.revision);
                }
            }
        };
        const devicePulls = device();
        await Promise.all(Array.from({ length: writers }, (_, w) => writer(w)));
        writing = false;
        await devicePulls;

        const revisions = [...acked.values()];
        assert.equal(new Set(revisions).size, revisions.length, 'every stored version has its own revision');
        // The device holds each row at its latest revision, exactly as the server has it.
        const server = await call(inst, 'GET', `/rest/v1/nodes?select=sync_id,revision&revision=gt.${start}`, { token: user.access_token });
        assert.deepEqual(new Map(server.json.map((r) => [r.sync_id, r.revision])), seen);
        assert.equal(seen.size, writers * pushes + 1);
    });
});

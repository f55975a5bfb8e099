// tools/cloud-dev/start and stop as a developer or a build script uses them.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { START_OUTPUT, call, runTool, signUp, startStandIn, toolDir } from './helpers.js';

const run = promisify(execFile);

function alive(pid) {
    try {
        process.kill(pid, 0);
        return fs.readFile(`/proc/${pid}/status`, 'utf8').then((s) => !/^State:\s+Z/m.test(s), () => false);
    } catch {
        return false;
    }
}

async function refused(promise) {
    try {
        await promise;
    } catch (e) {
        return e;
    }
    assert.fail('the command succeeded');
}

test('start prints two lines a shell can eval; stop ends everything', async () => {
    const state = await fs.mkdtemp(path.join(os.tmpdir(), 'twiglore-cd-'));
    const env = { ...process.env, TWIGLORE_CLOUD_DEV_STATE: state };
    const script = `eval "$("${toolDir}/start")" && printf '%s\\n%s\\n' "$TWIGLORE_SUPABASE_URL" "$TWIGLORE_SUPABASE_ANON_KEY"`;
    const { stdout } = await run('bash', ['-c', script], { env });
    const [url, key] = stdout.trim().split('\n');
    assert.match(`TWIGLORE_SUPABASE_URL=${url}\nTWIGLORE_SUPABASE_ANON_KEY=${key}\n`, START_OUTPUT);

    const info = JSON.parse(await fs.readFile(path.join(state, 'instance.json'), 'utf8'));
    const pgPid = Number((await fs.readFile(path.join(info.pgData, 'postmaster.pid'), 'utf8')).split('\n')[0]);
    assert.ok(await alive(info.serverPid));
    assert.ok(await alive(pgPid));
    const health = await call({ url, anonKey: key }, 'GET', '/auth/v1/health');
    assert.equal(health.status, 200);

    const again = await refused(runTool('start', [], env));
    assert.equal(again.code, 1);
    assert.match(again.stderr, /already running/);

    await runTool('stop', [], env);
    assert.ok(!(await alive(info.serverPid)), 'the server is gone');
    assert.ok(!(await alive(pgPid)), 'PostgreSQL is gone');
    await assert.rejects(fs.stat(state), { code: 'ENOENT' });
    const { stderr } = await runTool('stop', [], env);
    assert.match(stderr, /nothing running/);
});

test('the database listens on loopback only', async (t) => {
    const inst = await startStandIn();
    t.after(() => inst.stop());
    const db = await inst.db();
    try {
        const { rows } = await db.query("select current_setting('listen_addresses') as listen");
        assert.equal(rows[0].listen, '127.0.0.1');
    } finally {
        await db.end();
    }
});

test('two stand-ins run side by side with their own secrets', async (t) => {
    const [one, two] = await Promise.all([startStandIn(), startStandIn()]);
    t.after(() => Promise.all([one.stop(), two.stop()]));
    assert.notEqual(one.url, two.url);
    assert.notEqual(one.anonKey, two.anonKey);
    const session = await signUp(one);
    const elsewhere = await call(two, 'GET', '/rest/v1/nodes?select=*', { token: session.access_token });
    assert.equal(elsewhere.status, 401);
    assert.equal((await call(two, 'GET', '/auth/v1/health', { apikey: one.anonKey })).status, 401);
});

test('bad options and foreign folders are refused', async () => {
    for (const args of [['--token-lifetime', '0'], ['--token-lifetime', 'soon'], ['--bogus']]) {
        const e = await refused(runTool('start', args, process.env));
        assert.equal(e.code, 2, args.join(' '));
        assert.equal(e.stdout, '');
    }
    const foreign = await fs.mkdtemp(path.join(os.tmpdir(), 'twiglore-cd-'));
    await fs.writeFile(path.join(foreign, 'precious.txt'), 'keep me');
    const env = { ...process.env, TWIGLORE_CLOUD_DEV_STATE: foreign };
    const e = await refused(runTool('start', [], env));
    assert.match(e.stderr, /not empty/);
    await runTool('stop', [], env);
    assert.equal(await fs.readFile(path.join(foreign, 'precious.txt'), 'utf8'), 'keep me');
    await fs.rm(foreign, { recursive: true });
});

// Accounts and sessions: validation, error bodies, refresh-token rotation,
// sign-out, what is stored, and short token lifetimes on REST and realtime.

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PhoenixSocket, call, newEmail, nodeRow, runTool, signIn, signUp, startStandIn, upsert, waitFor } from './helpers.js';

const V2024 = { 'X-Supabase-Api-Version': '2024-01-01' };

const refresh = (inst, token, headers = V2024) =>
    call(inst, 'POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: token }, headers });

describe('accounts and sessions', () => {
    let inst;
    before(async () => { inst = await startStandIn(); });
    after(async () => { await inst?.stop(); });

    test('sign-up and sign-in refuse bad input with the service\'s codes', async () => {
        const taken = await signUp(inst);
        const cases = [
            ['/auth/v1/signup', { email: 'not-an-address', password: 'long enough' }, 400, 'validation_failed'],
            ['/auth/v1/signup', { email: newEmail() }, 422, 'validation_failed'],
            ['/auth/v1/signup', { email: newEmail(), password: '12345' }, 422, 'weak_password'],
            ['/auth/v1/signup', { email: taken.email.toUpperCase(), password: 'long enough' }, 422, 'user_already_exists'],
            ['/auth/v1/token?grant_type=password', { email: taken.email, password: 'wrong one' }, 400, 'invalid_credentials'],
            ['/auth/v1/token?grant_type=password', { email: newEmail(), password: 'whatever' }, 400, 'invalid_credentials'],
            ['/auth/v1/token?grant_type=magic', {}, 400, 'validation_failed'],
            ['/auth/v1/token?grant_type=refresh_token', { refresh_token: 'never-issued' }, 400, 'refresh_token_not_found'],
            ['/auth/v1/recover', { email: 'nope' }, 400, 'validation_failed'],
        ];
        for (const [urlPath, body, status, code] of cases) {
            const res = await call(inst, 'POST', urlPath, { body, headers: V2024 });
            assert.equal(res.status, status, `${urlPath} ${JSON.stringify(body)}: ${res.text}`);
            assert.equal(res.json.code, code, `${urlPath} ${JSON.stringify(body)}`);
            assert.equal(typeof res.json.message, 'string');
            assert.equal(res.headers.get('x-supabase-api-version'), '2024-01-01');
        }
        // Without the version header: the legacy body.
        const legacy = await call(inst, 'POST', '/auth/v1/token?grant_type=password', { body: { email: taken.email, password: 'x' } });
        assert.deepEqual(legacy.json, { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' });

        for (const email of [taken.email, newEmail()]) {
            const reset = await call(inst, 'POST', '/auth/v1/recover', { body: { email } });
            assert.equal(reset.status, 200);
            assert.deepEqual(reset.json, {});
        }
    });

    test('a session carries the user and a token the REST layer accepts', async () => {
        const session = await signUp(inst);
        assert.equal(session.token_type, 'bearer');
        assert.equal(session.expires_in, 3600);
        assert.ok(Math.abs(session.expires_at - (Date.now() / 1000 + 3600)) < 60);
        const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url'));
        assert.equal(claims.sub, session.user.id);
        assert.equal(claims.role, 'authenticated');
        assert.equal(claims.email, session.email);
        assert.equal(claims.exp, session.expires_at);
        const me = await call(inst, 'GET', '/auth/v1/user', { token: session.access_token });
        assert.equal(me.status, 200);
        assert.equal(me.json.id, session.user.id);
        assert.ok(me.json.email_confirmed_at);
        assert.equal((await upsert(inst, session, [nodeRow(session.user.id, 'n')])).status, 201);
    });

    test('a refresh token works once; reusing it ends the session', async () => {
        const { email, password } = await signUp(inst);
        const first = await signIn(inst, email, password);
        const second = await refresh(inst, first.refresh_token);
        assert.equal(second.status, 200, second.text);
        assert.notEqual(second.json.refresh_token, first.refresh_token);
        assert.equal((await call(inst, 'GET', '/auth/v1/user', { token: second.json.access_token })).status, 200);

        const reused = await refresh(inst, first.refresh_token);
        assert.equal(reused.status, 400);
        assert.equal(reused.json.code, 'refresh_token_already_used');
        const legacy = await refresh(inst, first.refresh_token, {});
        assert.equal(legacy.json.error_code, 'refresh_token_not_found', 'the session is gone');
        const child = await refresh(inst, second.json.refresh_token);
        assert.equal(child.json.code, 'refresh_token_not_found', 'a reuse revokes the whole session');
        const me = await call(inst, 'GET', '/auth/v1/user', { token: second.json.access_token, headers: V2024 });
        assert.equal(me.status, 403);
        assert.equal(me.json.code, 'session_not_found');

        // Two refreshes racing with one token: exactly one wins.
        const racer = await signIn(inst, email, password);
        const results = await Promise.all([refresh(inst, racer.refresh_token), refresh(inst, racer.refresh_token)]);
        assert.deepEqual(results.map((r) => r.status).sort(), [200, 400]);
    });

    test('sign-out ends the sessions it names', async () => {
        const { email, password } = await signUp(inst);
        const [a, b, c] = [await signIn(inst, email, password), await signIn(inst, email, password), await signIn(inst, email, password)];

        const local = await call(inst, 'POST', '/auth/v1/logout?scope=local', { token: a.access_token });
        assert.equal(local.status, 204);
        assert.equal((await refresh(inst, a.refresh_token)).json.code, 'refresh_token_not_found');
        const stillB = await refresh(inst, b.refresh_token);
        assert.equal(stillB.status, 200);

        assert.equal((await call(inst, 'POST', '/auth/v1/logout', { token: stillB.json.access_token })).status, 204);
        for (const token of [stillB.json.refresh_token, c.refresh_token]) {
            assert.equal((await refresh(inst, token)).json.code, 'refresh_token_not_found');
        }
        assert.equal((await call(inst, 'POST', '/auth/v1/logout', {})).status, 401);
    });

    test('recovery by code: mailed once, verified once, then a new password', async () => {
        const { email } = await signUp(inst, newEmail(), 'the old password');
        const unknown = await call(inst, 'POST', '/auth/v1/recover', { body: { email: newEmail() } });
        assert.equal(unknown.status, 200);
        assert.deepEqual(unknown.json, {});
        assert.equal((await call(inst, 'POST', '/auth/v1/recover', { body: { email } })).status, 200);
        const { stdout } = await runTool('last-code', [email], inst.env);
        const code = stdout.trim();
        assert.match(code, /^\d{6}$/);

        const verify = (token, type = 'recovery') => call(inst, 'POST', '/auth/v1/verify',
            { body: { type, email, token }, headers: { 'X-Supabase-Api-Version': '2024-01-01' } });
        const wrong = await verify(code === '000000' ? '111111' : '000000');
        assert.equal(wrong.status, 403);
        assert.equal(wrong.json.code, 'otp_expired');
        assert.equal((await verify(code, 'signup')).status, 400);
        const session = await verify(code);
        assert.equal(session.status, 200, session.text);
        assert.equal(session.json.user.email, email);
        assert.equal((await verify(code)).json.code, 'otp_expired', 'a code works once');

        const put = (password, token = session.json.access_token) =>
            call(inst, 'PUT', '/auth/v1/user', { token, body: { password } });
        assert.equal((await put('short')).status, 422);
        assert.equal((await put('a brand new password')).status, 200);
        assert.equal((await call(inst, 'PUT', '/auth/v1/user', { body: { password: 'no token here' } })).status, 401);
        const old = await call(inst, 'POST', '/auth/v1/token?grant_type=password',
            { body: { email, password: 'the old password' } });
        assert.equal(old.status, 400);
        assert.equal((await signIn(inst, email, 'a brand new password')).user.email, email);
    });

    test('passwords and refresh tokens are stored hashed and never logged', async () => {
        const password = 'my very own passphrase';
        const session = await signUp(inst, newEmail(), password);
        const db = await inst.db();
        try {
            const { rows: [user] } = await db.query('select encrypted_password from auth.users where id = $1', [session.user.id]);
            assert.match(user.encrypted_password, /^scrypt\$/);
            assert.ok(!user.encrypted_password.includes(password));
            const { rows } = await db.query('select token_hash from auth.refresh_tokens');
            assert.ok(rows.length > 0 && rows.every((r) => r.token_hash !== session.refresh_token));
        } finally {
            await db.end();
        }
        const log = await fs.readFile(path.join(inst.state, 'server.log'), 'utf8');
        assert.match(log, /POST \/auth\/v1\/signup 200/);
        for (const secret of [password, session.access_token, session.refresh_token, inst.anonKey]) {
            assert.ok(!log.includes(secret));
        }
    });
});

describe('short token lifetimes', () => {
    const LIFETIME = 5;
    let inst;
    before(async () => { inst = await startStandIn(['--token-lifetime', String(LIFETIME)]); });
    after(async () => { await inst?.stop(); });

    test('expired tokens are refused; a channel lives as long as its latest token', async (t) => {
        const first = await signUp(inst);
        assert.equal(first.expires_in, LIFETIME);
        const kept = await PhoenixSocket.open(inst, '1.0.0');     // gets a fresh token in time
        const forgotten = await PhoenixSocket.open(inst, '2.0.0'); // keeps the first token
        t.after(() => [kept, forgotten].forEach((s) => s.close()));
        for (const socket of [kept, forgotten]) {
            assert.equal((await socket.joinNodes(first.access_token)).payload.status, 'ok');
        }

        // Refresh a few seconds later, so the new token outlives the first one.
        await waitFor(() => Date.now() / 1000 >= first.expires_at - LIFETIME + 3, 10000, 'three seconds');
        const second = (await refresh(inst, first.refresh_token)).json;
        assert.ok(second.expires_at >= first.expires_at + 3);
        kept.push('realtime:public:nodes', 'access_token', { access_token: second.access_token }, kept.joinRef);

        await waitFor(() => Date.now() / 1000 >= first.expires_at + 0.2, 10000, 'the first token to expire');
        const expired = await call(inst, 'GET', '/rest/v1/nodes?select=*', { token: first.access_token });
        assert.equal(expired.status, 401);
        assert.deepEqual(expired.json, { code: 'PGRST301', details: null, hint: null, message: 'JWT expired' });
        const closed = await forgotten.next((m) => m.event === 'phx_close');
        assert.equal(forgotten.seen.find((m) => m.event === 'system' && m.payload.status === 'error').payload.message,
            'Token has expired 0 seconds ago');
        assert.ok(closed.join_ref);

        const third = (await refresh(inst, second.refresh_token)).json;
        assert.equal((await upsert(inst, third, [nodeRow(first.user.id, 'late-write')])).status, 201);
        const change = await kept.next((m) => m.event === 'postgres_changes');
        assert.equal(change.payload.data.record.sync_id, 'late-write');
        assert.deepEqual(forgotten.changes(), []);

        await kept.next((m) => m.event === 'phx_close', (second.expires_at + 3) * 1000 - Date.now());
    });
});

// The official JavaScript client against the stand-in: if it is happy, the
// stand-in speaks what the hosted service speaks.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { newEmail, nodeRow, runTool, startStandIn, waitFor } from './helpers.js';

function client(inst) {
    return createClient(inst.url, inst.anonKey, {
        auth: { flowType: 'pkce', autoRefreshToken: false, persistSession: false, detectSessionInUrl: false },
        realtime: { transport: WebSocket },
    });
}

describe('official client', () => {
    let inst;
    before(async () => { inst = await startStandIn(); });
    after(async () => { await inst?.stop(); });

    test('signs up, signs in, upserts, selects and receives changes', async (t) => {
        const email = newEmail();
        const password = 'a long password';
        const signUpClient = client(inst);
        const signedUp = await signUpClient.auth.signUp({ email, password });
        assert.equal(signedUp.error, null);
        assert.ok(signedUp.data.session, 'without confirmation the sign-up yields a session');
        assert.equal(signedUp.data.user.email, email);

        const supabase = client(inst);
        const { data: signedIn, error: signInError } = await supabase.auth.signInWithPassword({ email, password });
        assert.equal(signInError, null);
        const userId = signedIn.user.id;
        assert.equal(userId, signedUp.data.user.id);
        const { data: { user }, error: userError } = await supabase.auth.getUser();
        assert.equal(userError, null);
        assert.equal(user.email, email);
        assert.ok(user.email_confirmed_at);

        const events = [];
        const channel = supabase.channel('public:nodes')
            .on('postgres_changes', { event: '*', schema: 'public', table: 'nodes' }, (payload) => events.push(payload));
        const closeRealtime = async () => {
            await supabase.removeAllChannels();
            await supabase.realtime.disconnect();
        };
        t.after(closeRealtime);
        await new Promise((resolve, reject) => {
            channel.subscribe((status, err) => {
                if (status === 'SUBSCRIBED') resolve();
                else if (status !== 'CLOSED') reject(err ?? new Error(status));
            });
        });

        const rows = [nodeRow(userId, 'parent'), nodeRow(userId, 'child', { parent_sync_id: 'parent', sort_order: 1 })];
        const { data: acked, error: upsertError, status } = await supabase.from('nodes')
            .upsert(rows, { onConflict: 'user_id,sync_id' }).select('sync_id,revision');
        assert.equal(upsertError, null);
        assert.equal(status, 201);
        assert.deepEqual(acked.map((r) => r.sync_id), ['parent', 'child']);
        assert.ok(Number.isInteger(acked[0].revision) && acked[1].revision > acked[0].revision);

        const { data: pulled, error: pullError } = await supabase.from('nodes').select('*')
            .gt('revision', 0).order('revision', { ascending: true, nullsFirst: false });
        assert.equal(pullError, null);
        assert.deepEqual(pulled.map((r) => [r.sync_id, r.revision]), acked.map((r) => [r.sync_id, r.revision]));
        assert.equal(pulled[1].parent_sync_id, 'parent');
        assert.equal(pulled[0].created_at, '2024-05-01T08:00:00+00:00');

        await waitFor(() => events.length >= 2, 5000, 'the two insert events');
        assert.deepEqual(events.map((e) => [e.eventType, e.new.sync_id]), [['INSERT', 'parent'], ['INSERT', 'child']]);

        const { data: updated, status: updateStatus } = await supabase.from('nodes')
            .upsert([{ ...rows[1], title: 'renamed', updated_at: '2024-05-02T09:30:00.5Z' }], { onConflict: 'user_id,sync_id' })
            .select('sync_id,revision');
        assert.equal(updateStatus, 200, 'an upsert that only updates answers 200');
        assert.ok(updated[0].revision > acked[1].revision);
        await waitFor(() => events.length >= 3, 5000, 'the update event');
        const update = events[2];
        assert.equal(update.eventType, 'UPDATE');
        assert.equal(update.new.title, 'renamed');
        assert.equal(update.new.revision, updated[0].revision);
        assert.equal(update.new.updated_at, '2024-05-02T09:30:00.5+00:00');
        assert.deepEqual(update.old, { user_id: userId, sync_id: 'child' });

        await closeRealtime();
        const { error: signOutError } = await supabase.auth.signOut();
        assert.equal(signOutError, null);
    });

    test('refreshes a session, rotating the refresh token', async () => {
        const supabase = client(inst);
        const email = newEmail();
        await supabase.auth.signUp({ email, password: 'another password' });
        const { data: before } = await supabase.auth.getSession();
        const { data: refreshed, error } = await supabase.auth.refreshSession();
        assert.equal(error, null);
        assert.notEqual(refreshed.session.refresh_token, before.session.refresh_token);
        const { data: { user } } = await supabase.auth.getUser();
        assert.equal(user.email, email);
    });

    test('reports wrong credentials and duplicate accounts with the error codes', async () => {
        const supabase = client(inst);
        const email = newEmail();
        await supabase.auth.signUp({ email, password: 'first password' });
        const again = await supabase.auth.signUp({ email, password: 'first password' });
        assert.equal(again.error?.code, 'user_already_exists');
        const wrong = await supabase.auth.signInWithPassword({ email, password: 'not it' });
        assert.equal(wrong.error?.code, 'invalid_credentials');
        assert.equal(wrong.error?.status, 400);
        const weak = await supabase.auth.signUp({ email: newEmail(), password: '123' });
        assert.equal(weak.error?.code, 'weak_password');
        const reset = await supabase.auth.resetPasswordForEmail(email);
        assert.equal(reset.error, null);
    });
});

describe('official client with e-mail confirmation', () => {
    let inst;
    before(async () => { inst = await startStandIn(['--confirm-email']); });
    after(async () => { await inst?.stop(); });

    test('sign-up gives no session until the address is confirmed', async () => {
        const supabase = client(inst);
        const email = newEmail();
        const password = 'confirm me please';
        const signedUp = await supabase.auth.signUp({ email, password });
        assert.equal(signedUp.error, null);
        assert.equal(signedUp.data.session, null);
        assert.equal(signedUp.data.user.email, email);
        assert.equal(signedUp.data.user.email_confirmed_at, undefined);

        // A second sign-up does not reveal that the address is taken.
        const repeated = await supabase.auth.signUp({ email, password: 'some other password' });
        assert.equal(repeated.error, null);
        assert.equal(repeated.data.session, null);
        assert.notEqual(repeated.data.user.id, signedUp.data.user.id);

        const early = await supabase.auth.signInWithPassword({ email, password });
        assert.equal(early.error?.code, 'email_not_confirmed');

        await runTool('confirm', [email], inst.env);
        const later = await supabase.auth.signInWithPassword({ email, password });
        assert.equal(later.error, null);
        assert.ok(later.data.session.access_token);
        assert.ok(later.data.user.email_confirmed_at);
    });
});

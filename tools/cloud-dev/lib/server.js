// The stand-in's server process: one HTTP port on 127.0.0.1 carrying the hosted
// service's auth, REST and realtime endpoints over the cluster that
// tools/cloud-dev/start made. Started by lib/instance.js, which it tells its URL
// and public key once it listens.

import crypto from 'node:crypto';
import http from 'node:http';
import { parseArgs } from 'node:util';
import pg from 'pg';
import { Auth } from './auth.js';
import { HttpError, parseJsonBody, readBody, sendJson } from './http.js';
import { sign } from './jwt.js';
import { Realtime, sameKey } from './realtime.js';
import { Rest } from './rest.js';

const { values: opts } = parseArgs({
    options: {
        'pg-socket': { type: 'string' },
        'pg-port': { type: 'string' },
        port: { type: 'string', default: '0' },
        'token-lifetime': { type: 'string', default: '3600' },
        'max-rows': { type: 'string', default: '1000' },
        'realtime-max-bytes': { type: 'string', default: '1048576' },
        'confirm-email': { type: 'boolean', default: false },
    },
});

const log = (line) => process.stdout.write(`${new Date().toISOString()} ${line}\n`);

// A fresh signing secret every start: tokens of an earlier run are worthless.
const secret = crypto.randomBytes(32);
const database = { host: opts['pg-socket'], port: Number(opts['pg-port']), database: 'postgres' };
const admin = new pg.Pool({ ...database, user: 'postgres', max: 4 });
const api = new pg.Pool({ ...database, user: 'authenticator', max: 12 });
for (const pool of [admin, api]) pool.on('error', (e) => log(`database: ${e.message}`));

const server = http.createServer((req, res) => {
    const started = Date.now();
    // Only the path is logged: queries and bodies may carry keys or passwords.
    res.on('finish', () => log(`${req.method} ${req.url.split('?')[0]} ${res.statusCode} ${Date.now() - started}ms`));
    route(req, res).catch((e) => {
        if (e instanceof HttpError) return sendJson(res, e.status, e.body);
        log(`error: ${e.stack}`);
        if (!res.headersSent) sendJson(res, 500, { message: 'Internal server error' });
        else res.destroy();
    });
});

let anonKey;
let anonClaims;
let auth;
let rest;

async function route(req, res) {
    const url = new URL(req.url, 'http://localhost');
    // Like the hosted gateway: every call names the project's public key.
    const apiKey = req.headers.apikey ?? url.searchParams.get('apikey');
    if (!apiKey) throw new HttpError(401, { message: 'No API key found in request' });
    if (!sameKey(apiKey, anonKey)) throw new HttpError(401, { message: 'Invalid API key' });

    let m;
    if ((m = /^\/auth\/v1(\/[a-z]+)$/.exec(url.pathname))) return auth.handle(req, res, url, m[1]);
    if ((m = /^\/rest\/v1\/([^/]+)$/.exec(url.pathname))) return rest.handle(req, res, decodeURIComponent(m[1]));
    if (url.pathname === '/cloud-dev/v1/confirm' && req.method === 'POST') return confirm(req, res);
    if (url.pathname === '/cloud-dev/v1/last-code' && req.method === 'POST') return lastCode(req, res);
    throw new HttpError(404, { message: 'no Route matched with those values' });
}

// Development only: confirm an account's e-mail address without any mail.
async function confirm(req, res) {
    const body = parseJsonBody(await readBody(req));
    if (typeof body?.email !== 'string') throw new HttpError(400, { message: 'email required' });
    const user = await auth.confirm(body.email);
    if (!user) throw new HttpError(404, { message: 'User not found' });
    sendJson(res, 200, user);
}

// Development only: the last code the stand-in "mailed" to an address.
async function lastCode(req, res) {
    const body = parseJsonBody(await readBody(req));
    if (typeof body?.email !== 'string') throw new HttpError(400, { message: 'email required' });
    const code = await auth.lastCode(body.email);
    if (code === null) throw new HttpError(404, { message: 'No code was sent to this address' });
    sendJson(res, 200, { code });
}

server.listen(Number(opts.port), '127.0.0.1', async () => {
    try {
        const url = `http://127.0.0.1:${server.address().port}`;
        const iat = Math.floor(Date.now() / 1000);
        anonClaims = { iss: 'supabase', ref: 'cloud-dev', role: 'anon', iat, exp: iat + 10 * 365 * 24 * 3600 };
        anonKey = sign(anonClaims, secret);
        auth = new Auth({
            db: admin, secret, issuer: `${url}/auth/v1`,
            tokenLifetime: Number(opts['token-lifetime']), confirmEmail: opts['confirm-email'],
        });
        rest = new Rest({ pool: api, secret, anonClaims, maxRows: Number(opts['max-rows']) });
        const realtime = new Realtime({
            pool: api, admin, listenConfig: { ...database, user: 'postgres' }, secret, anonKey, log,
            maxRecordBytes: Number(opts['realtime-max-bytes']),
        });
        await realtime.start(server);
        await admin.query('select 1');
        await api.query('select 1');

        const shutdown = async () => {
            server.close();
            await realtime.close();
            await Promise.allSettled([admin.end(), api.end()]);
            process.exit(0);
        };
        process.on('SIGTERM', shutdown);
        process.on('SIGINT', shutdown);

        log(`listening on ${url}${opts['confirm-email'] ? ' (e-mail confirmation on)' : ''}`);
        process.send?.({ url, anonKey });
    } catch (e) {
        log(`start failed: ${e.stack}`);
        process.exit(1);
    }
});
server.on('error', (e) => {
    log(`start failed: ${e.message}`);
    process.exit(1);
});

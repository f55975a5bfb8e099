// The auth endpoints (/auth/v1/...): e-mail and password accounts, sessions with
// short-lived access tokens and single-use refresh tokens.

import crypto from 'node:crypto';
import { promisify } from 'node:util';
import { HttpError, bearerToken, parseJsonBody, readBody, sendEmpty, sendJson } from './http.js';
import { JwtError, sign, verify } from './jwt.js';

const scrypt = promisify(crypto.scrypt);
const SCRYPT = { N: 16384, r: 8, p: 1 };
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

async function hashPassword(password, salt = crypto.randomBytes(16)) {
    const hash = await scrypt(password, salt, 32, SCRYPT);
    return `scrypt$${SCRYPT.N}$${SCRYPT.r}$${SCRYPT.p}$${salt.toString('base64')}$${hash.toString('base64')}`;
}

async function passwordMatches(password, stored) {
    const [kind, N, r, p, salt, hash] = stored.split('$');
    if (kind !== 'scrypt') return false;
    const expected = Buffer.from(hash, 'base64');
    const given = await scrypt(password, Buffer.from(salt, 'base64'), expected.length,
        { N: Number(N), r: Number(r), p: Number(p) });
    return crypto.timingSafeEqual(given, expected);
}

// Refresh tokens are stored as hashes only.
const tokenHash = (token) => crypto.createHash('sha256').update(token).digest('hex');

class AuthError extends Error {
    constructor(status, code, message, extra = {}) {
        super(message);
        this.status = status;
        this.code = code;
        this.extra = extra;
    }
}

// Callers that send X-Supabase-Api-Version 2024-01-01 or later get
// {code, message}; older ones the legacy {code: <status>, error_code, msg}.
function apiVersion(req) {
    const v = req.headers['x-supabase-api-version'];
    return typeof v === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(v) && v >= '2024-01-01' ? '2024-01-01' : null;
}

const iso = (date) => (date ? new Date(date).toISOString() : undefined);

export class Auth {
    constructor({ db, secret, issuer, tokenLifetime, confirmEmail }) {
        this.db = db;
        this.secret = secret;
        this.issuer = issuer;
        this.tokenLifetime = tokenLifetime;
        this.confirmEmail = confirmEmail;
        // Unknown addresses still cost one scrypt, so timing does not tell them apart.
        this.dummyHash = hashPassword(crypto.randomBytes(16).toString('hex'));
    }

    async handle(req, res, url, route) {
        const version = apiVersion(req);
        const headers = version ? { 'X-Supabase-Api-Version': version } : {};
        try {
            const body = req.method === 'POST' ? await this.jsonBody(req) : {};
            const key = `${req.method} ${route}`;
            if (key === 'POST /signup') return sendJson(res, 200, await this.signUp(body), headers);
            if (key === 'POST /token') return sendJson(res, 200, await this.token(url.searchParams.get('grant_type'), body), headers);
            if (key === 'POST /recover') return sendJson(res, 200, await this.recover(body), headers);
            if (key === 'POST /verify') return sendJson(res, 200, await this.verify(body), headers);
            if (key === 'PUT /user') return sendJson(res, 200, await this.updateUser(req, await this.jsonBody(req)), headers);
            if (key === 'POST /logout') {
                await this.logout(req, url.searchParams.get('scope'));
                return sendEmpty(res, 204, headers);
            }
            if (key === 'GET /user') return sendJson(res, 200, await this.user(req), headers);
            if (key === 'GET /health') return sendJson(res, 200, { name: 'cloud-dev auth', description: 'local stand-in' }, headers);
            throw new AuthError(404, 'not_found', 'Not found');
        } catch (e) {
            if (!(e instanceof AuthError)) throw e;
            const body = version
                ? { code: e.code, message: e.message, ...e.extra }
                : { code: e.status, error_code: e.code, msg: e.message, ...e.extra };
            return sendJson(res, e.status, body, headers);
        }
    }

    async jsonBody(req) {
        let text;
        try {
            text = await readBody(req);
        } catch (e) {
            if (e instanceof HttpError) throw new AuthError(e.status, 'request_too_large', e.message);
            throw e;
        }
        const body = text.trim() === '' ? {} : parseJsonBody(text);
        if (body === null || typeof body !== 'object' || Array.isArray(body)) {
            throw new AuthError(400, 'bad_json', 'Could not parse request body as JSON');
        }
        return body;
    }

    // The dev-only confirmation: marks the address as confirmed, as following the
    // link in the confirmation e-mail would.
    async confirm(email) {
        const { rows } = await this.db.query(
            `update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now()
              where email = $1 returning *`, [normalEmail(email)]);
        return rows.length ? this.userObject(rows[0]) : null;
    }

    async signUp({ email, password, data }) {
        email = requireEmail(email);
        if (typeof password !== 'string' || password === '') {
            throw new AuthError(422, 'validation_failed', 'Signup requires a valid password');
        }
        if (password.length < 6) {
            throw new AuthError(422, 'weak_password', 'Password should be at least 6 characters.',
                { weak_password: { reasons: ['length'] } });
        }
        const meta = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
        const hash = await hashPassword(password);
        const { rows } = await this.db.query(
            `insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data)
             values ($1, $2, case when $3 then null else now() end, $4)
             on conflict (email) do nothing returning *`,
            [email, hash, this.confirmEmail, meta]);
        if (!rows.length) {
            if (!this.confirmEmail) throw new AuthError(422, 'user_already_exists', 'User already registered');
            // With confirmation on, the hosted service does not reveal that the
            // address is taken: it answers with a user that does not exist.
            const now = new Date();
            return this.userObject({ id: crypto.randomUUID(), email, raw_user_meta_data: meta, created_at: now, updated_at: now },
                { confirmationSent: now });
        }
        const user = rows[0];
        if (this.confirmEmail) return this.userObject(user, { confirmationSent: user.created_at });
        return this.newSession(user);
    }

    async token(grantType, body) {
        if (grantType === 'password') return this.passwordGrant(body);
        if (grantType === 'refresh_token') return this.refreshGrant(body);
        throw new AuthError(400, 'validation_failed', 'unsupported_grant_type');
    }

    async passwordGrant({ email, password }) {
        const address = typeof email === 'string' ? normalEmail(email) : '';
        const { rows } = await this.db.query('select * from auth.users where email = $1', [address]);
        const user = rows[0];
        const ok = await passwordMatches(String(password ?? ''), user ? user.encrypted_password : await this.dummyHash);
        if (!user || !ok) throw new AuthError(400, 'invalid_credentials', 'Invalid login credentials');
        if (!user.email_confirmed_at) throw new AuthError(400, 'email_not_confirmed', 'Email not confirmed');
        const { rows: [signedIn] } = await this.db.query(
            'update auth.users set last_sign_in_at = now() where id = $1 returning *', [user.id]);
        return this.newSession(signedIn);
    }

    // Each refresh token works once. Presenting a used one again ends its whole
    // session, as a stolen copy may be in play.
    async refreshGrant({ refresh_token: token }) {
        if (typeof token !== 'string' || token === '') {
            throw new AuthError(400, 'validation_failed', 'refresh_token required');
        }
        const client = await this.db.connect();
        try {
            await client.query('begin');
            const { rows } = await client.query(
                `select id, revoked, session_id from auth.refresh_tokens
                  where token_hash = $1 for update`, [tokenHash(token)]);
            const found = rows[0];
            if (!found) {
                await client.query('rollback');
                throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
            }
            if (found.revoked) {
                await client.query('delete from auth.sessions where id = $1', [found.session_id]);
                await client.query('commit');
                throw new AuthError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
            }
            const next = crypto.randomBytes(32).toString('base64url');
            await client.query('update auth.refresh_tokens set revoked = true where id = $1', [found.id]);
            await client.query('insert into auth.refresh_tokens (token_hash, session_id, parent_id) values ($1, $2, $3)',
                [tokenHash(next), found.session_id, found.id]);
            const { rows: [user] } = await client.query(
                'select u.* from auth.sessions s join auth.users u on u.id = s.user_id where s.id = $1', [found.session_id]);
            await client.query('commit');
            return this.session(user, found.session_id, next);
        } catch (e) {
            await client.query('rollback').catch(() => {});
            throw e;
        } finally {
            client.release();
        }
    }

    // Mails a one-time recovery code (as the hosted template's {{ .Token }}). No
    // mail leaves this machine: the code goes to auth.outbox for the dev scripts.
    // The answer never tells whether the address exists.
    async recover({ email }) {
        const address = requireEmail(email);
        const code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
        const { rows } = await this.db.query(
            `update auth.users set recovery_token_hash = $2, recovery_sent_at = now()
              where email = $1 returning id`, [address, tokenHash(code)]);
        if (rows.length) {
            await this.db.query("insert into auth.outbox (email, kind, code) values ($1, 'recovery', $2)", [address, code]);
        }
        return {};
    }

    // The code from the recovery mail signs the user in (once, within the hour).
    async verify({ type, email, token }) {
        if (type !== 'recovery') throw new AuthError(400, 'validation_failed', 'Verify requires a verification type');
        const address = requireEmail(email);
        if (typeof token !== 'string' || token === '') {
            throw new AuthError(400, 'validation_failed', 'Verify requires either a token or a token hash');
        }
        const { rows } = await this.db.query(
            `update auth.users set recovery_token_hash = null, recovery_sent_at = null,
                    email_confirmed_at = coalesce(email_confirmed_at, now()), last_sign_in_at = now()
              where email = $1 and recovery_token_hash = $2 and recovery_sent_at > now() - interval '1 hour'
              returning *`, [address, tokenHash(token.trim())]);
        if (!rows.length) throw new AuthError(403, 'otp_expired', 'Token has expired or is invalid');
        return this.newSession(rows[0]);
    }

    // Sets a new password for the signed-in user.
    async updateUser(req, { password }) {
        const claims = this.requireUser(req);
        if (password === undefined) return this.user(req);
        if (typeof password !== 'string' || password.length < 6) {
            throw new AuthError(422, 'weak_password', 'Password should be at least 6 characters.',
                { weak_password: { reasons: ['length'] } });
        }
        const hash = await hashPassword(password);
        const { rows } = await this.db.query(
            `update auth.users u set encrypted_password = $2, updated_at = now()
               from auth.sessions s
              where s.id = $3 and s.user_id = u.id and u.id = $1 returning u.*`,
            [claims.sub, hash, claims.session_id]);
        if (!rows.length) throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
        return this.userObject(rows[0]);
    }

    // Development only: the last code mailed to an address.
    async lastCode(email) {
        const { rows } = await this.db.query(
            'select code from auth.outbox where email = $1 order by id desc limit 1', [normalEmail(email)]);
        return rows.length ? rows[0].code : null;
    }

    async logout(req, scope) {
        const claims = this.requireUser(req);
        if (scope && !['global', 'local', 'others'].includes(scope)) {
            throw new AuthError(400, 'validation_failed', 'Unsupported logout scope');
        }
        if ((scope ?? 'global') === 'global') {
            await this.db.query('delete from auth.sessions where user_id = $1', [claims.sub]);
        } else if (scope === 'local') {
            await this.db.query('delete from auth.sessions where id = $1 and user_id = $2', [claims.session_id, claims.sub]);
        } else {
            await this.db.query('delete from auth.sessions where user_id = $1 and id <> $2', [claims.sub, claims.session_id]);
        }
    }

    async user(req) {
        const claims = this.requireUser(req);
        const { rows } = await this.db.query(
            `select u.* from auth.sessions s join auth.users u on u.id = s.user_id
              where s.id = $1 and u.id = $2`, [claims.session_id, claims.sub]);
        if (!rows.length) throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
        return this.userObject(rows[0]);
    }

    requireUser(req) {
        const token = bearerToken(req);
        if (!token) throw new AuthError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
        let claims;
        try {
            claims = verify(token, this.secret);
        } catch (e) {
            if (!(e instanceof JwtError)) throw e;
            throw new AuthError(403, 'bad_jwt', `invalid JWT: unable to parse or verify signature, ${e.message}`);
        }
        if (!UUID.test(claims.sub ?? '') || !UUID.test(claims.session_id ?? '')) {
            throw new AuthError(403, 'bad_jwt', 'invalid claim: missing sub claim');
        }
        return claims;
    }

    async newSession(user) {
        const { rows: [session] } = await this.db.query(
            'insert into auth.sessions (user_id) values ($1) returning id', [user.id]);
        const token = crypto.randomBytes(32).toString('base64url');
        await this.db.query('insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)',
            [tokenHash(token), session.id]);
        return this.session(user, session.id, token);
    }

    session(user, sessionId, refreshToken) {
        const iat = Math.floor(Date.now() / 1000);
        const exp = iat + this.tokenLifetime;
        const claims = {
            aud: 'authenticated',
            exp,
            iat,
            iss: this.issuer,
            sub: user.id,
            email: user.email,
            phone: '',
            app_metadata: { provider: 'email', providers: ['email'] },
            user_metadata: user.raw_user_meta_data ?? {},
            role: 'authenticated',
            aal: 'aal1',
            amr: [{ method: 'password', timestamp: iat }],
            session_id: sessionId,
            is_anonymous: false,
        };
        return {
            access_token: sign(claims, this.secret),
            token_type: 'bearer',
            expires_in: this.tokenLifetime,
            expires_at: exp,
            refresh_token: refreshToken,
            user: this.userObject(user),
        };
    }

    userObject(row, { confirmationSent } = {}) {
        const user = {
            id: row.id,
            aud: 'authenticated',
            role: 'authenticated',
            email: row.email,
            email_confirmed_at: iso(row.email_confirmed_at),
            phone: '',
            confirmation_sent_at: iso(confirmationSent),
            confirmed_at: iso(row.email_confirmed_at),
            last_sign_in_at: iso(row.last_sign_in_at),
            app_metadata: { provider: 'email', providers: ['email'] },
            user_metadata: row.raw_user_meta_data ?? {},
            identities: [],
            created_at: iso(row.created_at),
            updated_at: iso(row.updated_at),
            is_anonymous: false,
        };
        // Like the hosted service: fields without a value are left out.
        for (const key of Object.keys(user)) if (user[key] === undefined) delete user[key];
        return user;
    }
}

function normalEmail(email) {
    return String(email ?? '').trim().toLowerCase();
}

function requireEmail(email) {
    const address = normalEmail(email);
    if (!EMAIL.test(address)) throw new AuthError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    return address;
}

// The table endpoints (/rest/v1/<table>): the select and the upsert the program
// makes, in the hosted REST layer's query syntax. Every statement runs as the
// caller (lib/db.js), so row security is what guards the rows.
//
// Names from the URL and the body are checked against the catalogue and quoted;
// values travel as query parameters, and row JSON goes to PostgreSQL untouched.

import { API_ROLES, asCaller, quoteIdent } from './db.js';
import { HttpError, bearerToken, parseJsonBody, readBody, sendEmpty, sendJson } from './http.js';
import { JwtError, verify } from './jwt.js';

const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'on_conflict', 'columns']);
const OPERATORS = { eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=' };

function restError(status, code, message, details = null, hint = null) {
    return new HttpError(status, { code, details, hint, message });
}

// SQLSTATE classes to HTTP statuses, as the hosted REST layer maps them.
function statusFor(sqlState, role) {
    if (sqlState === '42501') return role === 'anon' ? 401 : 403;
    if (sqlState === '42P01' || sqlState === '42883') return 404;
    if (['23503', '23505', '40001', '40P01'].includes(sqlState)) return 409;
    if (sqlState === '25006') return 405;
    if (/^(08|53)/.test(sqlState)) return 503;
    if (/^(22|23|42|P0)/.test(sqlState)) return 400;
    return 500;
}

export class Rest {
    constructor({ pool, secret, anonClaims, maxRows }) {
        this.pool = pool;
        this.secret = secret;
        this.anonClaims = anonClaims;
        this.maxRows = maxRows;
        this.tables = new Map();
    }

    // Columns of the tables in schema public, in table order.
    async table(name) {
        if (!this.tables.has(name)) {
            const { rows } = await this.pool.query(
                `select a.attname as name,
                        coalesce((select array_agg(k.attname order by k.attnum)
                                    from pg_index i join pg_attribute k
                                      on k.attrelid = i.indrelid and k.attnum = any (i.indkey)
                                   where i.indrelid = c.oid and i.indisprimary), '{}') as key
                   from pg_class c
                   join pg_namespace n on n.oid = c.relnamespace
                   join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
                  where n.nspname = 'public' and c.relname = $1 and c.relkind in ('r', 'v', 'p')
                  order by a.attnum`, [name]);
            if (!rows.length) return null;
            this.tables.set(name, { columns: rows.map((r) => r.name), key: rows[0].key });
        }
        return this.tables.get(name);
    }

    // The caller's claims: the bearer token's, or the public key's without one.
    claims(req) {
        const token = bearerToken(req);
        if (token === null) return this.anonClaims;
        try {
            const claims = verify(token, this.secret);
            if (!API_ROLES.has(claims.role)) throw new JwtError('JWT role is not allowed');
            return claims;
        } catch (e) {
            if (!(e instanceof JwtError)) throw e;
            throw new HttpError(401, { code: 'PGRST301', details: null, hint: null, message: e.message });
        }
    }

    async handle(req, res, tableName) {
        const claims = this.claims(req);
        const table = NAME.test(tableName) ? await this.table(tableName) : null;
        if (!table) {
            throw restError(404, 'PGRST205', `Could not find the table 'public.${tableName}' in the schema cache`);
        }
        const url = new URL(req.url, 'http://localhost');
        try {
            if (req.method === 'GET' || req.method === 'HEAD') {
                return await this.select(req, res, claims, tableName, table, url.searchParams);
            }
            if (req.method === 'POST') return await this.insert(req, res, claims, tableName, table, url.searchParams);
        } catch (e) {
            if (e instanceof HttpError || typeof e.code !== 'string' || e.code.length !== 5) throw e;
            // A PostgreSQL error: pass it on the way the hosted REST layer does.
            throw restError(statusFor(e.code, claims.role), e.code, e.message, e.detail ?? null, e.hint ?? null);
        }
        throw restError(405, 'PGRST117', `Unsupported HTTP method: ${req.method}`);
    }

    column(tableName, table, name) {
        if (!table.columns.includes(name)) {
            throw restError(400, '42703', `column ${tableName}.${name} does not exist`);
        }
        return quoteIdent(name);
    }

    selectList(tableName, table, text) {
        const names = (text ?? '*').split(',').map((s) => s.trim());
        const columns = [];
        for (const name of names) {
            if (name === '*') columns.push(...table.columns.map(quoteIdent));
            else if (NAME.test(name)) columns.push(this.column(tableName, table, name));
            else throw restError(400, 'PGRST100', `failed to parse select parameter (${text})`);
        }
        return columns.join(', ');
    }

    async select(req, res, claims, tableName, table, params) {
        const values = [];
        const where = [];
        for (const [key, raw] of params) {
            if (RESERVED.has(key)) continue;
            const column = this.column(tableName, table, key);
            const dot = raw.indexOf('.');
            const op = dot < 0 ? raw : raw.slice(0, dot);
            const operand = dot < 0 ? '' : raw.slice(dot + 1);
            if (op in OPERATORS) {
                values.push(operand);
                where.push(`${column} ${OPERATORS[op]} $${values.length}`);
            } else if (op === 'is' && ['null', 'true', 'false'].includes(operand.toLowerCase())) {
                where.push(`${column} is ${operand.toLowerCase()}`);
            } else if (op === 'in' && /^\(.*\)$/.test(operand)) {
                values.push(parseList(operand.slice(1, -1)));
                where.push(`${column} = any ($${values.length})`);
            } else {
                throw restError(400, 'PGRST100', `failed to parse filter (${raw})`);
            }
        }
        const order = [];
        for (const term of (params.get('order') ?? '').split(',').filter(Boolean)) {
            const [name, ...mods] = term.split('.');
            let sql = this.column(tableName, table, name);
            for (const mod of mods) {
                const word = { asc: 'asc', desc: 'desc', nullsfirst: 'nulls first', nullslast: 'nulls last' }[mod];
                if (!word) throw restError(400, 'PGRST100', `failed to parse order (${params.get('order')})`);
                sql += ` ${word}`;
            }
            order.push(sql);
        }
        const limit = [this.maxRows, count(params.get('limit'), 'limit')].filter((n) => n !== null);
        const offset = count(params.get('offset'), 'offset') ?? 0;
        const sql = `select coalesce(json_agg(_r), '[]')::text as body, count(*)::int as n from (
                       select ${this.selectList(tableName, table, params.get('select'))}
                         from public.${quoteIdent(tableName)}
                        ${where.length ? 'where ' + where.join(' and ') : ''}
                        ${order.length ? 'order by ' + order.join(', ') : ''}
                        ${limit.length ? 'limit ' + Math.min(...limit) : ''} offset ${offset}) _r`;
        const { rows: [result] } = await asCaller(this.pool, claims, (client) => client.query(sql, values));
        const range = result.n ? `${offset}-${offset + result.n - 1}/*` : '*/*';
        sendJson(res, 200, req.method === 'HEAD' ? '' : result.body, { 'Content-Range': range });
    }

    // Insert, or with Prefer: resolution=merge-duplicates an upsert on the
    // on_conflict columns (the primary key by default).
    async insert(req, res, claims, tableName, table, params) {
        const text = await readBody(req);
        const body = parseJsonBody(text);
        const rows = Array.isArray(body) ? body : [body];
        if (body === undefined || !rows.every((r) => r !== null && typeof r === 'object' && !Array.isArray(r))) {
            throw restError(400, 'PGRST102', 'Empty or invalid json');
        }
        const keys = rows.length ? Object.keys(rows[0]) : [];
        const sameKeys = (r) => Object.keys(r).length === keys.length && keys.every((k) => Object.hasOwn(r, k));
        if (!rows.every(sameKeys)) throw restError(400, 'PGRST102', 'All object keys must match');
        for (const key of keys) {
            if (!table.columns.includes(key)) {
                throw restError(400, 'PGRST204', `Could not find the '${key}' column of '${tableName}' in the schema cache`);
            }
        }
        const prefer = parsePrefer(req.headers.prefer);
        const returning = prefer.return ?? 'minimal';
        const applied = [];
        if (prefer.resolution) applied.push(`resolution=${prefer.resolution}`);
        if (prefer.return) applied.push(`return=${prefer.return}`);
        const headers = applied.length ? { 'Preference-Applied': applied.join(', ') } : {};
        if (!keys.length) {
            return returning === 'representation' ? sendJson(res, 201, '[]', headers) : sendEmpty(res, 201, headers);
        }

        const columns = keys.map(quoteIdent).join(', ');
        let conflict = '';
        if (prefer.resolution) {
            const target = params.get('on_conflict')?.split(',').map((s) => s.trim()) ?? table.key;
            const targetSql = target.map((name) => this.column(tableName, table, name)).join(', ');
            const updates = keys.filter((k) => !target.includes(k)).map((k) => `${quoteIdent(k)} = excluded.${quoteIdent(k)}`);
            conflict = prefer.resolution === 'merge-duplicates' && updates.length
                ? `on conflict (${targetSql}) do update set ${updates.join(', ')}`
                : `on conflict (${targetSql}) do nothing`;
        }
        const sql = `with _written as (
                       insert into public.${quoteIdent(tableName)} as _t (${columns})
                       select ${columns} from json_populate_recordset(null::public.${quoteIdent(tableName)}, $1::json)
                       ${conflict}
                       returning _t.*, (_t.xmax = 0) as _inserted)
                     select (select coalesce(json_agg(_r), '[]')::text from (
                               select ${this.selectList(tableName, table, params.get('select'))} from _written) _r) as body,
                            (select coalesce(bool_or(_inserted), false) from _written) as inserted`;
        const rowsJson = Array.isArray(body) ? text : `[${text}]`;
        const { rows: [result] } = await asCaller(this.pool, claims, (client) => client.query(sql, [rowsJson]));
        // Some row inserted: 201; all of them merged into existing rows: 200.
        const status = result.inserted ? 201 : 200;
        if (returning === 'representation') return sendJson(res, status, result.body, headers);
        return sendEmpty(res, status, headers);
    }
}

function count(text, name) {
    if (text === null) return null;
    if (!/^\d+$/.test(text)) throw restError(400, 'PGRST100', `failed to parse ${name} (${text})`);
    return Number(text);
}

// "a,b,\"c,d\"" -> ['a', 'b', 'c,d']
function parseList(text) {
    const items = [];
    const re = /\s*(?:"((?:[^"\\]|\\.)*)"|([^,]*))\s*(?:,|$)/gy;
    let m;
    while (re.lastIndex < text.length && (m = re.exec(text))) {
        items.push(m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2].trim());
    }
    return items;
}

function parsePrefer(header) {
    const prefer = {};
    for (const part of String(header ?? '').split(',')) {
        const [key, value] = part.split('=').map((s) => s.trim());
        if (key === 'resolution' && ['merge-duplicates', 'ignore-duplicates'].includes(value)) prefer.resolution = value;
        if (key === 'return' && ['representation', 'minimal', 'headers-only'].includes(value)) prefer.return = value;
    }
    return prefer;
}

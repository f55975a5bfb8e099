// Running SQL as the caller: inside one transaction, switched to the token's role
// and with its claims in request.jwt.claims, so auth.uid() and the row security
// policies of server/setup.sql decide what the caller may see and write.

// The only roles a request may act as. service_role is never handed out.
export const API_ROLES = new Set(['anon', 'authenticated']);

export async function asCaller(pool, claims, fn) {
    if (!API_ROLES.has(claims.role)) throw new Error(`role ${claims.role} is not allowed`);
    const client = await pool.connect();
    let broken = null;
    try {
        await client.query('begin');
        await client.query("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
            [claims.role, JSON.stringify(claims)]);
        const result = await fn(client);
        await client.query('commit');
        return result;
    } catch (e) {
        await client.query('rollback').catch((rollbackError) => { broken = rollbackError; });
        throw e;
    } finally {
        client.release(broken ?? undefined);
    }
}

export const quoteIdent = (name) => `"${name.replace(/"/g, '""')}"`;

// HS256 JSON Web Tokens, as the hosted service signs its access tokens and keys.

import crypto from 'node:crypto';

export class JwtError extends Error {
    constructor(message, expired = false) {
        super(message);
        this.expired = expired;
    }
}

const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const HEADER = encode({ alg: 'HS256', typ: 'JWT' });

function signature(input, secret) {
    return crypto.createHmac('sha256', secret).update(input).digest();
}

export function sign(claims, secret) {
    const body = `${HEADER}.${encode(claims)}`;
    return `${body}.${signature(body, secret).toString('base64url')}`;
}

// Returns the claims of a token signed with `secret` that has not expired.
export function verify(token, secret, now = Date.now() / 1000) {
    const parts = typeof token === 'string' ? token.split('.') : [];
    if (parts.length !== 3) throw new JwtError('JWT could not be decoded');
    let header;
    let claims;
    try {
        header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
        claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
        throw new JwtError('JWT could not be decoded');
    }
    if (header?.alg !== 'HS256') throw new JwtError('JWT algorithm is not supported');
    const given = Buffer.from(parts[2], 'base64url');
    const expected = signature(`${parts[0]}.${parts[1]}`, secret);
    if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
        throw new JwtError('JWSError JWSInvalidSignature');
    }
    if (claims === null || typeof claims !== 'object' || Array.isArray(claims)) {
        throw new JwtError('JWT could not be decoded');
    }
    if (typeof claims.exp !== 'number') throw new JwtError('JWT has no expiry');
    if (claims.exp <= now) throw new JwtError('JWT expired', true);
    return claims;
}

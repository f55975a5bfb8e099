// Small HTTP helpers shared by the auth and REST handlers.

const MAX_BODY = 16 * 1024 * 1024;

export class HttpError extends Error {
    constructor(status, body) {
        super(typeof body?.message === 'string' ? body.message : `HTTP ${status}`);
        this.status = status;
        this.body = body;
    }
}

export function readBody(req) {
    return new Promise((resolve, reject) => {
        const chunks = [];
        let size = 0;
        req.on('data', (chunk) => {
            size += chunk.length;
            if (size > MAX_BODY) {
                reject(new HttpError(413, { message: 'Request body too large' }));
                req.destroy();
                return;
            }
            chunks.push(chunk);
        });
        req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
        req.on('error', reject);
    });
}

// `body` is a value to serialise, or JSON text that is sent as it is (rows made
// by PostgreSQL keep their exact numbers and timestamps that way).
export function sendJson(res, status, body, headers = {}) {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, {
        'Content-Type': 'application/json; charset=utf-8',
        'Content-Length': Buffer.byteLength(text),
        ...headers,
    });
    res.end(text);
}

export function sendEmpty(res, status, headers = {}) {
    res.writeHead(status, { 'Content-Length': 0, ...headers });
    res.end();
}

export function parseJsonBody(text) {
    try {
        return JSON.parse(text);
    } catch {
        return undefined;
    }
}

export function bearerToken(req) {
    const header = req.headers.authorization;
    if (typeof header !== 'string') return null;
    const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
    return match ? match[1] : '';
}

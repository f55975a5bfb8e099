// Bringing a stand-in up and down: a throw-away PostgreSQL cluster in the state
// folder plus the server process (lib/server.js) in the background.
//
// State folder layout (TWIGLORE_CLOUD_DEV_STATE, default /tmp/twiglore-cloud-dev):
//   .twiglore-cloud-dev   marker: stop only ever deletes a folder that has it
//   instance.json         what is running (pids, ports, paths, URL, public key)
//   server.log            the server's request log
//   pg/data, pg/run, pg/postgres.log   the cluster, its socket folder and its log
//                         (owned by the postgres user when we run as root)

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';

const here = path.dirname(fileURLToPath(import.meta.url));
export const toolDir = path.resolve(here, '..');
const repoDir = path.resolve(toolDir, '..', '..');
const serverScript = path.join(here, 'server.js');
const sqlFiles = [
    path.join(toolDir, 'sql', 'platform.sql'),
    path.join(repoDir, 'server', 'setup.sql'),
    path.join(toolDir, 'sql', 'capture.sql'),
];

const MARKER = '.twiglore-cloud-dev';
const PG_BIN = process.env.TWIGLORE_PG_BIN || '/usr/lib/postgresql/15/bin';

export function stateDir() {
    return path.resolve(process.env.TWIGLORE_CLOUD_DEV_STATE || path.join(os.tmpdir(), 'twiglore-cloud-dev'));
}

export function readInstance(dir) {
    try {
        return JSON.parse(fs.readFileSync(path.join(dir, 'instance.json'), 'utf8'));
    } catch {
        return null;
    }
}

// PostgreSQL refuses to run as root; then the cluster belongs to the postgres user.
function pgUser() {
    if (process.getuid() !== 0) return null;
    const id = (flag) => Number(execFileSync('id', [flag, 'postgres'], { encoding: 'utf8' }).trim());
    return { name: 'postgres', uid: id('-u'), gid: id('-g') };
}

function runPg(user, tool, args, options = {}) {
    const bin = path.join(PG_BIN, tool);
    const [file, argv] = user ? ['runuser', ['-u', user.name, '--', bin, ...args]] : [bin, args];
    return execFileSync(file, argv, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

function isAlive(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch (e) {
        return e.code === 'EPERM';
    }
}

// Only signal a pid that still is our server (pids get reused).
function isOurServer(pid) {
    try {
        return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes(serverScript);
    } catch {
        return false;
    }
}

function tail(file, lines = 20) {
    try {
        return fs.readFileSync(file, 'utf8').trimEnd().split('\n').slice(-lines).join('\n');
    } catch {
        return '';
    }
}

// The folder must be ours: empty, or made by an earlier start (marker present).
function prepareStateDir(dir) {
    fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    const st = fs.lstatSync(dir);
    if (!st.isDirectory() || st.isSymbolicLink()) throw new Error(`${dir} is not a folder`);
    if (st.uid !== process.getuid()) throw new Error(`${dir} belongs to another user`);
    const entries = fs.readdirSync(dir);
    if (entries.length && !entries.includes(MARKER)) {
        throw new Error(`${dir} is not empty and was not made by tools/cloud-dev/start; choose another TWIGLORE_CLOUD_DEV_STATE`);
    }
    fs.writeFileSync(path.join(dir, MARKER), '');
    // The postgres user must be able to pass through to its own sub-folder.
    if (process.getuid() === 0) fs.chmodSync(dir, 0o711);
}

function postgresConf({ port, socketDir }) {
    const quote = (s) => `'${s.replace(/'/g, "''")}'`;
    return [
        '',
        '# tools/cloud-dev',
        "listen_addresses = '127.0.0.1'",
        `port = ${port}`,
        `unix_socket_directories = ${quote(socketDir)}`,
        'unix_socket_permissions = 0700',
        "timezone = 'UTC'",
        "log_timezone = 'UTC'",
        'max_connections = 40',
        // A throw-away cluster: durability buys nothing here.
        'fsync = off',
        'synchronous_commit = off',
        'full_page_writes = off',
        '',
    ].join('\n');
}

async function startCluster(dir, user) {
    const pgDir = path.join(dir, 'pg');
    const dataDir = path.join(pgDir, 'data');
    const socketDir = path.join(pgDir, 'run');
    const logFile = path.join(pgDir, 'postgres.log');
    fs.mkdirSync(socketDir, { recursive: true, mode: 0o700 });
    if (user) {
        fs.chownSync(pgDir, user.uid, user.gid);
        fs.chownSync(socketDir, user.uid, user.gid);
    }
    try {
        runPg(user, 'initdb', ['-D', dataDir, '-U', 'postgres', '-E', 'UTF8', '--locale=C',
            '--auth-local=trust', '--auth-host=scram-sha-256', '--no-sync', '--no-instructions']);
    } catch (e) {
        throw new Error(`initdb failed${user ? ' (running as the postgres user: can it reach ' + dir + '?)' : ''}:\n${e.stderr || e.message}`);
    }
    const confFile = path.join(dataDir, 'postgresql.conf');
    const baseConf = fs.readFileSync(confFile, 'utf8');

    // Another process may take the free port before the cluster binds it: retry.
    for (let attempt = 1; ; attempt++) {
        const port = await freePort();
        fs.writeFileSync(confFile, baseConf + postgresConf({ port, socketDir }));
        try {
            runPg(user, 'pg_ctl', ['-D', dataDir, '-l', logFile, '-w', '-t', '30', 'start']);
            return { dataDir, socketDir, port, logFile };
        } catch (e) {
            if (attempt >= 3) throw new Error(`PostgreSQL did not start:\n${tail(logFile) || e.stderr || e.message}`);
        }
    }
}

function stopCluster(dataDir, user) {
    if (!fs.existsSync(path.join(dataDir, 'postmaster.pid'))) return;
    try {
        runPg(user, 'pg_ctl', ['-D', dataDir, '-m', 'fast', '-w', '-t', '30', 'stop']);
    } catch {
        // Already gone, or refuses: the pid file tells us whom to end.
        const pid = Number(fs.readFileSync(path.join(dataDir, 'postmaster.pid'), 'utf8').split('\n')[0]);
        if (pid > 0 && isAlive(pid)) process.kill(pid, 'SIGQUIT');
    }
}

async function applySql({ socketDir, port }) {
    const client = new pg.Client({ host: socketDir, port, user: 'postgres', database: 'postgres' });
    await client.connect();
    try {
        await client.query("alter database postgres set timezone to 'UTC'");
        for (const file of sqlFiles) {
            try {
                await client.query(fs.readFileSync(file, 'utf8'));
            } catch (e) {
                throw new Error(`${path.relative(repoDir, file)}: ${e.message}`);
            }
        }
    } finally {
        await client.end();
    }
}

function startServer(dir, cluster, options) {
    const logFd = fs.openSync(path.join(dir, 'server.log'), 'a', 0o600);
    const args = [serverScript, '--pg-socket', cluster.socketDir, '--pg-port', String(cluster.port),
        '--token-lifetime', String(options.tokenLifetime), '--port', String(options.port ?? 0),
        '--max-rows', String(options.maxRows), '--realtime-max-bytes', String(options.realtimeMaxBytes ?? 1048576)];
    if (options.confirmEmail) args.push('--confirm-email');
    const child = spawn(process.execPath, args, { detached: true, stdio: ['ignore', logFd, logFd, 'ipc'] });
    fs.closeSync(logFd);
    return new Promise((resolve, reject) => {
        const timer = setTimeout(() => fail(new Error('the server did not come up within 20 s')), 20000);
        const fail = (err) => {
            clearTimeout(timer);
            if (isAlive(child.pid)) child.kill('SIGKILL');
            reject(new Error(`${err.message}\n${tail(path.join(dir, 'server.log'))}`));
        };
        child.once('error', fail);
        child.once('exit', (code) => fail(new Error(`the server exited with code ${code}`)));
        child.once('message', (ready) => {
            clearTimeout(timer);
            child.removeAllListeners('exit');
            child.disconnect();
            child.unref();
            resolve({ pid: child.pid, ...ready });
        });
    });
}

export async function start(options) {
    const dir = stateDir();
    const previous = readInstance(dir);
    if (previous && isAlive(previous.serverPid) && isOurServer(previous.serverPid)) {
        throw new Error(`a stand-in is already running from ${dir} (${previous.url}); run tools/cloud-dev/stop first`);
    }
    if (previous || fs.existsSync(path.join(dir, MARKER))) stop(); // leftovers of a crash
    prepareStateDir(dir);
    const user = pgUser();
    let cluster = null;
    try {
        cluster = await startCluster(dir, user);
        await applySql(cluster);
        const server = await startServer(dir, cluster, options);
        const instance = {
            url: server.url,
            anonKey: server.anonKey,
            serverPid: server.pid,
            pgData: cluster.dataDir,
            pgSocketDir: cluster.socketDir,
            pgPort: cluster.port,
            pgOsUser: user ? user.name : null,
            options,
        };
        fs.writeFileSync(path.join(dir, 'instance.json'), JSON.stringify(instance, null, 2) + '\n', { mode: 0o600 });
        return instance;
    } catch (e) {
        if (cluster) stopCluster(cluster.dataDir, user);
        fs.rmSync(dir, { recursive: true, force: true });
        throw e;
    }
}

// Ends the server and the cluster of the state folder and deletes the folder.
// Returns false when nothing was there.
export function stop() {
    const dir = stateDir();
    if (!fs.existsSync(path.join(dir, MARKER))) return false;
    const instance = readInstance(dir);
    if (instance && isOurServer(instance.serverPid)) {
        process.kill(instance.serverPid, 'SIGTERM');
        const deadline = Date.now() + 5000;
        // A dead server may linger as a zombie nobody reaps; its cmdline is empty.
        while (isOurServer(instance.serverPid) && Date.now() < deadline) {
            Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
        }
        if (isOurServer(instance.serverPid)) process.kill(instance.serverPid, 'SIGKILL');
    }
    stopCluster(path.join(dir, 'pg', 'data'), pgUser());
    fs.rmSync(dir, { recursive: true, force: true });
    return true;
}

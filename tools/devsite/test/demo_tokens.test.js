'use strict';
// The demo site keeps the tokens it issued across a restart, as the real
// website does: a sign-in the program saved still works after the demo site
// is started again, and a revoked one stays revoked.

const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const server = path.join(__dirname, '..', 'server.js');

async function startDemo(dir) {
  const child = spawn(process.execPath, [server, '--state-dir', dir, '--demo', path.join(dir, 'key.pem'), '--lifetime', '60'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const ports = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(JSON.parse(out));
    });
    child.once('exit', (code) => reject(new Error(`demo site exited with ${code}`)));
  });
  return { child, origin: `http://127.0.0.1:${ports.http}` };
}

async function stop({ child }) {
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await gone;
}

function post(origin, route, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  return fetch(origin + route, { method: 'POST', headers, body: JSON.stringify(body) });
}

function manifest(origin, token) {
  return fetch(`${origin}/api/updater/manifest?channel=all&sourceCheck=initial`, {
    headers: { Authorization: `Bearer ${token}` },
  });
}

test('a token issued before a restart still works after it, a revoked one does not', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devsite-demo-'));
  try {
    let site = await startDemo(dir);
    const signIn = (identifier) =>
      post(site.origin, '/api/auth/updater/login', {
        client_id: 'halvex-updater', scope: 'updater:read', identifier, password: 'demo-password',
      }).then((r) => r.json());
    const kept = (await signIn('demo')).access_token;
    const revoked = (await signIn('demo')).access_token;
    assert.strictEqual((await post(site.origin, '/api/updater/revoke-self', {}, revoked)).status, 200);
    await stop(site);

    const mode = fs.statSync(path.join(dir, 'demo-tokens.json')).mode & 0o777;
    assert.strictEqual(mode, 0o600);

    site = await startDemo(dir);
    try {
      assert.strictEqual((await manifest(site.origin, kept)).status, 200);
      assert.strictEqual((await manifest(site.origin, revoked)).status, 401);
      assert.strictEqual((await manifest(site.origin, 'halvex_never_issued')).status, 401);
    } finally {
      await stop(site);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

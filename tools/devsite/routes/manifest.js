'use strict';
// The signed release manifest and its test scenarios.
//
//   GET /api/updater/manifest?channel=stable|alpha|beta|all&sourceCheck=initial|removed
//       with "Authorization: Bearer TOKEN". An unknown token gets 401
//       {"error": "unauthorized"}; a bad query 400. Otherwise the envelope
//       {"algorithm": "Ed25519", "payload", "signature"} over the releases of
//       that channel ("all": every one), signed with this run's key, for the
//       token's device ("device") and tester right ("access.tester").
//
//   POST /test/manifest/token  {"device"?, "tester"?, "scenario"?, ...}
//       issues a token whose manifest answers follow the scenario:
//         "status"          that "status" ("location" for a redirect), no manifest
//         "bad-signature"   one bit of the signature flipped
//         "other-key"       signed with a key the tests do not pin
//         "re-encoded"      "=" added to the payload text after signing it
//         "issued-at"       "issuedAt" moved by "skewMs" from now
//         "other-device"    "device" of another sign-in
//         "release"         the first release with "fields" merged in (a null
//                           value removes the key)
//         "size"            a valid signed body padded with spaces to "bodySize" bytes
//         "truncated"       declares a longer body than it sends, then hangs up
//         "releases"        "releases" (a list of release objects, each with a
//                           "url" or a "path" on this website) in place of the
//                           website's own
//       and answers {"access_token": TOKEN}.
//
// A token entry of state.tokens is an object; this file reads its optional
// "deviceId", "tester" and "manifest" (the scenario) members.

const crypto = require('crypto');

const { send, sendJson } = require('../lib/router');
const { demoReleaseZip, sha256Hex } = require('../lib/release_files');

const CHANNELS = ['stable', 'alpha', 'beta', 'all'];
const SOURCE_CHECKS = ['initial', 'removed'];

// Releases served when the state was seeded with none; URLs are filled in
// with the origin the request came to, as the website serves its own files.
// Their files are real zip archives (lib/release_files.js, served by
// routes/files.js) of exactly the size and SHA-256 listed.
const DEMO_RELEASES = (() => {
  const release = (n, cardId, cardName, version, build, channel) => {
    const size = 1000 + n;
    const file = demoReleaseZip(cardName, version, build, size);
    return {
      id: `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`,
      name: `${cardName.replace(/ /g, '-')}-${version}.zip`,
      sha256: sha256Hex(file),
      path: `/files/${cardId}-${version}.zip`,
      version,
      build,
      cardId,
      cardName,
      platform: 'windows',
      arch: 'x86_64',
      channel,
      size,
      file,
    };
  };
  return [
    release(1, 'reverb', 'Halvex Reverb', '1.2.0', '412', 'stable'),
    release(2, 'reverb', 'Halvex Reverb', '1.3.0-beta.1', '430', 'beta'),
    release(3, 'delay', 'Halvex Delay', '2.0.0', '210', 'stable'),
    release(4, 'delay', 'Halvex Delay', '2.1.0-alpha.2', '225', 'alpha'),
  ];
})();

function demoReleases() {
  return DEMO_RELEASES.map(({ file, ...r }) => ({ ...r }));
}

// The demo files by request path.
function demoFiles() {
  return new Map(DEMO_RELEASES.map((r) => [r.path, r.file]));
}

function base64url(bytes) {
  return Buffer.from(bytes).toString('base64url');
}

function bearerToken(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return m ? m[1] : null;
}

function requestOrigin(req) {
  return `${req.socket.encrypted ? 'https' : 'http'}://${req.headers.host}`;
}

function releasesFor(state, channel, origin, own = null) {
  const all = own ?? (state.releases.length ? state.releases : demoReleases());
  return all
    .filter((r) => channel === 'all' || r.channel === channel)
    .map(({ path, ...r }) => ({ ...r, url: r.url ?? origin + path }));
}

// Signs with `signingKey` (a node:crypto private key) when given, else with
// a key made afresh for this run. With `testersOnlyPrereleases` (the demo),
// an account without the tester right gets the stable releases only, as the
// website serves its customers; the tests' tokens choose their releases
// themselves.
function makeManifestRoutes({ signingKey, testersOnlyPrereleases = false } = {}) {
  const privateKey = signingKey ?? crypto.generateKeyPairSync('ed25519').privateKey;
  const otherKey = crypto.generateKeyPairSync('ed25519').privateKey;
  const keyPem = crypto.createPublicKey(privateKey).export({ type: 'spki', format: 'pem' });

  function envelope(payload, scenario) {
    let payloadText = base64url(JSON.stringify(payload));
    const signingKey = scenario.scenario === 'other-key' ? otherKey : privateKey;
    const signature = crypto.sign(null, Buffer.from(payloadText, 'utf8'), signingKey);
    if (scenario.scenario === 'bad-signature') signature[10] ^= 0x01;
    if (scenario.scenario === 're-encoded') payloadText += '=';
    return { algorithm: 'Ed25519', payload: payloadText, signature: base64url(signature) };
  }

  function manifest({ req, res, url, state }) {
    const token = bearerToken(req);
    const entry = token === null ? undefined : state.tokens.get(token);
    if (!entry) return sendJson(res, 401, { error: 'unauthorized' });
    const channel = url.searchParams.get('channel');
    const sourceCheck = url.searchParams.get('sourceCheck');
    if (!CHANNELS.includes(channel) || !SOURCE_CHECKS.includes(sourceCheck))
      return sendJson(res, 400, { error: 'invalid_request' });

    const scenario = entry.manifest ?? {};
    if (scenario.scenario === 'status') {
      const headers = scenario.location ? { Location: scenario.location } : {};
      const body = scenario.status === 204 ? '' : JSON.stringify({ error: 'scenario', status: scenario.status });
      return send(res, scenario.status, { 'Content-Type': 'application/json', ...headers }, body);
    }

    const own = scenario.scenario === 'releases' ? scenario.releases ?? [] : null;
    const releases = releasesFor(state, channel, requestOrigin(req), own).filter(
      (r) => !testersOnlyPrereleases || entry.tester === true || r.channel === 'stable',
    );
    if (scenario.scenario === 'release' && releases.length) {
      for (const [key, value] of Object.entries(scenario.fields ?? {})) {
        if (value === null) delete releases[0][key];
        else releases[0][key] = value;
      }
    }
    const payload = {
      schemaVersion: 1,
      issuedAt: Date.now() + (scenario.scenario === 'issued-at' ? scenario.skewMs ?? 0 : 0),
      releases,
      updatePolicy: { verifyHash: true, installAtSafeRestart: true, atomicReplacement: true, rollbackRequired: true },
      access: { tester: entry.tester === true },
    };
    if (entry.deviceId !== undefined) payload.device = entry.deviceId;
    if (scenario.scenario === 'other-device') payload.device = `${entry.deviceId ?? ''}-elsewhere`;

    let body = Buffer.from(JSON.stringify(envelope(payload, scenario)), 'utf8');
    if (scenario.scenario === 'size') {
      if (!(scenario.bodySize >= body.length)) return sendJson(res, 500, { error: 'body_size_too_small' });
      body = Buffer.concat([body, Buffer.alloc(scenario.bodySize - body.length, ' ')]);
    }
    if (scenario.scenario === 'truncated') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
      // Hang up only once the head and half the body are out.
      return res.write(body.subarray(0, body.length >> 1), () => res.socket.destroy());
    }
    send(res, 200, { 'Content-Type': 'application/json' }, body);
  }

  function issueToken({ res, body, state }) {
    let options;
    try {
      options = JSON.parse(body.toString('utf8') || '{}');
    } catch {
      return sendJson(res, 400, { error: 'invalid_json' });
    }
    // `prefix` lets a test ask for a token of the older saved form ("halvex_...").
    const { device, tester, prefix, ...scenario } = options;
    const token = `${typeof prefix === 'string' ? prefix : 'mt-'}${crypto.randomBytes(18).toString('base64url')}`;
    state.tokens.set(token, { deviceId: device, tester: tester === true, manifest: scenario });
    sendJson(res, 200, { access_token: token });
  }

  return {
    keyPem,
    // `scenarios` false leaves out the token maker of the tests.
    addRoutes(router, { scenarios = true } = {}) {
      router.add('GET', '/api/updater/manifest', manifest);
      if (scenarios) router.add('POST', '/test/manifest/token', issueToken);
    },
  };
}

module.exports = { makeManifestRoutes, demoFiles };

'use strict';
// The sign-in endpoints: the browser flow with PKCE (probe, registration,
// authorize page, code exchange), the device code with its device page, the
// password login with one-time code, and revoke-self.
//
// Every endpoint is also served under /s/<scenario>/..., where <scenario> is
// a comma-separated list of name=value options that change its answers, so
// that tests running side by side never share a setting:
//   probe=<status>        the bare authorize probe answers that (default 400)
//   register=ok|foreign|slow|500|nostring|nojson
//                         the registration answer (slow: ok after delay ms)
//   delay=<ms>            how long "slow" takes (default 1500)
//   page=auto|deny        the authorize page signs the seeded user in (or
//                         declines) by itself, for a browser nobody drives
//   exchange=<error>[:<description>]  the code exchange refuses that way
//   devcode=<status>|nouri|foreign|path|nojson  the device-code answer
//   interval=<n> expires=<n>          fields of the device-code answer
//   poll=<step>.<step>... pending|slow_down|ok|denied|expired|other|nodesc:
//                         the answers to successive polls (the last repeats);
//                         without it a poll waits for the device page
//   login=404|nothing|token400|empty_desc|number_desc|nojson|rate_limited|empty_token
//   revoke=<status>       revoke-self answers that
//   tag=<name>            keeps each request body for /test/seen/<name>:<endpoint>
// Seeded accounts: "demo" / "demo-password", "demo-mfa" / "demo-password"
// with the one-time code "123456", and "demo-emoji" / "p🎛ss-word" (unless the state was seeded with others;
// an account with "tester": true gets manifests with the tester right).

const crypto = require('crypto');
const { send, sendJson } = require('../lib/router');

const CLIENT_ID = 'halvex-updater';
const DEFAULT_USERS = {
  demo: { password: 'demo-password' },
  'demo-mfa': { password: 'demo-password', otp: '123456' },
  // Characters beyond the Basic Multilingual Plane must arrive unchanged.
  'demo-emoji': { password: 'p\u{1F39B}ss-word' },
};

function parseScenario(text) {
  const options = {};
  for (const part of (text ?? '').split(',')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    options[eq < 0 ? part : part.slice(0, eq)] = eq < 0 ? '' : part.slice(eq + 1);
  }
  return options;
}

function base64url(buffer) {
  return buffer.toString('base64').replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
}

function randomToken(prefix) {
  return prefix + base64url(crypto.randomBytes(24));
}

function html(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function origin(ctx) {
  return `${ctx.req.socket.encrypted ? 'https' : 'http'}://${ctx.req.headers.host}`;
}

function prefix(ctx) {
  return ctx.params.scenario ? `/s/${encodeURIComponent(ctx.params.scenario)}` : '';
}

function users(state) {
  if (state.users.size === 0) for (const [name, user] of Object.entries(DEFAULT_USERS)) state.users.set(name, user);
  return state.users;
}

function jsonBody(ctx) {
  try {
    return JSON.parse(ctx.body.toString('utf8'));
  } catch {
    return null;
  }
}

function keep(ctx, endpoint) {
  const tag = ctx.scenario.tag;
  if (tag) ctx.state.seen.set(`${tag}:${endpoint}`, { body: ctx.body.toString('utf8'), headers: ctx.req.headers });
}

function issueToken(state, user) {
  const token = randomToken('halvex_');
  const deviceId = randomToken('dev-');
  // An account marked as a tester may see the beta and alpha releases.
  state.tokens.set(token, { user, deviceId, tester: state.users.get(user)?.tester === true });
  return { access_token: token, token_type: 'Bearer', expires_in: 3600, device_id: deviceId };
}

function validRedirect(uri) {
  return typeof uri === 'string' && /^http:\/\/127\.0\.0\.1:[1-9][0-9]{0,4}\/callback$/.test(uri);
}

// --- browser flow ---------------------------------------------------------

function authorizeRequestFrom(ctx) {
  const q = ctx.url.searchParams;
  if (q.has('request_id')) return ctx.state.auth.registered.get(q.get('request_id')) ?? null;
  return {
    client_id: q.get('client_id'),
    scope: q.get('scope'),
    redirect_uri: q.get('redirect_uri'),
    state: q.get('state'),
    code_challenge: q.get('code_challenge'),
    code_challenge_method: q.get('code_challenge_method'),
  };
}

function checkAuthorizeRequest(r) {
  if (!r) return 'unknown request';
  if (r.client_id !== CLIENT_ID) return 'unknown client';
  if (r.scope !== 'updater:read') return 'unknown scope';
  if (!validRedirect(r.redirect_uri)) return 'the return address is not this computer';
  if (!r.state) return 'no state';
  if (r.code_challenge_method !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(r.code_challenge ?? '')) return 'bad challenge';
  return null;
}

function authorizePage(ctx, request, message) {
  const auto = ctx.scenario.page === 'auto' || ctx.scenario.page === 'deny';
  const fields = Object.entries(request)
    .map(([k, v]) => `<input type=hidden name="${html(k)}" value="${html(v ?? '')}">`)
    .join('');
  const fill = auto ? 'demo' : '';
  const pass = auto ? DEFAULT_USERS.demo.password : '';
  const decision = ctx.scenario.page === 'deny' ? 'deny' : 'allow';
  const page =
    '<!doctype html><meta charset=utf-8><title>Sign in to Halvex</title>' +
    `<h1>Sign in to Halvex Application Manager</h1>${message ? `<p role=alert>${html(message)}</p>` : ''}` +
    `<form method=post action="${prefix(ctx)}/api/auth/updater/authorize">${fields}` +
    `<label>User name <input name=identifier value="${fill}"></label>` +
    `<label>Password <input name=password type=password value="${pass}"></label>` +
    `<input type=hidden name=decision value="${decision}">` +
    '<button>Allow</button></form>' +
    (auto ? '<script>document.forms[0].submit()</script>' : '');
  send(ctx.res, 200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }, page);
}

function getAuthorize(ctx) {
  if (ctx.url.search === '') {
    const status = Number(ctx.scenario.probe ?? 400);
    return sendJson(ctx.res, status, { error: 'invalid_request' });
  }
  const request = authorizeRequestFrom(ctx);
  const problem = checkAuthorizeRequest(request);
  if (problem) return send(ctx.res, 400, { 'Content-Type': 'text/html; charset=utf-8' }, `<p>${html(problem)}`);
  authorizePage(ctx, request);
}

function redirectTo(ctx, uri, pairs) {
  const target = new URL(uri);
  for (const [k, v] of Object.entries(pairs)) target.searchParams.append(k, v);
  send(ctx.res, 302, { Location: target.href, 'Cache-Control': 'no-store' }, '');
}

function postAuthorize(ctx) {
  const form = new URLSearchParams(ctx.body.toString('utf8'));
  const request = {};
  for (const k of ['client_id', 'scope', 'redirect_uri', 'state', 'code_challenge', 'code_challenge_method'])
    request[k] = form.get(k);
  const problem = checkAuthorizeRequest(request);
  if (problem) return send(ctx.res, 400, { 'Content-Type': 'text/html; charset=utf-8' }, `<p>${html(problem)}`);
  if (form.get('decision') === 'deny')
    return redirectTo(ctx, request.redirect_uri, { error: 'access_denied', state: request.state });
  const user = users(ctx.state).get(form.get('identifier') ?? '');
  if (!user || user.password !== form.get('password')) return authorizePage(ctx, request, 'Wrong user name or password.');
  const code = randomToken('code-');
  ctx.state.auth.codes.set(code, { ...request, user: form.get('identifier') });
  redirectTo(ctx, request.redirect_uri, { code, state: request.state });
}

function register(ctx) {
  keep(ctx, 'register');
  const body = jsonBody(ctx);
  const mode = ctx.scenario.register ?? 'ok';
  const answer = () => {
    if (mode === '500') return sendJson(ctx.res, 500, { error: 'server_error' });
    if (mode === 'nojson') return send(ctx.res, 200, { 'Content-Type': 'text/html' }, '<p>hello');
    if (mode === 'nostring') return sendJson(ctx.res, 200, { authorize_url: 42 });
    if (!body || checkAuthorizeRequest(body)) return sendJson(ctx.res, 400, { error: 'invalid_request' });
    const id = randomToken('req-');
    ctx.state.auth.registered.set(id, {
      client_id: body.client_id, scope: body.scope, redirect_uri: body.redirect_uri, state: body.state,
      code_challenge: body.code_challenge, code_challenge_method: body.code_challenge_method,
    });
    const base = mode === 'foreign' ? 'https://elsewhere.invalid' : origin(ctx);
    sendJson(ctx.res, 200, { authorize_url: `${base}${prefix(ctx)}/api/auth/updater/authorize?request_id=${id}` });
  };
  if (mode === 'slow') setTimeout(answer, Number(ctx.scenario.delay ?? 1500));
  else answer();
}

function exchangeCode(ctx, body) {
  if (ctx.scenario.exchange) {
    const [error, description] = ctx.scenario.exchange.split(':');
    return sendJson(ctx.res, 400, { error, error_description: description ?? '' });
  }
  const grant = ctx.state.auth.codes.get(body.code);
  ctx.state.auth.codes.delete(body.code);
  const challenge = base64url(crypto.createHash('sha256').update(String(body.code_verifier ?? ''), 'ascii').digest());
  if (!grant || grant.client_id !== body.client_id || grant.redirect_uri !== body.redirect_uri ||
      grant.code_challenge !== challenge)
    return sendJson(ctx.res, 400, { error: 'invalid_grant', error_description: 'The code is not valid.' });
  sendJson(ctx.res, 200, issueToken(ctx.state, grant.user));
}

// --- device code ----------------------------------------------------------

const POLL_ANSWERS = {
  pending: [400, { error: 'authorization_pending' }],
  slow_down: [400, { error: 'slow_down' }],
  denied: [400, { error: 'access_denied' }],
  expired: [400, { error: 'expired_token', error_description: 'The code expired on the website.' }],
  other: [400, { error: 'unsupported_grant_type', error_description: 'No such grant here.' }],
  nodesc: [400, {}],
};

function deviceCode(ctx) {
  keep(ctx, 'device');
  const body = jsonBody(ctx);
  const mode = ctx.scenario.devcode;
  if (mode === 'nojson') return send(ctx.res, 500, { 'Content-Type': 'text/html' }, '<p>down');
  if (mode && /^[0-9]+$/.test(mode)) return sendJson(ctx.res, Number(mode), { error: `status_${mode}` });
  if (!body || body.client_id !== CLIENT_ID) return sendJson(ctx.res, 400, { error: 'invalid_client' });
  const code = randomToken('dc-');
  const userCode = crypto.randomBytes(4).toString('hex').toUpperCase().replace(/^(.{4})/, '$1-');
  const steps = ctx.scenario.poll ? ctx.scenario.poll.split('.') : null;
  ctx.state.auth.devices.set(code, { userCode, steps, approvedBy: null, polls: 0 });
  ctx.state.auth.userCodes.set(userCode, code);
  if (mode === 'nouri') return sendJson(ctx.res, 200, { device_code: code });
  let base = origin(ctx);
  if (mode === 'foreign') base = 'https://elsewhere.invalid';
  const path = mode === 'path' ? '/account' : '/';
  const answer = {
    device_code: code,
    user_code: userCode,
    verification_uri: `${base}${path}#account/device`,
    verification_uri_complete: `${base}${path}#account/device?user_code=${userCode}`,
    expires_in: Number(ctx.scenario.expires ?? 600),
    interval: Number(ctx.scenario.interval ?? 5),
  };
  sendJson(ctx.res, 200, answer);
}

function pollDevice(ctx, body) {
  const device = ctx.state.auth.devices.get(body.device_code);
  if (!device) return sendJson(ctx.res, 400, { error: 'invalid_grant', error_description: 'Unknown device code.' });
  if (device.steps) {
    const step = device.steps[Math.min(device.polls, device.steps.length - 1)];
    device.polls += 1;
    if (step === 'ok') return sendJson(ctx.res, 200, issueToken(ctx.state, 'demo'));
    const [status, answer] = POLL_ANSWERS[step] ?? POLL_ANSWERS.other;
    return sendJson(ctx.res, status, answer);
  }
  if (!device.approvedBy) return sendJson(ctx.res, 400, POLL_ANSWERS.pending[1]);
  ctx.state.auth.devices.delete(body.device_code);
  sendJson(ctx.res, 200, issueToken(ctx.state, device.approvedBy));
}

// The account page: the device form reads the user code from the fragment.
function devicePage(ctx) {
  const page =
    '<!doctype html><meta charset=utf-8><title>Halvex account</title>' +
    '<h1>Connect a device</h1><form method=post action="/account/device">' +
    '<label>Code <input name=user_code></label><label>User name <input name=identifier></label>' +
    '<label>Password <input name=password type=password></label><button>Connect</button></form>' +
    '<script>const m = /user_code=([^&]*)/.exec(location.hash);' +
    'if (m) document.forms[0].user_code.value = decodeURIComponent(m[1]);</script>';
  send(ctx.res, 200, { 'Content-Type': 'text/html; charset=utf-8' }, page);
}

function approveDevice(ctx) {
  const form = new URLSearchParams(ctx.body.toString('utf8'));
  const user = users(ctx.state).get(form.get('identifier') ?? '');
  const code = ctx.state.auth.userCodes.get(form.get('user_code') ?? '');
  const ok = user && user.password === form.get('password') && code;
  if (ok) ctx.state.auth.devices.get(code).approvedBy = form.get('identifier');
  send(ctx.res, ok ? 200 : 400, { 'Content-Type': 'text/html; charset=utf-8' },
    ok ? '<p>Device connected. You can go back to the Manager.' : '<p>That did not work.');
}

// --- token endpoint, password login, revoke -------------------------------

function token(ctx) {
  keep(ctx, 'token');
  const body = jsonBody(ctx);
  if (!body || body.client_id !== CLIENT_ID) return sendJson(ctx.res, 400, { error: 'invalid_client' });
  if (body.grant_type === 'authorization_code') return exchangeCode(ctx, body);
  if (body.grant_type === 'urn:ietf:params:oauth:grant-type:device_code') return pollDevice(ctx, body);
  sendJson(ctx.res, 400, { error: 'unsupported_grant_type' });
}

const LOGIN_SCENARIOS = {
  404: [404, { error: 'mfa_required' }],
  nothing: [200, { hello: 'there' }],
  token400: [400, { access_token: 'halvex_from_a_400', error: 'weird' }],
  empty_desc: [400, { error: 'invalid_grant', error_description: '' }],
  number_desc: [400, { error: 'invalid_grant', error_description: 7 }],
  rate_limited: [429, { error: 'rate_limited' }],
  empty_token: [200, { access_token: '', expires_in: 3600 }],
};

function login(ctx) {
  keep(ctx, 'login');
  const mode = ctx.scenario.login;
  if (mode === 'nojson') return send(ctx.res, 502, { 'Content-Type': 'text/html' }, '<p>Bad gateway');
  if (LOGIN_SCENARIOS[mode]) return sendJson(ctx.res, ...LOGIN_SCENARIOS[mode]);
  const body = jsonBody(ctx);
  if (!body || body.client_id !== CLIENT_ID || body.scope !== 'updater:read')
    return sendJson(ctx.res, 400, { error: 'invalid_request' });
  const user = users(ctx.state).get(body.identifier);
  if (!user || user.password !== body.password) return sendJson(ctx.res, 401, { error: 'invalid_credentials' });
  if (user.otp && body.code === undefined) return sendJson(ctx.res, 401, { error: 'mfa_required' });
  if (user.otp && body.code !== user.otp) return sendJson(ctx.res, 401, { error: 'invalid_credentials' });
  sendJson(ctx.res, 200, issueToken(ctx.state, body.identifier));
}

function revokeSelf(ctx) {
  keep(ctx, 'revoke');
  if (ctx.scenario.revoke) return sendJson(ctx.res, Number(ctx.scenario.revoke), { error: 'scenario' });
  const m = /^Bearer (.+)$/.exec(ctx.req.headers.authorization ?? '');
  if (!m || !ctx.state.tokens.has(m[1])) return sendJson(ctx.res, 401, { error: 'invalid_token' });
  ctx.state.tokens.delete(m[1]);
  sendJson(ctx.res, 200, { revoked: true });
}

// Whether the website issued this token and it still stands (for tests).
function tokenInfo(ctx) {
  const info = ctx.state.tokens.get(ctx.params.token);
  if (!info) return sendJson(ctx.res, 404, { error: 'unknown_token' });
  sendJson(ctx.res, 200, { user: info.user, device_id: info.deviceId });
}

function withScenario(handler) {
  return (ctx) => {
    ctx.state.auth ??= { registered: new Map(), codes: new Map(), devices: new Map(), userCodes: new Map() };
    ctx.scenario = parseScenario(ctx.params.scenario);
    users(ctx.state);
    handler(ctx);
  };
}

function addAuthRoutes(router) {
  for (const base of ['', '/s/:scenario']) {
    router
      .add('GET', `${base}/api/auth/updater/authorize`, withScenario(getAuthorize))
      .add('POST', `${base}/api/auth/updater/authorize`, withScenario(postAuthorize))
      .add('POST', `${base}/api/auth/updater/authorize/register`, withScenario(register))
      .add('POST', `${base}/api/auth/updater/token`, withScenario(token))
      .add('POST', `${base}/api/auth/device/code`, withScenario(deviceCode))
      .add('POST', `${base}/api/auth/updater/login`, withScenario(login))
      .add('POST', `${base}/api/updater/revoke-self`, withScenario(revokeSelf));
  }
  router
    .add('GET', '/', withScenario(devicePage))
    .add('POST', '/account/device', withScenario(approveDevice))
    .add('GET', '/test/auth/token/:token', withScenario(tokenInfo));
}

module.exports = { addAuthRoutes };

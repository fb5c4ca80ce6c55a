'use strict';
// Scenarios for the request helpers' tests, chosen by path and query:
//   /test/echo[?tag=T]         the request head and body as the server saw
//                              them; with a tag also kept for /test/seen/T
//   /test/seen/:tag            the last request echoed under that tag (404
//                              before one), for requests whose answer the
//                              client drops unread
//   /test/status/:code         that status; ?type=json|html|text|empty picks
//                              the body; ?location=<percent-encoded bytes> sets
//                              a raw "Location" header
//   /test/body/:size           200 with a JSON string of exactly that many bytes
//   /test/stall?send=N         declares a long body, sends N bytes, then stalls
//   /test/silent               accepts the request and never answers

const { send, sendJson } = require('../lib/router');

// Percent-decoding to raw bytes (decodeURIComponent insists on UTF-8).
function percentBytes(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
      out.push(parseInt(text.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      out.push(...Buffer.from(text[i], 'utf8'));
    }
  }
  return Buffer.from(out);
}

function rawQuery(url, name) {
  for (const part of url.search.replace(/^\?/, '').split('&')) {
    const eq = part.indexOf('=');
    if ((eq < 0 ? part : part.slice(0, eq)) === name) return eq < 0 ? '' : part.slice(eq + 1);
  }
  return null;
}

function echo({ req, res, url, body, state }) {
  const headers = [];
  for (let i = 0; i < req.rawHeaders.length; i += 2) headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
  const seen = {
    method: req.method,
    target: req.url,
    httpVersion: req.httpVersion,
    headers,
    body_hex: body.toString('hex'),
  };
  const tag = url.searchParams.get('tag');
  if (tag) state.seen.set(tag, seen);
  sendJson(res, 200, seen);
}

function seen({ res, params, state }) {
  if (!state.seen.has(params.tag)) return sendJson(res, 404, { error: 'not_seen' });
  sendJson(res, 200, state.seen.get(params.tag));
}

function status({ res, url, params }) {
  const code = Number(params.code);
  const headers = {};
  const location = rawQuery(url, 'location');
  // Node writes header strings as latin1: one character per byte.
  if (location !== null) headers.Location = percentBytes(location).toString('latin1');
  const type = url.searchParams.get('type') ?? 'json';
  if (type === 'json') {
    send(res, code, { ...headers, 'Content-Type': 'application/json' },
      JSON.stringify({ error: 'scenario', status: code }));
  } else if (type === 'html') {
    send(res, code, { ...headers, 'Content-Type': 'text/html' }, '<!doctype html><title>Not found</title><p>Nope');
  } else if (type === 'text') {
    send(res, code, { ...headers, 'Content-Type': 'text/plain' }, url.searchParams.get('text') ?? '');
  } else {
    send(res, code, headers, '');
  }
}

function body({ res, params }) {
  const size = Number(params.size);
  if (!Number.isSafeInteger(size) || size < 2) return sendJson(res, 400, { error: 'bad_size' });
  const bytes = Buffer.alloc(size, 'a');
  bytes[0] = bytes[size - 1] = 0x22; // a JSON string: "aaa...a"
  send(res, 200, { 'Content-Type': 'application/json' }, bytes);
}

function stall({ res, url }) {
  const sent = Number(url.searchParams.get('send') ?? '10');
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': 1000000 });
  res.write(Buffer.alloc(sent, 'a'));
  // Nothing more; the client's time limit has to end it.
}

function silent({ req }) {
  req.socket.setTimeout(0);
}

function addScenarioRoutes(router) {
  router
    .add('*', '/test/echo', echo)
    .add('GET', '/test/seen/:tag', seen)
    .add('*', '/test/status/:code', status)
    .add('*', '/test/body/:size', body)
    .add('*', '/test/stall', stall)
    .add('*', '/test/silent', silent);
}

module.exports = { addScenarioRoutes };

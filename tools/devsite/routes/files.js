'use strict';
// Release files, served under the website's own origin to a Bearer token the
// website issued (any other request: 401 {"error": "unauthorized"}).
//
//   GET /files/<file>   the releases of the manifest (by default the zips
//       "<cardId>-<version>.zip"; in demo mode lib/demo_catalog.js)
//   GET /files/test/<scenario>/<size>[/<name>]
//       <size> bytes of the generated pattern (lib/release_files.js), sent
//       as a stream (never held whole), by scenario:
//         ok        the bytes with their Content-Length
//         short     one byte fewer; long: one byte more (complete answers)
//         corrupt   the right length, one byte changed in the middle
//         chunked   no Content-Length
//         slow      pieces of ?piece= bytes (default 4096) every ?every= ms
//                   (default 200), still sending
//         stall     half the bytes of a declared whole, then nothing more
//         status-N  status N without a file (302 and 303 with a Location)
//         drip-head       a status line, then one header line every ?every=
//                         ms (default 500), ?lines= of them (default 60),
//                         then the bytes
//         drip-continue   one interim "100 Continue" answer every ?every= ms,
//                         ?lines= of them, then the bytes
//         drip-trailers   the bytes as one chunk, then one trailer line
//                         every ?every= ms, ?lines= of them, then the end
//       (the drip scenarios write the raw answer on the socket)
//
//   GET /test/files/digest/<size>   {"sha256": ...} of that many pattern bytes
//       (for benchmarks that do not compute the pattern themselves)
//
//   POST /test/files  {"name": NAME, "base64": BYTES}
//       keeps a file a test hands in (the Manager update tests publish a
//       program of their own) and answers {"path", "sha256", "size"}; it is
//   GET /files/uploaded/<id>/<name>   served like the others; its path goes
//       into a release of the "releases" manifest scenario (routes/manifest.js)

const { send, sendJson } = require('../lib/router');
const crypto = require('crypto');

const { patternSlice } = require('../lib/release_files');

function bearerToken(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return m ? m[1] : null;
}

// Writes `length` pattern bytes, waiting for the socket to drain whenever
// it asks; `transform` may change a slice (it gets the slice and its offset).
function streamPattern(res, length, { piece = 1 << 20, every = 0, transform, onDone } = {}) {
  let pos = 0;
  let stopped = false;
  const next = () => {
    if (stopped) return;
    while (pos < length) {
      let slice = patternSlice(pos, Math.min(piece, length - pos));
      if (transform) slice = transform(slice, pos);
      pos += slice.length;
      const more = res.write(slice);
      if (every > 0) return void setTimeout(next, every);
      if (!more) return void res.once('drain', next);
    }
    if (onDone) onDone();
    else res.end();
  };
  res.on('close', () => (stopped = true)); // the client left
  next();
}

// Writes `lines` texts made by `line(i)` one every `every` ms, then `last`,
// straight onto the connection; stops when the client leaves.
function dripRaw(socket, first, line, lines, every, last) {
  let i = 0;
  let stopped = false;
  socket.on('close', () => (stopped = true));
  socket.write(first);
  const next = () => {
    if (stopped) return;
    if (i === lines) return void socket.end(last);
    socket.write(line(i++));
    setTimeout(next, every);
  };
  setTimeout(next, every);
}

function drip({ req, url }, scenario, size) {
  const every = Number(url.searchParams.get('every') ?? 500);
  const lines = Number(url.searchParams.get('lines') ?? 60);
  const pieces = [];
  for (let pos = 0; pos < size; ) {
    const slice = patternSlice(pos, size - pos);
    pieces.push(slice);
    pos += slice.length;
  }
  const bytes = Buffer.concat(pieces);
  const head = `Content-Type: application/octet-stream\r\nContent-Length: ${size}\r\nConnection: close\r\n\r\n`;
  const socket = req.socket;
  socket.setTimeout(0);
  if (scenario === 'drip-head') {
    const header = (i) => `X-Drip-${i}: ${'a'.repeat(20)}\r\n`;
    return dripRaw(socket, 'HTTP/1.1 200 OK\r\n', header, lines, every, Buffer.concat([Buffer.from(head), bytes]));
  }
  if (scenario === 'drip-continue') {
    const interim = () => 'HTTP/1.1 100 Continue\r\n\r\n';
    const final = Buffer.concat([Buffer.from('HTTP/1.1 200 OK\r\n' + head), bytes]);
    return dripRaw(socket, interim(), interim, lines, every, final);
  }
  const chunked = 'HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n'
    + 'Transfer-Encoding: chunked\r\nTrailer: X-Drip\r\nConnection: close\r\n\r\n';
  const first = Buffer.concat([Buffer.from(chunked + size.toString(16) + '\r\n'), bytes, Buffer.from('\r\n0\r\n')]);
  return dripRaw(socket, first, (i) => `X-Drip-${i}: ${'a'.repeat(20)}\r\n`, lines, every, '\r\n');
}

function testFile({ req, res, params, url }) {
  const size = Number(params.size);
  if (!Number.isSafeInteger(size) || size < 0) return sendJson(res, 400, { error: 'bad_size' });
  const scenario = params.scenario;
  const status = /^status-(\d{3})$/.exec(scenario);
  if (status) {
    const code = Number(status[1]);
    const headers = code === 302 || code === 303 ? { Location: '/files/elsewhere.zip' } : {};
    return sendJson(res, code, { error: 'scenario', status: code }, headers);
  }
  if (['drip-head', 'drip-continue', 'drip-trailers'].includes(scenario)) {
    if (size === 0 || size > 1 << 20) return sendJson(res, 400, { error: 'bad_size' });
    return drip({ req, url }, scenario, size);
  }
  const type = { 'Content-Type': 'application/octet-stream' };
  switch (scenario) {
    case 'ok':
    case 'short':
    case 'long': {
      const length = size + (scenario === 'short' ? -1 : scenario === 'long' ? 1 : 0);
      if (length < 0) return sendJson(res, 400, { error: 'bad_size' });
      res.writeHead(200, { ...type, 'Content-Length': length });
      return streamPattern(res, length);
    }
    case 'corrupt': {
      const middle = Math.floor(size / 2);
      res.writeHead(200, { ...type, 'Content-Length': size });
      return streamPattern(res, size, {
        transform: (slice, at) => {
          if (middle < at || middle >= at + slice.length) return slice;
          const copy = Buffer.from(slice);
          copy[middle - at] ^= 0xff;
          return copy;
        },
      });
    }
    case 'chunked':
      res.writeHead(200, type);
      return streamPattern(res, size);
    case 'slow': {
      const piece = Number(url.searchParams.get('piece') ?? 4096);
      const every = Number(url.searchParams.get('every') ?? 200);
      res.writeHead(200, { ...type, 'Content-Length': size });
      return streamPattern(res, size, { piece, every });
    }
    case 'stall':
      res.writeHead(200, { ...type, 'Content-Length': size });
      // Nothing after the first half; the client's stall limit has to end it.
      return streamPattern(res, Math.floor(size / 2), { onDone: () => {} });
    default:
      return sendJson(res, 404, { error: 'not_found' });
  }
}

function digest({ res, params }) {
  const size = Number(params.size);
  if (!Number.isSafeInteger(size) || size < 0) return sendJson(res, 400, { error: 'bad_size' });
  const hash = crypto.createHash('sha256');
  for (let pos = 0; pos < size; ) {
    const slice = patternSlice(pos, size - pos);
    hash.update(slice);
    pos += slice.length;
  }
  sendJson(res, 200, { sha256: hash.digest('hex') });
}

function upload({ res, body, state }) {
  let options;
  try {
    options = JSON.parse(body.toString('utf8'));
  } catch {
    return sendJson(res, 400, { error: 'invalid_json' });
  }
  const { name, base64 } = options ?? {};
  if (typeof name !== 'string' || !/^[A-Za-z0-9._-]+$/.test(name) || typeof base64 !== 'string')
    return sendJson(res, 400, { error: 'invalid_request' });
  const bytes = Buffer.from(base64, 'base64');
  const path = `/files/uploaded/${crypto.randomBytes(9).toString('hex')}/${name}`;
  (state.uploads ??= new Map()).set(path, bytes);
  sendJson(res, 200, { path, sha256: crypto.createHash('sha256').update(bytes).digest('hex'), size: bytes.length });
}

function uploaded({ res, url, state }) {
  const bytes = state.uploads?.get(url.pathname);
  if (!bytes) return sendJson(res, 404, { error: 'not_found' });
  send(res, 200, { 'Content-Type': 'application/octet-stream' }, bytes);
}

function addFileRoutes(router, demoFiles) {
  const authorised = (handler) => (ctx) => {
    const token = bearerToken(ctx.req);
    if (token === null || !ctx.state.tokens.has(token)) return sendJson(ctx.res, 401, { error: 'unauthorized' });
    handler(ctx);
  };
  const demo = ({ res, url }) => {
    const bytes = demoFiles().get(url.pathname);
    if (!bytes) return sendJson(res, 404, { error: 'not_found' });
    const type = url.pathname.endsWith('.zip')
      ? 'application/zip'
      : url.pathname.endsWith('.tar.gz')
        ? 'application/gzip'
        : 'application/octet-stream';
    send(res, 200, { 'Content-Type': type }, bytes);
  };
  router
    .add('GET', '/files/test/:scenario/:size', authorised(testFile))
    .add('GET', '/files/test/:scenario/:size/:name', authorised(testFile))
    .add('GET', '/files/:file', authorised(demo))
    .add('GET', '/files/uploaded/:id/:name', authorised(uploaded))
    .add('GET', '/test/files/digest/:size', digest)
    .add('POST', '/test/files', upload);
}

module.exports = { addFileRoutes };

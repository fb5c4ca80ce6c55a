'use strict';
// Release files that a test hands the website to serve (the Manager update
// tests publish a program of their own as the installer).
//
//   POST /test/files  {"name": NAME, "base64": BYTES}
//       keeps the file and answers {"path": "/files/uploaded/<id>/NAME",
//       "sha256", "size"}; the path goes into a release of the "releases"
//       manifest scenario (routes/manifest.js).
//   GET /files/uploaded/<id>/<name>
//       the bytes, to a Bearer token the website issued (any other request:
//       401 {"error": "unauthorized"}).

const crypto = require('crypto');

const { send, sendJson } = require('../lib/router');

function bearerToken(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return m ? m[1] : null;
}

function uploads(state) {
  state.uploads ??= new Map();
  return state.uploads;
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
  uploads(state).set(path, bytes);
  sendJson(res, 200, { path, sha256: crypto.createHash('sha256').update(bytes).digest('hex'), size: bytes.length });
}

function download({ req, res, url, state }) {
  const token = bearerToken(req);
  if (token === null || !state.tokens.has(token)) return sendJson(res, 401, { error: 'unauthorized' });
  const bytes = uploads(state).get(url.pathname);
  if (!bytes) return sendJson(res, 404, { error: 'not_found' });
  send(res, 200, { 'Content-Type': 'application/octet-stream' }, bytes);
}

function addUploadRoutes(router) {
  router.add('POST', '/test/files', upload).add('GET', '/files/uploaded/:id/:name', download);
}

module.exports = { addUploadRoutes };

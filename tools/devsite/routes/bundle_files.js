'use strict';
// Release files that the existing-installation tests put up themselves:
//
//   POST /test/bundle-files/:name   {"base64": BYTES} becomes the file; answers
//                                   {"path", "sha256", "size"} for the release
//   GET  /bundle-files/:name        the file, to a Bearer token the website
//                                   issued (else 401; 404 before the upload)
//
// Kept apart from the release files the website itself serves, so a test's
// archive never replaces another's.

const crypto = require('crypto');

const { send, sendJson } = require('../lib/router');

function addBundleFileRoutes(router) {
  const files = new Map();
  router
    .add('POST', '/test/bundle-files/:name', ({ res, params, body }) => {
      let file;
      try {
        file = Buffer.from(JSON.parse(body.toString('utf8')).base64, 'base64');
      } catch {
        return sendJson(res, 400, { error: 'invalid_json' });
      }
      files.set(params.name, file);
      sendJson(res, 200, {
        path: `/bundle-files/${encodeURIComponent(params.name)}`,
        sha256: crypto.createHash('sha256').update(file).digest('hex'),
        size: file.length,
      });
    })
    .add('GET', '/bundle-files/:name', ({ req, res, params, state }) => {
      const token = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
      if (!token || !state.tokens.has(token[1])) return sendJson(res, 401, { error: 'unauthorized' });
      const file = files.get(params.name);
      if (!file) return sendJson(res, 404, { error: 'not_found' });
      send(res, 200, { 'Content-Type': 'application/octet-stream' }, file);
    });
}

module.exports = { addBundleFileRoutes };

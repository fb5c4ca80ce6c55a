'use strict';
// A table of routes: method ("*" for any), a path pattern whose ":name"
// segments become parameters, and a handler. Later endpoints are more rows.

const MAX_REQUEST_BODY = 16 * 1024 * 1024;

class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler) {
    const names = [];
    const source = pattern
      .split('/')
      .map((segment) => {
        if (!segment.startsWith(':')) return segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
        names.push(segment.slice(1));
        return '([^/]+)';
      })
      .join('/');
    this.routes.push({ method, regex: new RegExp(`^${source}$`), names, handler });
    return this;
  }

  match(method, pathname) {
    for (const route of this.routes) {
      if (route.method !== '*' && route.method !== method) continue;
      const m = route.regex.exec(pathname);
      if (!m) continue;
      const params = {};
      route.names.forEach((name, i) => (params[name] = decodeURIComponent(m[i + 1])));
      return { route, params };
    }
    return null;
  }

  // The request listener of both servers.
  handler(state) {
    return (req, res) => {
      const chunks = [];
      let size = 0;
      req.on('data', (chunk) => {
        size += chunk.length;
        if (size > MAX_REQUEST_BODY) {
          req.destroy();
          return;
        }
        chunks.push(chunk);
      });
      req.on('end', () => {
        // Origin-form and absolute-form (proxy) targets alike.
        const url = new URL(req.url, 'http://devsite.invalid');
        const found = this.match(req.method, url.pathname);
        const ctx = { req, res, url, params: found ? found.params : {}, body: Buffer.concat(chunks), state };
        try {
          if (found) found.route.handler(ctx);
          else sendJson(res, 404, { error: 'not_found' });
        } catch (err) {
          sendJson(res, 500, { error: 'server_error', error_description: String(err) });
        }
      });
    };
  }
}

function send(res, status, headers, body) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body ?? '', 'utf8');
  res.writeHead(status, { ...headers, 'Content-Length': bytes.length });
  res.end(bytes);
}

function sendJson(res, status, value, headers = {}) {
  send(res, status, { 'Content-Type': 'application/json', ...headers }, JSON.stringify(value));
}

module.exports = { Router, send, sendJson };

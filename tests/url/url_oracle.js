// Feeds the URL corpus to the reference implementation of the URL standard
// (npm whatwg-url) and prints what it makes of each entry, as JSON: the
// expected answers of the differential URL test.
// Usage: node url_oracle.js WHATWG_URL_DIR corpus.json > expected.json
'use strict';
const fs = require('fs');
const { URL, URLSearchParams } = require(process.argv[2]);

const hand = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));
const entries = hand.map((e) => (typeof e === 'string' ? { input: e } : e));

// The cross product of a few schemes, authorities and path tails.
const schemes = ['http', 'https', 'ws', 'wss', 'ftp', 'foo'];
const authorities = ['example.com', 'u:p@EXAMPLE.com:8080', '127.1', '[::1]:443', '0x7F000001', 'a.b.c.'];
const tails = ['', '/', '/a/../b', '/%2e%2E/x?q=1#f', '\\x\\y', '?a b#c d'];
for (const s of schemes)
  for (const a of authorities)
    for (const t of tails) entries.push({ input: `${s}://${a}${t}` });

const out = entries.map((e) => {
  const row = { input: e.input };
  if (e.refused) row.refused = true;
  let u;
  try {
    u = new URL(e.input);
  } catch {
    row.failure = true;
    return row;
  }
  for (const k of ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname',
    'search', 'hash'])
    row[k] = u[k];
  return row;
});
// form-urlencoded: the pairs URLSearchParams reads from a query text, and
// its serialisation of those pairs.
const forms = [
  '', 'a=1', 'a=1&b=2', 'a', 'a=', '=b', '&&a=1&&', 'a=b=c', 'a+b=c+d', 'a%20b=%2B', '%zz=%4', 'caf%C3%A9=%FF',
  'q=%E2%82%AC+%26+more', 'x=\u00fc', 'k=!\'()~*-._', 'path=/a/b?c#d', 'sp ace=tab\tx', 'a=%',
  'state=abc_-XYZ&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback',
].map((q) => {
  const params = new URLSearchParams(q);
  return { input: q, pairs: [...params.entries()], serialized: params.toString() };
});

process.stdout.write(JSON.stringify({ urls: out, forms }, null, 1) + '\n');

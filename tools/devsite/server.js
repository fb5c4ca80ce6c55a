'use strict';
// The local stand-in of the maker's website: one process serving HTTP and
// HTTPS on 127.0.0.1 (system-chosen ports unless given).
//
//   node server.js --state-dir DIR [--http-port N] [--https-port N] [--lifetime SECONDS]
//
// Makes a test PKI in DIR, then prints {"http": port, "https": port} as one
// line on stdout and writes DIR/devsite.json with the ports, its pid, the
// CA certificates and the public key that signs its manifests. With
// --lifetime it exits on its own after that long, so a run that never stops
// it leaves nothing behind.

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

const { Router } = require('./lib/router');
const { createState } = require('./lib/state');
const { makeTestPki } = require('./lib/tls');
const { addAuthRoutes } = require('./routes/auth');
const { addScenarioRoutes } = require('./routes/scenarios');
const { makeManifestRoutes, demoFiles } = require('./routes/manifest');
const { addFileRoutes } = require('./routes/files');

function parseArgs(argv) {
  const options = { stateDir: null, httpPort: 0, httpsPort: 0, lifetime: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === '--state-dir') options.stateDir = value;
    else if (name === '--http-port') options.httpPort = Number(value);
    else if (name === '--https-port') options.httpsPort = Number(value);
    else if (name === '--lifetime') options.lifetime = Number(value);
    else throw new Error(`unknown option ${name}`);
  }
  if (!options.stateDir) throw new Error('--state-dir is required');
  return options;
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const stateDir = path.resolve(options.stateDir);
  const pki = makeTestPki(path.join(stateDir, 'pki'));

  const router = new Router();
  addScenarioRoutes(router);
  const manifest = makeManifestRoutes();
  manifest.addRoutes(router);
  addAuthRoutes(router);
  addFileRoutes(router, demoFiles);
  const handler = router.handler(createState());

  const plain = http.createServer(handler);
  const secure = https.createServer({ key: pki.key, cert: pki.cert }, handler);
  const ports = { http: await listen(plain, options.httpPort), https: await listen(secure, options.httpsPort) };

  const info = { pid: process.pid, ...ports, ca_pem: pki.ca, other_ca_pem: pki.otherCa, manifest_key_pem: manifest.keyPem };
  const infoPath = path.join(stateDir, 'devsite.json');
  fs.writeFileSync(`${infoPath}.tmp`, JSON.stringify(info, null, 1));
  fs.renameSync(`${infoPath}.tmp`, infoPath);
  process.stdout.write(JSON.stringify(ports) + '\n');

  const stop = () => process.exit(0);
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (options.lifetime > 0) setTimeout(stop, options.lifetime * 1000).unref();
}

main().catch((err) => {
  process.stderr.write(`devsite: ${err.stack || err}\n`);
  process.exit(1);
});

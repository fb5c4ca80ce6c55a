'use strict';
// The local stand-in of the maker's website: one process serving HTTP and
// HTTPS on 127.0.0.1 (system-chosen ports unless given).
//
//   node server.js --state-dir DIR [--http-port N] [--https-port N] [--lifetime SECONDS]
//                  [--demo KEY_FILE [--manager-installer FILE]]
//
// Makes a test PKI in DIR, then prints {"http": port, "https": port} as one
// line on stdout and writes DIR/devsite.json with the ports, its pid, the
// CA certificates and the public key that signs its manifests. With
// --lifetime it exits on its own after that long, so a run that never stops
// it leaves nothing behind.
//
// --demo is the site of the run command: the demo accounts and products of
// lib/demo_catalog.js (beta and alpha releases for the tester account only),
// manifests signed with the key in KEY_FILE (made there when missing,
// lib/demo_key.js), and none of the tests' token maker and request scenarios;
// devsite.json then also holds "demo" (the key as the build takes it, the
// accounts). The tokens it issues are kept in demo-tokens.json beside
// KEY_FILE, so a saved sign-in survives a restart.
// --manager-installer serves that file as the
// Manager's installer instead of a shell script.

const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

const { Router } = require('./lib/router');
const { createState } = require('./lib/state');
const { makeTestPki } = require('./lib/tls');
const { addAuthRoutes } = require('./routes/auth');
const { addBundleFileRoutes } = require('./routes/bundle_files');
const { addScenarioRoutes } = require('./routes/scenarios');
const { makeManifestRoutes, demoFiles } = require('./routes/manifest');
const { addFileRoutes } = require('./routes/files');
const { demoCatalog, DEMO_USERS } = require('./lib/demo_catalog');
const { loadDemoKey } = require('./lib/demo_key');

function parseArgs(argv) {
  const options = { stateDir: null, httpPort: 0, httpsPort: 0, lifetime: 0, demoKey: null, managerInstaller: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [name, value] = [argv[i], argv[i + 1]];
    if (name === '--state-dir') options.stateDir = value;
    else if (name === '--http-port') options.httpPort = Number(value);
    else if (name === '--https-port') options.httpsPort = Number(value);
    else if (name === '--lifetime') options.lifetime = Number(value);
    else if (name === '--demo') options.demoKey = value;
    else if (name === '--manager-installer') options.managerInstaller = value;
    else throw new Error(`unknown option ${name}`);
  }
  if (!options.stateDir) throw new Error('--state-dir is required');
  if (options.managerInstaller && !options.demoKey) throw new Error('--manager-installer needs --demo');
  return options;
}

function demoSite(options) {
  const key = loadDemoKey(path.resolve(options.demoKey));
  const managerInstaller = options.managerInstaller ? fs.readFileSync(options.managerInstaller) : undefined;
  return { key, catalog: demoCatalog({ managerInstaller }) };
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', (err) => {
      if (err.code !== 'EADDRINUSE') return reject(err);
      const taken = new Error(`port ${port} on 127.0.0.1 is in use by another program`);
      taken.plain = true; // said in one line, without the stack
      reject(taken);
    });
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const stateDir = path.resolve(options.stateDir);
  const pki = makeTestPki(path.join(stateDir, 'pki'));

  const demo = options.demoKey ? demoSite(options) : null;
  const router = new Router();
  if (!demo) addScenarioRoutes(router);
  const manifest = makeManifestRoutes({ signingKey: demo?.key.privateKey, testersOnlyPrereleases: !!demo });
  manifest.addRoutes(router, { scenarios: !demo });
  addAuthRoutes(router);
  addFileRoutes(router, demo ? () => demo.catalog.files : demoFiles);
  // Archives the existing-installation tests upload: test mode only.
  if (!demo) addBundleFileRoutes(router);
  // The demo keeps its issued tokens beside its signing key, in the demo folder.
  const state = demo
    ? createState(
        { users: DEMO_USERS, releases: demo.catalog.releases },
        { tokenFile: path.join(path.dirname(path.resolve(options.demoKey)), 'demo-tokens.json') },
      )
    : createState();
  const handler = router.handler(state);

  const plain = http.createServer(handler);
  const secure = https.createServer({ key: pki.key, cert: pki.cert }, handler);
  const ports = { http: await listen(plain, options.httpPort), https: await listen(secure, options.httpsPort) };

  const info = { pid: process.pid, ...ports, ca_pem: pki.ca, other_ca_pem: pki.otherCa, manifest_key_pem: manifest.keyPem };
  if (demo) info.demo = { manifest_key_base64: demo.key.keyBase64, accounts: DEMO_USERS };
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
  process.stderr.write(`devsite: ${err.plain ? err.message : err.stack || err}\n`);
  process.exit(1);
});

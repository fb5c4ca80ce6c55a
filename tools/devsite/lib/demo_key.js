'use strict';
// The demo's manifest signing key: an Ed25519 key of the devsite's own, made
// once into a file outside the checkout and reused, so that a program built
// with its public half keeps verifying the demo manifests on later runs.
//
//   node lib/demo_key.js FILE    makes FILE when missing, prints the public
//                                half as the build takes it (base64 of the
//                                DER SubjectPublicKeyInfo)

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

function createKeyFile(file) {
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  const { privateKey } = crypto.generateKeyPairSync('ed25519');
  const pem = privateKey.export({ type: 'pkcs8', format: 'pem' });
  // Written whole under another name and linked into place: a second run
  // starting at the same moment either finds the whole key or makes it.
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, pem, { mode: 0o600 });
  try {
    fs.linkSync(temporary, file);
  } catch (err) {
    if (err.code !== 'EEXIST') throw err;
  } finally {
    fs.rmSync(temporary, { force: true });
  }
}

function loadDemoKey(file) {
  if (!fs.existsSync(file)) createKeyFile(file);
  const privateKey = crypto.createPrivateKey(fs.readFileSync(file));
  if (privateKey.asymmetricKeyType !== 'ed25519') throw new Error(`${file} holds no Ed25519 key`);
  const publicKey = crypto.createPublicKey(privateKey);
  return {
    privateKey,
    keyPem: publicKey.export({ type: 'spki', format: 'pem' }),
    keyBase64: publicKey.export({ type: 'spki', format: 'der' }).toString('base64'),
  };
}

module.exports = { loadDemoKey };

if (require.main === module) {
  const file = process.argv[2];
  if (!file) {
    process.stderr.write('usage: node demo_key.js FILE\n');
    process.exit(2);
  }
  process.stdout.write(`${loadDemoKey(path.resolve(file)).keyBase64}\n`);
}

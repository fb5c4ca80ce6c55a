'use strict';
// The test PKI, made with the openssl CLI: a CA, a server certificate it
// signs for DNS:localhost and IP:127.0.0.1, and a second CA that signs nothing
// (the "wrong CA" of the tests).

const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function makeCa(dir, name, subject) {
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-days', '30',
    '-keyout', `${name}.key`, '-out', `${name}.pem`, '-subj', subject,
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir);
}

function makeTestPki(dir) {
  fs.mkdirSync(dir, { recursive: true });
  makeCa(dir, 'ca', '/CN=Halvex devsite test CA');
  makeCa(dir, 'other-ca', '/CN=Halvex devsite unrelated CA');
  openssl(['req', '-newkey', 'rsa:2048', '-nodes', '-sha256', '-keyout', 'server.key', '-out', 'server.csr',
    '-subj', '/CN=localhost'], dir);
  fs.writeFileSync(path.join(dir, 'server.ext'),
    'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' +
    'keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n');
  openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-sha256', '-days', '30', '-out', 'server.pem', '-extfile', 'server.ext'], dir);
  const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
  return { ca: read('ca.pem'), otherCa: read('other-ca.pem'), cert: read('server.pem'), key: read('server.key') };
}

module.exports = { makeTestPki };

'use strict';
// The products of the demo site: small bundles of our own placeholder files
// (not loadable plug-ins) in zip and tar.gz releases over several versions
// and channels, one product with VST3 only, and the Manager's own installer.
// Everything is made at start-up and comes out the same on every run.

const { storedZip, sha256Hex } = require('./release_files');
const { tarGz } = require('./tar_gz');

const MANAGER_INSTALLER = 'halvex-manager-1.0.6-setup.exe';

// On Linux the Manager starts its installer as a program: a shell script
// that changes nothing stands in for it.
const SCRIPT_INSTALLER = Buffer.from(
  '#!/bin/sh\n# Stand-in for the Manager installer of the demo site: changes nothing.\nexit 0\n',
  'utf8',
);

// [version, build, channel, archive format]
const PRODUCTS = [
  {
    key: 'bloom', name: 'Halvex Bloom', category: 'Fx|Reverb', formats: ['clap', 'vst3'],
    versions: [
      ['2.0.0', '200', 'stable', 'zip'],
      ['2.1.0', '214', 'stable', 'tar.gz'],
      ['2.2.0-beta.1', '230', 'beta', 'zip'],
      ['2.3.0-alpha.2', '241', 'alpha', 'tar.gz'],
    ],
  },
  {
    key: 'drift', name: 'Halvex Drift', category: 'Fx|Delay', formats: ['clap', 'vst3'],
    versions: [
      ['1.4.2', '142', 'stable', 'tar.gz'],
      ['1.5.0', '150', 'stable', 'zip'],
      ['1.6.0-beta.3', '163', 'beta', 'tar.gz'],
    ],
  },
  {
    key: 'grain', name: 'Halvex Grain', category: 'Instrument|Synth', formats: ['vst3'],
    versions: [
      ['0.9.1', '91', 'stable', 'zip'],
      ['1.0.0-alpha.4', '97', 'alpha', 'zip'],
      ['1.0.0-beta.1', '99', 'beta', 'tar.gz'],
    ],
  },
  {
    key: 'tape', name: 'Halvex Tape', category: 'Fx|Distortion', formats: ['clap', 'vst3'],
    versions: [
      ['3.0.0', '300', 'stable', 'zip'],
      ['3.0.1', '301', 'stable', 'tar.gz'],
      ['3.1.0-alpha.1', '310', 'alpha', 'zip'],
    ],
  },
];

function placeholder(product, version, build, what) {
  return Buffer.from(
    `${product.name} ${version} (build ${build}), ${what}.\n` +
      'A placeholder of the Halvex demo site: not a loadable plug-in.\n',
    'utf8',
  );
}

function moduleInfo(product, version) {
  const info = {
    Name: product.name,
    Version: version,
    'Factory Info': { Vendor: 'Halvex', URL: 'https://www.halvex.example', 'E-Mail': '' },
    Classes: [
      {
        Name: product.name,
        Category: 'Audio Module Class',
        'Sub Categories': product.category.split('|'),
        Vendor: 'Halvex',
        Version: version,
      },
    ],
  };
  return Buffer.from(JSON.stringify(info, null, 2) + '\n', 'utf8');
}

// The bundles of one release: "Name.clap" (one file) and the folder
// "Name.vst3" with its Windows binary and its module description.
function bundleMembers(product, version, build) {
  const members = [];
  const n = product.name;
  if (product.formats.includes('clap'))
    members.push({ name: `${n}.clap`, data: placeholder(product, version, build, 'CLAP') });
  if (product.formats.includes('vst3')) {
    members.push({ name: `${n}.vst3/Contents/x86_64-win/${n}.vst3`, data: placeholder(product, version, build, 'VST3') });
    members.push({ name: `${n}.vst3/Contents/Resources/moduleinfo.json`, data: moduleInfo(product, version) });
  }
  return members;
}

// `managerInstaller`: the bytes of the Manager's installer (the shell script
// when none is given).
function demoCatalog({ managerInstaller } = {}) {
  const releases = [];
  const files = new Map();
  const add = (fields, file) => {
    const id = `de300000-0000-4000-8000-${String(releases.length + 1).padStart(12, '0')}`;
    releases.push({ id, ...fields, sha256: sha256Hex(file), size: file.length, platform: 'windows', arch: 'x86_64' });
    files.set(fields.path, file);
  };
  for (const product of PRODUCTS) {
    for (const [version, build, channel, format] of product.versions) {
      const members = bundleMembers(product, version, build);
      const file = format === 'zip' ? storedZip(members) : tarGz(members);
      add({
        name: `${product.name.replace(/ /g, '-')}-${version}.${format}`,
        path: `/files/${product.key}-${version}.${format}`,
        version, build, channel, cardId: product.key, cardName: product.name,
      }, file);
    }
  }
  add({
    name: MANAGER_INSTALLER,
    path: `/files/${MANAGER_INSTALLER}`,
    version: '1.0.6', build: '106', channel: 'stable', cardId: 'manager', cardName: 'Halvex Manager',
  }, managerInstaller ?? SCRIPT_INSTALLER);
  return { releases, files };
}

// Who may sign in to the demo site: the accounts of the test site, of which
// only "demo" may see beta and alpha releases.
const DEMO_USERS = {
  demo: { password: 'demo-password', tester: true },
  'demo-mfa': { password: 'demo-password', otp: '123456' },
  // A password beyond the Basic Multilingual Plane.
  'demo-emoji': { password: 'p\u{1F39B}ss-word' },
};

module.exports = { demoCatalog, DEMO_USERS, MANAGER_INSTALLER };

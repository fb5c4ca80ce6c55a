'use strict';
// A gzip-compressed ustar archive, byte for byte the same on every run: fixed
// times, owners and modes, folders listed before their contents.

const zlib = require('zlib');

const BLOCK = 512;
// 2024-01-01T00:00:00Z: a fixed time, so the archive's digest never changes.
const MTIME = 1704067200;

function writeText(header, text, offset, length) {
  const bytes = Buffer.from(text, 'utf8');
  if (bytes.length > length) throw new Error(`tar field too long: ${text}`);
  bytes.copy(header, offset);
}

// Octal digits filling all but the last byte of the field, then NUL.
function writeOctal(header, value, offset, length) {
  writeText(header, value.toString(8).padStart(length - 1, '0'), offset, length - 1);
}

// Names above 100 bytes go into "prefix" (up to 155 bytes) at a "/".
function splitName(name) {
  const bytes = Buffer.byteLength(name, 'utf8');
  if (bytes <= 100) return ['', name];
  for (let cut = name.lastIndexOf('/'); cut > 0; cut = name.lastIndexOf('/', cut - 1)) {
    const [prefix, rest] = [name.slice(0, cut), name.slice(cut + 1)];
    if (Buffer.byteLength(prefix, 'utf8') <= 155 && Buffer.byteLength(rest, 'utf8') <= 100) return [prefix, rest];
  }
  throw new Error(`tar name too long: ${name}`);
}

function header(name, size, folder) {
  const h = Buffer.alloc(BLOCK);
  const [prefix, rest] = splitName(name);
  writeText(h, rest, 0, 100);
  writeOctal(h, folder ? 0o755 : 0o644, 100, 8);
  writeOctal(h, 0, 108, 8); // uid
  writeOctal(h, 0, 116, 8); // gid
  writeOctal(h, size, 124, 12);
  writeOctal(h, MTIME, 136, 12);
  h.fill(' ', 148, 156); // the checksum counts its own field as spaces
  h[156] = folder ? 0x35 : 0x30; // '5' folder, '0' file
  writeText(h, 'ustar\0', 257, 6);
  writeText(h, '00', 263, 2);
  writeText(h, 'halvex', 265, 32);
  writeText(h, 'halvex', 297, 32);
  writeText(h, prefix, 345, 155);
  let sum = 0;
  for (const b of h) sum += b;
  writeText(h, `${sum.toString(8).padStart(6, '0')}\0 `, 148, 8);
  return h;
}

// Every folder above the members' paths, each once, parents first.
function foldersOf(members) {
  const folders = new Set();
  for (const { name } of members) {
    const parts = name.split('/');
    for (let i = 1; i < parts.length; i++) folders.add(parts.slice(0, i).join('/') + '/');
  }
  return [...folders].sort();
}

function tarGz(members) {
  const blocks = [];
  for (const folder of foldersOf(members)) blocks.push(header(folder, 0, true));
  for (const { name, data } of members) {
    blocks.push(header(name, data.length, false), data);
    const pad = (BLOCK - (data.length % BLOCK)) % BLOCK;
    if (pad) blocks.push(Buffer.alloc(pad));
  }
  blocks.push(Buffer.alloc(2 * BLOCK)); // end of archive
  return zlib.gzipSync(Buffer.concat(blocks), { level: 9 });
}

module.exports = { tarGz };

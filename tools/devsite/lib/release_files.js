'use strict';
// The bytes of release files: the demo releases as small real zip archives
// (each holding a CLAP file and a VST3 folder for its product), and the
// generated pattern of the download scenarios, which any test can compute:
// byte i is PATTERN_BLOCK[i % PATTERN_PERIOD] with block[j] = (31 j + (j >> 8)) & 0xff.

const crypto = require('crypto');

const PATTERN_PERIOD = 65521;
// Many periods in one buffer, so a stream sends slices of it without copying.
const PATTERN_REPEATS = 16;
const patternBuffer = (() => {
  const b = Buffer.alloc(PATTERN_PERIOD * PATTERN_REPEATS);
  for (let j = 0; j < PATTERN_PERIOD; j++) b[j] = (j * 31 + (j >> 8)) & 0xff;
  for (let r = 1; r < PATTERN_REPEATS; r++) b.copy(b, r * PATTERN_PERIOD, 0, PATTERN_PERIOD);
  return b;
})();

// Up to `max` bytes of the pattern starting at stream position `pos`.
function patternSlice(pos, max) {
  const start = pos % PATTERN_PERIOD;
  return patternBuffer.subarray(start, start + Math.min(max, patternBuffer.length - start));
}

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A zip of stored members, padded to exactly `size` bytes with the archive
// comment, so that a manifest can announce a chosen size (no padding without).
function storedZip(members, size) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, data } of members) {
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(10, 4); // version needed
    local.writeUInt16LE(0, 6); // flags
    local.writeUInt16LE(0, 8); // stored
    local.writeUInt16LE(0, 10); // time
    local.writeUInt16LE(0x21, 12); // date: 1980-01-01
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(0, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(10, 4); // made by MS-DOS
    central.writeUInt16LE(10, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const withoutComment = offset + directory.length + 22;
  size ??= withoutComment;
  if (size < withoutComment || size - withoutComment > 0xffff) throw new Error(`zip cannot be ${size} bytes`);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  end.writeUInt16LE(size - withoutComment, 20);
  return Buffer.concat([...locals, directory, end, Buffer.alloc(size - withoutComment, ' ')]);
}

// The release archive of a demo product: "<Card Name>.clap" and
// "<Card Name>.vst3/Contents/x86_64-win/<Card Name>.vst3".
function demoReleaseZip(cardName, version, build, size) {
  const text = (format) => Buffer.from(`${cardName} ${version} (${build}) ${format}\n`, 'utf8');
  return storedZip(
    [
      { name: `${cardName}.clap`, data: text('CLAP') },
      { name: `${cardName}.vst3/Contents/x86_64-win/${cardName}.vst3`, data: text('VST3') },
    ],
    size,
  );
}

function sha256Hex(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

module.exports = { patternSlice, storedZip, demoReleaseZip, sha256Hex };

'use strict';
// The website's in-memory state for one run: accounts, issued tokens and
// releases (empty until the endpoints that use them are added, seeded by
// whoever starts the server), and the requests the echo scenario kept.
//
// With a token file (the demo site), the issued tokens outlive the process,
// as the real website's do: a sign-in the program saved still works after
// the demo site restarts.

const fs = require('fs');

class SavedTokens extends Map {
  constructor(file) {
    super();
    this.file = file;
    let saved = {};
    try {
      saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (err) {
      if (err.code !== 'ENOENT') process.stderr.write(`devsite: ${file} unreadable, starting with no tokens\n`);
    }
    for (const [token, info] of Object.entries(saved)) super.set(token, info);
  }

  set(token, info) {
    super.set(token, info);
    this.save();
    return this;
  }

  delete(token) {
    const had = super.delete(token);
    if (had) this.save();
    return had;
  }

  // Written whole and renamed into place, readable by the owner only: the
  // file holds bearer tokens.
  save() {
    const tmp = `${this.file}.tmp`;
    fs.writeFileSync(tmp, JSON.stringify(Object.fromEntries(this), null, 1), { mode: 0o600 });
    fs.renameSync(tmp, this.file);
  }
}

function createState(seed = {}, { tokenFile } = {}) {
  return {
    users: new Map(Object.entries(seed.users ?? {})),
    tokens: tokenFile ? new SavedTokens(tokenFile) : new Map(),
    releases: [...(seed.releases ?? [])],
    seen: new Map(),
  };
}

module.exports = { createState };

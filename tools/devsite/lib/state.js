'use strict';
// The website's in-memory state for one run: accounts, issued tokens and
// releases (empty until the endpoints that use them are added, seeded by
// whoever starts the server), and the requests the echo scenario kept.

function createState(seed = {}) {
  return {
    users: new Map(Object.entries(seed.users ?? {})),
    tokens: new Map(),
    releases: [...(seed.releases ?? [])],
    seen: new Map(),
  };
}

module.exports = { createState };

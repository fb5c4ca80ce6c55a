'use strict';
// Starts the devsite in the background for a test run, or stops it (the
// setup and cleanup of the ctest fixture "devsite").
//
//   node launch.js start DIR [SERVER OPTIONS...]   waits until DIR/devsite.json
//                                                  is written; the options go
//                                                  to server.js
//   node launch.js stop DIR

const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [command, dirArg, ...serverOptions] = process.argv.slice(2);
if (!['start', 'stop'].includes(command) || !dirArg) {
  process.stderr.write('usage: node launch.js start|stop DIR\n');
  process.exit(2);
}
const dir = path.resolve(dirArg);
const infoPath = path.join(dir, 'devsite.json');

function stopRunning() {
  let info;
  try {
    info = JSON.parse(fs.readFileSync(infoPath, 'utf8'));
  } catch {
    return;
  }
  try {
    process.kill(info.pid, 'SIGTERM');
  } catch {
    // already gone
  }
  fs.rmSync(infoPath, { force: true });
}

if (command === 'stop') {
  stopRunning();
  process.exit(0);
}

stopRunning(); // a server left over from an interrupted run
fs.mkdirSync(dir, { recursive: true });
const log = fs.openSync(path.join(dir, 'devsite.log'), 'w');
// Detached, with no handle on our output: ctest waits for whoever holds it.
const serverArgs = [path.join(__dirname, 'server.js'), '--state-dir', dir, '--lifetime', '7200', ...serverOptions];
const child = spawn(process.execPath, serverArgs, {
  detached: true,
  stdio: ['ignore', log, log],
});
child.unref();
let exited = false;
child.on('exit', () => (exited = true));

const deadline = Date.now() + 20000;
const timer = setInterval(() => {
  if (fs.existsSync(infoPath)) {
    clearInterval(timer);
    const info = JSON.parse(fs.readFileSync(infoPath, 'utf8'));
    process.stdout.write(`devsite pid ${info.pid}: http ${info.http}, https ${info.https}\n`);
    process.exit(0);
  }
  if (exited || Date.now() > deadline) {
    clearInterval(timer);
    process.stderr.write(`devsite did not start:\n${fs.readFileSync(path.join(dir, 'devsite.log'), 'utf8')}\n`);
    process.exit(1);
  }
}, 50);

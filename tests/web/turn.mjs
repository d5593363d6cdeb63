// A TURN server of a test's own: Debian's coturn on loopback, with one
// user, relaying to loopback peers only, stopped with the test and its
// folder removed.
import { spawn } from 'node:child_process';
import { accessSync, constants, rmSync, writeFileSync } from 'node:fs';
import { createSocket } from 'node:dgram';
import { join } from 'node:path';

import { freePort } from './broker.mjs';
import { tempDir } from './common.mjs';

export const TURNSERVER = process.env.OMBRIX_TURNSERVER || '/usr/bin/turnserver';

export function haveTurn() {
  try {
    accessSync(TURNSERVER, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// A STUN binding request; coturn answers it once it listens.
function answers(port) {
  return new Promise((resolve) => {
    const s = createSocket('udp4');
    const req = Buffer.alloc(20);
    req.writeUInt16BE(0x0001, 0);
    req.writeUInt32BE(0x2112a442, 4);
    for (let i = 8; i < 20; ++i) req[i] = i;
    const t = setTimeout(() => { s.close(); resolve(false); }, 200);
    s.on('message', () => { clearTimeout(t); s.close(); resolve(true); });
    s.on('error', () => { clearTimeout(t); s.close(); resolve(false); });
    s.send(req, port, '127.0.0.1');
  });
}

// { port, turn: 'USER:PASS@127.0.0.1:PORT', stop() }
export async function startTurn() {
  const dir = tempDir();
  const port = await freePort();
  const relayLow = 40000 + Math.floor(Math.random() * 20000);
  writeFileSync(join(dir, 't.conf'), [
    `listening-ip=127.0.0.1`, `relay-ip=127.0.0.1`, `listening-port=${port}`,
    `min-port=${relayLow}`, `max-port=${relayLow + 200}`, 'fingerprint', 'lt-cred-mech',
    'user=ombrix:test-only', 'realm=ombrix.test', 'no-tls', 'no-dtls', 'no-cli',
    'no-tcp-relay', 'allow-loopback-peers', `pidfile=${join(dir, 'pid')}`,
    `log-file=${join(dir, 'log')}`, `userdb=${join(dir, 'db')}`, '',
  ].join('\n'));
  const child = spawn(TURNSERVER, ['-c', join(dir, 't.conf')], { stdio: 'ignore' });
  let gone = false;
  child.on('exit', () => { gone = true; });
  const end = Date.now() + 5000;
  while (!gone && Date.now() < end && !(await answers(port)))
    await new Promise((r) => setTimeout(r, 50));
  const stop = async () => {
    if (!gone) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dir, { recursive: true, force: true });
  };
  if (gone || !(await answers(port))) {
    await stop();
    throw new Error('turnserver did not start');
  }
  return { port, turn: `ombrix:test-only@127.0.0.1:${port}`, stop };
}

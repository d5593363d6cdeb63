// A broker of a test's own: Debian's mosquitto on loopback with a plain MQTT
// listener (the desktop's) and a websockets one (the page's), both on free
// ports, waited for until they accept, stopped with the test and its folder
// removed.
import { spawn } from 'node:child_process';
import { accessSync, constants, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { join } from 'node:path';

import { tempDir } from './common.mjs';

export const MOSQUITTO = process.env.OMBRIX_MOSQUITTO || '/usr/sbin/mosquitto';

export function haveBroker() {
  try {
    accessSync(MOSQUITTO, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const c = connect(port, '127.0.0.1');
    c.on('connect', () => { c.destroy(); resolve(true); });
    c.on('error', () => resolve(false));
  });
}

// { tcp, ws, url, stop() }: url is the page's ws:// address.
export async function startBroker() {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const dir = tempDir();
    const tcp = await freePort(), ws = await freePort();
    writeFileSync(join(dir, 'm.conf'),
      `listener ${tcp} 127.0.0.1\nlistener ${ws} 127.0.0.1\nprotocol websockets\n` +
      'allow_anonymous true\npersistence false\n');
    const child = spawn(MOSQUITTO, ['-c', join(dir, 'm.conf')], { stdio: 'ignore' });
    let gone = false;
    child.on('exit', () => { gone = true; });
    const end = Date.now() + 5000;
    while (!gone && Date.now() < end && !((await accepts(tcp)) && (await accepts(ws))))
      await new Promise((r) => setTimeout(r, 20));
    const stop = async () => {
      if (!gone) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    };
    if (!gone && (await accepts(ws))) return { tcp, ws, url: `ws://127.0.0.1:${ws}`, stop };
    await stop();  // a port was taken meanwhile: once more
  }
  throw new Error('mosquitto did not start');
}

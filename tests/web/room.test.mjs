// The page's room against the desktop's: a headless desktop host keeps its
// offer in a room on a broker of the test's own; the page's room code under
// node opens it (sealed by the desktop's code) and says hello (sealed by the
// page's), which the desktop answers. Forged messages are dropped on both.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { haveBroker, startBroker } from './broker.mjs';
import { NATIVE, tempDir } from './common.mjs';

const require = createRequire(import.meta.url);
const room = require('../../web/room.js');
const mqtt = require('../../web/node_modules/mqtt');

const CODE = 'KQ7-3XW-9PA';
const NORMAL = 'KQ73XW9PA';

// Resolves with the next message the room takes, or fails after `ms`.
function next(box, ms) {
  return new Promise((resolve, reject) => {
    if (box.got.length) return resolve(box.got.shift());
    const t = setTimeout(() => reject(new Error('no message in time')), ms);
    box.wake = () => { clearTimeout(t); box.wake = null; resolve(box.got.shift()); };
  });
}
function inbox() {
  const box = { got: [], wake: null };
  box.take = (m) => { box.got.push(m); if (box.wake) box.wake(); };
  return box;
}

test('the sealing: what one side seals opens only with the same code, unchanged', async () => {
  await room.ready();
  const keys = room.derive(NORMAL);
  assert.match(keys.topic, /^ombrix\/1\/[0-9a-f]{32}$/);
  const m = { kind: room.HELLO, from: 0x0123456789abcdefn, nonce: new Uint8Array(16).fill(7),
    about: new Uint8Array(16).fill(9), text: 'role=join\nrtc=1\n' };
  const wire = room.seal(keys, m, 5);
  const back = room.open(keys, wire);
  assert.equal(back.text, m.text);
  assert.equal(back.from, m.from);
  assert.equal(back.counter, 5n);
  assert.deepEqual([...back.about], [...m.about]);
  assert.equal(room.open(room.derive('OTHER'), wire), null, 'another code');
  for (const at of [0, 5, 30, wire.length - 1]) {
    const changed = wire.slice();
    changed[at] ^= 1;
    assert.equal(room.open(keys, changed), null, `byte ${at} changed`);
  }
  assert.equal(room.seal(keys, { ...m, text: 'x'.repeat(room.PAYLOAD_MAX + 1) }, 6), null);
  assert.equal(room.normalCode(' kq7-3xw 9pa'), NORMAL);
  assert.equal(room.normalCode('--'), null);
  assert.match(room.newCode(), /^[2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}-[2-9A-HJKMNP-Z]{3}$/);
});

test('a desktop host and the page meet in one room', { timeout: 60000 }, async (t) => {
  if (!haveBroker()) return t.skip('mosquitto is not installed (apt-get install mosquitto)');
  await room.ready();
  const broker = await startBroker();
  const dir = tempDir();
  const host = spawn(NATIVE, ['--frames', '1800', '--no-limit', '--host', '0', '--code', CODE,
    '--broker', `127.0.0.1:${broker.tcp}`], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  host.stderr.on('data', (d) => { err += d; });
  const hostGone = new Promise((r) => host.on('exit', r));
  let joiner = null;
  try {
    // Junk and a message under another code go first: the desktop drops
    // them and still answers the real hello.
    const junk = mqtt.connect(broker.url);
    await new Promise((r) => junk.on('connect', r));
    const keys = room.derive(NORMAL);
    const other = room.seal(room.derive('OTHER'), { kind: room.HELLO, from: 1n,
      nonce: new Uint8Array(16), about: new Uint8Array(16), text: 'role=join' }, 1);
    junk.publish(keys.topic, Buffer.from('not a sealed message at all, and long enough to try'));
    junk.publish(keys.topic, Buffer.from(other));

    const box = inbox();
    joiner = new room.Room(broker.url, NORMAL, false, box.take);
    assert.ok(await joiner.ready(10000), 'the page reached the broker');
    const offer = await next(box, 20000);  // the desktop's kept offer: opened here
    assert.equal(offer.kind, room.OFFER);
    assert.match(offer.text, /^port=\d+\n/);
    assert.ok(joiner.hello('role=join'));
    const reply = await next(box, 10000);  // the desktop opened the page's hello
    assert.equal(reply.kind, room.REPLY);
    assert.equal(reply.text, 'ok');
    assert.deepEqual([...reply.about], [...joiner.nonce]);
    junk.end(true);
  } finally {
    if (joiner) joiner.close();
    host.kill('SIGTERM');
    await hostGone;
    await broker.stop();
  }
  assert.match(err, /online: room KQ7-3XW-9PA/);
});

test('a description in parts: cut to fit a room message, joined in any order', () => {
  const online = require('../../web/online.js').OmbrixOnline;
  const sdp = 'v=0\r\n' + 'a=candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host\r\n'.repeat(40);
  const list = online.parts({ rtc: 'sdp', type: 'offer' }, sdp);
  assert.equal(list.length, Math.ceil(sdp.length / 900));
  for (const t of list) assert.ok(Buffer.byteLength(t) <= room.PAYLOAD_MAX, 'fits a message');
  const store = {};
  const got = list.reverse().map((t) => online.gather(store, online.parse(t)));
  assert.deepEqual(got.slice(0, -1), got.slice(0, -1).map(() => null), 'not whole before the last');
  assert.equal(got[got.length - 1], sdp);
  assert.deepEqual(store, {}, 'nothing kept once joined');
  assert.equal(online.parts({ rtc: 'sdp' }, 'x'.repeat(900 * 8 + 1)), null, 'past 8 parts');
  for (const part of ['0/1', '2/1', '1/9', 'x']) {
    const m = online.parse(online.compose({ rtc: 'sdp', type: 'offer', part }, 'body'));
    assert.equal(online.gather({}, m), null, `part=${part}`);
  }
  // A body keeps its own lines, "key=value" ones included.
  const m = online.parse(online.compose({ rtc: 'cand', mid: '0' }, 'a=b\n.\nc'));
  assert.deepEqual([m.head, m.body], [{ rtc: 'cand', mid: '0' }, 'a=b\n.\nc']);
});

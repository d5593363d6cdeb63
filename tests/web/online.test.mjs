// Two pages play online through a broker of the test's own: one hosts, the
// other opens the host's link and joins after its start screen's tap, and a
// third watches by the watch link. Both players print the same confirmed
// debug lines, end at the same step with nothing parted and record the same
// session; a hidden tab loses the connection and gets it back. The same
// through a TURN relay only. A wrong code says so; forged messages in the
// room are dropped while the session goes on.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';

import { freePort, haveBroker, startBroker } from './broker.mjs';
import { haveTurn, startTurn } from './turn.mjs';

const require = createRequire(import.meta.url);
const mqtt = require('../../web/node_modules/mqtt');

// Two pages of one browser on loopback: host candidates with their real
// addresses (no mDNS names), put on 127.0.0.1 by the page's test hook, so
// that nothing depends on the machine's other interfaces.
process.env.OMBRIX_CHROMIUM_ARGS = [process.env.OMBRIX_CHROMIUM_ARGS || '',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--force-webrtc-ip-handling-policy=default_public_interface_only'].join(' ');
const web = await import('./browser.mjs');
const { openPage, startBrowser, stopBrowser } = web;
const puppeteer = (await import('puppeteer-core')).default;

// A browser shows one tab at a time and gives a hidden one no animation
// frames, so the other side plays in a browser of its own.
let second = null, third = null;
async function openElsewhere(url, prepare, where = second) {
  const page = await where.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(prepare);
  page.log = [];
  page.errors = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(url);
  return page;
}

const loopback = () => {
  window.ombrixCandidate = (line) =>
    line.replace(/^(candidate:\S+ \d+ udp \d+ )(\S+)( \d+ typ host)/i, '$1127.0.0.1$3');
};

let broker = null;
before(async () => {
  if (!haveBroker()) return;
  broker = await startBroker();
  await startBrowser();
  const launch = () => puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      ...process.env.OMBRIX_CHROMIUM_ARGS.split(' ').filter(Boolean)],
  });
  second = await launch();
  third = await launch();
});
after(async () => {
  if (second) await second.close();
  if (third) await third.close();
  await stopBrowser();
  if (broker) await broker.stop();
});

const skip = (t) => {
  if (broker) return false;
  t.skip('mosquitto is not installed (apt-get install mosquitto)');
  return true;
};
const debugLines = (page) => page.log.filter((l) => /^\[f\d{5}\] /.test(l));
const netText = (page) => page.evaluate(() => document.getElementById('net').textContent);

// The host opens a room; its link, opened in the other browser, joins at
// the tap. Resolves once both sessions run, with the pages and how long
// that took from the host's click.
async function meet(extra = '') {
  const servers = `broker=${encodeURIComponent(broker.url)}${extra}`;
  const host = await openPage(`?game=drop&players=2&seed=4242&debug=20&${servers}`,
    { start: false, prepare: loopback });
  await host.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  const opened = Date.now();
  await host.click('#host');
  await host.waitForFunction(() => /room [2-9A-Z-]{11}/.test(
    document.getElementById('net').textContent), { timeout: 20000 });
  const code = (await netText(host)).match(/room ([2-9A-Z-]{11})/)[1];
  // The host's own address is the link: its servers and the room.
  const link = await host.evaluate(() => location.href);
  assert.equal(link, `${web.base}/index.html?${servers}#join=${code}`);
  const joiner = await openElsewhere(link.replace('?', '?debug=20&'), loopback);
  await joiner.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  await joiner.click('#play');
  const both = [host, joiner];
  try {
    await Promise.all(both.map((p) => p.waitForFunction(() => window.Module &&
      Module.onlineState && Module.onlineState.state === 'running', { timeout: 30000 })));
  } catch (e) {
    for (const p of both) {
      console.log(p.log.join('\n'), p.errors, await p.evaluate(() => JSON.stringify({
        status: document.getElementById('status').textContent,
        net: document.getElementById('net').textContent,
        state: window.Module && Module.onlineState,
        peers: window.Module && Module.rtc && Module.rtc.peers.map((x) => x && [x.pc.connectionState,
          x.pc.iceConnectionState, x.inputs.readyState, x.control.readyState, x.remoteSet, x.sent]),
        inbox: window.Module && Module.rtc && [Module.rtc.count, Module.rtc.dropped],
        room: window.Module && Module.netRoom && Module.netRoom.stats })));
    }
    throw e;
  }
  return { host, joiner, both, code, link, ms: Date.now() - opened };
}

// The host quits: both play on to the step they agree on and end, with the
// same confirmed lines, nothing parted, and the same recording.
async function endTogether(host, joiner) {
  const both = [host, joiner];
  // What each side sent on the wire a second, headers included, over the
  // last two seconds of play.
  const wire = async (p) => p.evaluate(() => Module.rtc.peers[0].wire);
  const w0 = await Promise.all(both.map(wire));
  await new Promise((r) => setTimeout(r, 2100));
  const w1 = await Promise.all(both.map(wire));
  both.forEach((p, i) => {
    if (!w0[i] || !w1[i] || w1[i].at <= w0[i].at) return;
    const bytes = w1[i].bytes - w0[i].bytes + 28 * (w1[i].packets - w0[i].packets);
    const s = (w1[i].at - w0[i].at) / 1000;
    console.log(`# ${i ? 'joiner' : 'host'} sent ${Math.round(bytes / s)} B/s on the wire in ` +
      `${Math.round((w1[i].packets - w0[i].packets) / s)} packets/s`);
  });
  await host.keyboard.press('Escape');
  await Promise.all(both.map((p) => p.waitForFunction(() => !window.Module, { timeout: 30000 })));
  const [hl, jl] = both.map(debugLines);
  assert.ok(hl.length >= 5, `the host printed ${hl.length} debug lines`);
  assert.deepEqual(jl, hl, 'the same confirmed lines on both');
  for (const p of both) {
    const end = p.log.find((l) => /online: steps=/.test(l));
    assert.ok(end, 'a summary line');
    assert.match(end, /parted=0/);
    assert.deepEqual(p.errors, []);
    console.log(`# ${end}`);
  }
  const [hr, jr] = await Promise.all(both.map((p) => p.evaluate(() =>
    new TextDecoder().decode(lastRecording))));
  assert.match(hr, /^online host$/m);
  assert.equal(jr, hr.replace(/^online host$/m, 'online join'), 'the same recording');
  await host.close();
  await joiner.close();
  return hr;
}

test('two pages meet by a link and play to the same end, a third watches', { timeout: 120000 }, async (t) => {
  if (skip(t)) return;
  const { host, joiner, link, ms } = await meet();
  console.log(`# from the host's click to a shared session: ${ms} ms`);

  // A spectator by the watch link, in a browser of its own.
  const watcher = await openElsewhere(link.replace('?', '?debug=20&').replace('#join=', '#watch='),
    loopback, third);
  await watcher.waitForFunction(() => /watch room/.test(document.getElementById('play').textContent),
    { timeout: 60000 });
  await watcher.click('#play');
  await watcher.waitForFunction(() => window.Module && Module.onlineState &&
    Module.onlineState.state === 'running', { timeout: 30000 });

  // Forged messages on the room's topic: junk and a message of another room.
  const topic = await host.evaluate(() => Module.netRoom.keys.topic);
  const forger = mqtt.connect(broker.url);
  await new Promise((r) => forger.on('connect', r));
  forger.publish(topic, Buffer.from('a forged message that opens with no key at all, long'));
  forger.publish(topic, Buffer.alloc(200, 1));

  // Both play: the joiner moves and turns, the host drops.
  for (let i = 0; i < 6; ++i) {
    await joiner.keyboard.down('ArrowLeft');
    await host.keyboard.down('ArrowDown');
    await new Promise((r) => setTimeout(r, 150));
    await joiner.keyboard.up('ArrowLeft');
    await host.keyboard.up('ArrowDown');
    await joiner.keyboard.press('KeyX');
    await new Promise((r) => setTimeout(r, 150));
  }
  await host.waitForFunction(() => Module.onlineState.step >= 240, { timeout: 30000 });
  forger.end(true);
  assert.ok(await host.evaluate(() => Module.netRoom.stats.forged) >= 2, 'the forged ones counted');

  // The joiner's tab hidden (another tab in front): it gets no frames, and
  // the host sees the connection lost; shown again, the session goes on.
  const cover = await second.newPage();
  await cover.bringToFront();
  await joiner.waitForFunction(() => document.hidden, { timeout: 10000 });
  await host.waitForFunction(() => Module.onlineState.state === 'lost', { timeout: 15000 });
  assert.match(await netText(host), /connection is lost/);
  await joiner.bringToFront();
  await host.waitForFunction(() => Module.onlineState.state === 'running', { timeout: 15000 });
  await cover.close();
  const back = await host.evaluate(() => Module.onlineState.step);
  await host.waitForFunction((s) => Module.onlineState.step >= s + 60, { timeout: 15000 }, back);

  const hostLines = debugLines(host);
  const recording = await endTogether(host, joiner);
  // The spectator saw the host's steps from where it came in, and heard the
  // session end.
  await watcher.waitForFunction(() => !window.Module, { timeout: 30000 });
  const seen = debugLines(watcher);
  assert.ok(seen.length >= 3, `the spectator printed ${seen.length} debug lines`);
  const all = debugLines(host).length ? debugLines(host) : hostLines;
  for (const l of seen) assert.ok(all.includes(l), `the spectator's ${l} is the host's`);
  await watcher.close();
  assert.match(recording, / down left$/m, 'both players\' buttons in it');
});

test('two pages play through a TURN relay only', { timeout: 120000 }, async (t) => {
  if (skip(t)) return;
  if (!haveTurn()) return t.skip('coturn is not installed (apt-get install coturn)');
  const relay = await startTurn();
  try {
    const { host, joiner } = await meet(`&turn=${encodeURIComponent(relay.turn)}&relay=1`);
    await host.waitForFunction(() => Module.onlineState.step >= 120, { timeout: 30000 });
    for (const p of [host, joiner]) {
      await p.waitForFunction(() => Module.rtc.peers[0].path !== '', { timeout: 10000 });
      assert.equal(await p.evaluate(() => Module.rtc.peers[0].path), 'relay');
    }
    await endTogether(host, joiner);
  } finally {
    await relay.stop();
  }
});

test('a code nobody hosts, or a broker that is not there, is said so', { timeout: 60000 },
  async (t) => {
    if (skip(t)) return;
    const closed = `ws://127.0.0.1:${await freePort()}`;  // nothing listens there
    for (const [broker_, said] of [[broker.url, /No room answers the code ZZZ-ZZZ-ZZZ/],
      [closed, /The broker at ws:\/\/127\.0\.0\.1:\d+ does not answer/]]) {
      const page = await openPage(`?broker=${encodeURIComponent(broker_)}#join=ZZZ-ZZZ-ZZZ`,
        { start: false });
      await page.waitForFunction(() => /join room ZZZ-ZZZ-ZZZ/.test(
        document.getElementById('play').textContent), { timeout: 60000 });
      await page.click('#play');
      await page.waitForFunction((re) => new RegExp(re).test(
        document.getElementById('status').textContent), { timeout: 20000 }, said.source);
      assert.equal(await page.evaluate(() => !!window.Module), false, 'nothing started');
      await page.close();
    }
  });

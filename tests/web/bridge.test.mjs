// A desktop and a page in one session by a room's code, through a broker of
// the test's own: the desktop hosts (headless, --host --broker) and the page
// joins by its link, then the page hosts and the desktop joins by the code
// with a desktop spectator beside it. The desktop's --frames ends both at
// the same step; both print the same confirmed debug lines, record the same
// session and part nothing. A desktop host also takes a desktop player over
// UDP and a page spectator in one session. The desktop's side goes over its
// data channels (GStreamer's webrtcbin) on loopback. Skips with a line when
// mosquitto, chromium or the desktop's WebRTC plugins are missing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

import { haveBroker, startBroker } from './broker.mjs';
import { NATIVE, tempDir } from './common.mjs';

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PEER = resolve(process.env.OMBRIX_RTC_PEER || 'build/release/tests/rtc_peer');
const STEPS = 600;
const LIMIT_MS = 60000;

// The page's host candidates with their real addresses, put on 127.0.0.1 by
// its test hook; the desktop gathers on loopback only.
process.env.OMBRIX_CHROMIUM_ARGS = [process.env.OMBRIX_CHROMIUM_ARGS || '',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--force-webrtc-ip-handling-policy=default_public_interface_only'].join(' ');
const { openPage, startBrowser, stopBrowser } = await import('./browser.mjs');
const loopback = () => {
  window.ombrixCandidate = (line) =>
    line.replace(/^(candidate:\S+ \d+ udp \d+ )(\S+)( \d+ typ host)/i, '$1127.0.0.1$3');
};

// Whether the desktop can load its WebRTC elements: the data-channel test
// program says so at its start.
function desktopRtc() {
  if (!existsSync(PEER)) return Promise.resolve(`no ${PEER} (build the native tests first)`);
  return new Promise((done) => {
    const child = spawn(PEER, ['--answer', '--seconds', '5'], { stdio: ['pipe', 'pipe', 'ignore'] });
    let out = '';
    const timer = setTimeout(() => child.kill(), 5000);
    child.stdout.on('data', (d) => {
      out += d;
      if (/^(ready|unavailable)/m.test(out)) child.kill();
    });
    child.on('close', () => {
      clearTimeout(timer);
      done(/^ready/m.test(out) ? null : (out.split('\n')[0] || 'the data-channel program stops'));
    });
  });
}

let broker = null, why = null;
before(async () => {
  if (!haveBroker()) why = 'mosquitto is not installed (apt-get install mosquitto)';
  else if (!existsSync(CHROMIUM)) why = `no chromium at ${CHROMIUM}`;
  else if (!existsSync(NATIVE)) why = `no ${NATIVE}`;
  else why = await desktopRtc();
  if (why) return;
  broker = await startBroker();
  await startBrowser();
});
after(async () => {
  if (broker) {
    await stopBrowser();
    await broker.stop();
  }
});

// The desktop, headless, in a folder of its own: its standard error as it
// comes, its exit, and the folder removed once it ended.
function desktop(args) {
  const dir = tempDir();
  const child = spawn(NATIVE, [...args, '--broker', `127.0.0.1:${broker.tcp}`, '--frames',
    String(STEPS), '--debug', '20', '--record', 's.rec'], {
    cwd: dir, stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, OMBRIX_ICE_LOCAL: '127.0.0.1', OMBRIX_NET_STATS: '1' },
  });
  const d = { err: '', code: null };
  child.stderr.on('data', (b) => { d.err += b; });
  d.exited = new Promise((r) => child.on('close', (code) => { d.code = code; r(code); }));
  // The first match of `re` in its standard error, within the limit.
  d.said = async (re, ms = 20000) => {
    const end = Date.now() + ms;
    while (!re.test(d.err) && d.code === null && Date.now() < end)
      await new Promise((r) => setTimeout(r, 20));
    const m = re.exec(d.err);
    assert.ok(m, `the desktop did not say ${re}:\n${d.err}`);
    return m;
  };
  // Waits for its end (killed past the limit), and reads its recording.
  d.finish = async () => {
    const timer = setTimeout(() => child.kill('SIGKILL'), LIMIT_MS);
    await d.exited;
    clearTimeout(timer);
    const rec = existsSync(join(dir, 's.rec')) ? readFileSync(join(dir, 's.rec'), 'utf8') : '';
    rmSync(dir, { recursive: true, force: true });
    return rec;
  };
  d.kill = () => { if (d.code === null) child.kill('SIGKILL'); };
  return d;
}

const lines = (text) => text.split('\n').filter((l) => /^\[f\d{5}\] /.test(l));
const running = (page) => page.waitForFunction(() => window.Module && Module.onlineState &&
  Module.onlineState.state === 'running', { timeout: 30000 });

// What the page's channels carried on the wire each way over two seconds of
// play (DTLS, SCTP and the payload, with 28 bytes of UDP and IPv4 headers a
// packet): the page's own counts of its candidate pairs.
async function wire(page) {
  const read = () => page.evaluate(async () => {
    // Summed over the pairs: each side sends on the pair it chose, and the
    // two need not be one.
    const out = { at: 0, sent: 0, got: 0, ps: 0, pr: 0 };
    (await Module.rtc.peers[0].pc.getStats()).forEach((r) => {
      if (r.type !== 'candidate-pair') return;
      out.at = Math.max(out.at, r.timestamp);
      out.sent += r.bytesSent || 0;
      out.got += r.bytesReceived || 0;
      out.ps += r.packetsSent || 0;
      out.pr += r.packetsReceived || 0;
    });
    return out.at ? out : null;
  });
  const a = await read();
  await new Promise((r) => setTimeout(r, 2000));
  const b = await read();
  if (!a || !b || b.at <= a.at) return '';
  const s = (b.at - a.at) / 1000;
  const rate = (bytes, packets) => Math.round((bytes + 28 * packets) / s);
  return `page to desktop ${rate(b.sent - a.sent, b.ps - a.ps)} B/s in ` +
    `${Math.round((b.ps - a.ps) / s)} packets/s, desktop to page ` +
    `${rate(b.got - a.got, b.pr - a.pr)} B/s in ${Math.round((b.pr - a.pr) / s)} packets/s`;
}

// Both ended at the desktop's last step: the same lines, nothing parted,
// the same recording but for the role.
async function sameEnd(t, page, host, roles) {
  await page.waitForFunction(() => !window.Module, { timeout: 30000 });
  const rec = await host.finish();
  assert.equal(host.code, 0, host.err);
  const mine = lines(host.err);
  assert.equal(mine.length, Math.ceil(STEPS / 20), host.err);
  assert.deepEqual(lines(page.log.join('\n')), mine, 'the same confirmed lines on both');
  assert.match(host.err, /online: steps=\d+.*parted=0/);
  const end = page.log.find((l) => /online: steps=/.test(l));
  assert.match(end || '', /parted=0/);
  assert.deepEqual(page.errors, []);
  const pageRec = await page.evaluate(() => new TextDecoder().decode(lastRecording));
  assert.equal(pageRec.replace(`online ${roles[1]}`, `online ${roles[0]}`), rec,
    'the same recording');
  t.diagnostic(`desktop: ${(/online: steps=.*/.exec(host.err) || [''])[0]}`);
  for (const l of host.err.split('\n').filter((x) => /data channels/.test(x)))
    t.diagnostic(l.replace('[ombrix] ', 'desktop: '));
  await page.close();
}

test('a page joins a desktop\'s room by its link and plays to the desktop\'s last step',
  { timeout: 120000 }, async (t) => {
    if (why) return t.skip(`skipped: ${why}`);
    const host = desktop(['--host', '--game', 'drop', '--seed', '4242']);
    try {
      const code = (await host.said(/online: room ([2-9A-Z-]{11})/))[1];
      const page = await openPage(`?debug=20&broker=${encodeURIComponent(broker.url)}` +
        `#join=${code}`, { start: false, prepare: loopback });
      await page.waitForFunction(() => !document.getElementById('play').hidden,
        { timeout: 60000 });
      const clicked = Date.now();
      await page.click('#play');
      await running(page);
      t.diagnostic(`from the page's click to a shared session: ${Date.now() - clicked} ms`);
      await host.said(/a page is connecting/);
      t.diagnostic(await wire(page));
      await sameEnd(t, page, host, ['host', 'join']);
    } finally {
      host.kill();
      await host.finish();
    }
  });

test('a desktop joins a page\'s room by its code and plays to its own last step',
  { timeout: 120000 }, async (t) => {
    if (why) return t.skip(`skipped: ${why}`);
    const page = await openPage(`?game=drop&players=2&seed=4242&debug=20&broker=` +
      `${encodeURIComponent(broker.url)}`, { start: false, prepare: loopback });
    await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
    await page.click('#host');
    await page.waitForFunction(() => /room [2-9A-Z-]{11}/.test(
      document.getElementById('net').textContent), { timeout: 20000 });
    const code = (await page.evaluate(() => document.getElementById('net').textContent))
      .match(/room ([2-9A-Z-]{11})/)[1];
    const started = Date.now();
    const joiner = desktop(['--join', code]);
    let watcher = null;
    try {
      await joiner.said(/data channels with the page open/);
      await running(page);
      t.diagnostic(`from the desktop's start to a shared session: ${Date.now() - started} ms`);
      // A desktop spectator on channels of its own beside the player.
      watcher = desktop(['--watch', code]);
      await watcher.said(/data channels with the page open/);
      t.diagnostic(await wire(page));
      await sameEnd(t, page, joiner, ['join', 'host']);
      await watcher.finish();
      assert.equal(watcher.code, 0, watcher.err);
      // It came in at some step: it shows the players' lines from there on.
      const seen = lines(watcher.err), all = lines(joiner.err);
      assert.ok(seen.length >= 3, watcher.err);
      assert.deepEqual(seen, all.slice(all.length - seen.length));
    } finally {
      for (const d of [joiner, watcher].filter(Boolean)) {
        d.kill();
        await d.finish();
      }
    }
  });

test('a desktop host\'s session mixes a desktop player over UDP and a page spectator',
  { timeout: 120000 }, async (t) => {
    if (why) return t.skip(`skipped: ${why}`);
    const host = desktop(['--host', '--game', 'drop', '--seed', '77']);
    let joiner = null;
    try {
      const code = (await host.said(/online: room ([2-9A-Z-]{11})/))[1];
      joiner = desktop(['--join', code]);
      const page = await openPage(`?debug=20&broker=${encodeURIComponent(broker.url)}` +
        `#watch=${code}`, { start: false, prepare: loopback });
      await page.waitForFunction(() => !document.getElementById('play').hidden,
        { timeout: 60000 });
      await page.click('#play');
      await running(page);
      await page.waitForFunction(() => !window.Module, { timeout: 40000 });
      await Promise.all([host.finish(), joiner.finish()]);
      assert.equal(host.code, 0, host.err);
      assert.equal(joiner.code, 0, joiner.err);
      assert.doesNotMatch(joiner.err, /data channels/, 'the desktop player keeps UDP');
      const all = lines(host.err), seen = lines(page.log.join('\n'));
      assert.deepEqual(lines(joiner.err), all);
      assert.ok(seen.length >= 3, page.log.join('\n'));
      assert.deepEqual(seen, all.slice(all.length - seen.length), 'the spectator saw the host\'s');
      assert.match(joiner.err, /parted=0/);
      assert.deepEqual(page.errors, []);
      await page.close();
    } finally {
      for (const d of [host, joiner].filter(Boolean)) {
        d.kill();
        await d.finish();
      }
    }
  });

// The desktop's data channels against a real browser: the desktop's end
// (build/release/tests/rtc_peer, GStreamer's webrtcbin) and a page in
// headless chromium open both channels on loopback, the desktop offering or
// the page offering, with the room's texts carried between them as the
// room would; then each sends numbered packets on both channels. Through
// the tests' fault relay with loss, the reliable channel still brings every
// packet in order, and the inputs channel loses some for good: it never
// retransmits. Skips with a line when the desktop's end or chromium is
// missing, or GStreamer's WebRTC plugins are not installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const PEER = resolve(process.env.OMBRIX_RTC_PEER || 'build/release/tests/rtc_peer');
const RELAY = resolve(process.env.OMBRIX_NET_RELAY || 'build/release/tests/net_relay');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const COUNT = 300;
const LIMIT_MS = 30000;

// The desktop's end as a child: its lines, texts with their bodies.
function startPeer(args) {
  const child = spawn(PEER, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const peer = { child, lines: [], waiters: [], texts: [] };
  let pending = Buffer.alloc(0);
  child.stdout.on('data', (d) => {
    pending = Buffer.concat([pending, d]);
    for (;;) {
      const nl = pending.indexOf(10);
      if (nl < 0) break;
      const line = pending.subarray(0, nl).toString();
      const m = /^text (\d+)$/.exec(line);
      if (m) {
        const n = Number(m[1]);
        if (pending.length < nl + 1 + n + 1) break;
        const body = pending.subarray(nl + 1, nl + 1 + n).toString();
        pending = pending.subarray(nl + 1 + n + 1);
        if (peer.onText) peer.onText(body);
        else peer.texts.push(body);
        continue;
      }
      pending = pending.subarray(nl + 1);
      peer.lines.push(line);
      for (const w of peer.waiters.splice(0)) w();
    }
  });
  child.on('close', () => {
    peer.closed = true;
    for (const w of peer.waiters.splice(0)) w();
  });
  peer.send = (text) => child.stdin.write(`text ${Buffer.byteLength(text)}\n${text}\n`);
  peer.say = (word) => child.stdin.write(`${word}\n`);
  // The first line that starts with one of `prefixes`, within the limit.
  peer.line = async (prefixes, ms = LIMIT_MS) => {
    const end = Date.now() + ms;
    for (;;) {
      const l = peer.lines.find((x) => prefixes.some((p) => x.startsWith(p)));
      if (l) return l;
      if (peer.closed || Date.now() > end) return null;
      await new Promise((r) => {
        peer.waiters.push(r);
        setTimeout(r, 100);
      });
    }
  };
  return peer;
}

function startRelay(to, loss) {
  const child = spawn(RELAY, ['--to', String(to), '--listen', '0', '--loss', String(loss),
    '--seconds', '60', '--seed', '7'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.on('line', (l) => {
      const m = /^relay (\d+)/.exec(l);
      if (m) resolve({ child, port: Number(m[1]) });
    });
    child.on('close', () => reject(new Error('the relay stopped')));
  });
}

// The page's side: one peer connection with the same two negotiated
// channels, the room's texts made and joined as the page's own code does
// (docs/rtc-signalling.md), and numbered packets counted per channel.
function pageSide(offer, count) {
  const PART = 900;
  const pc = new RTCPeerConnection({ iceServers: [] });
  const inputs = pc.createDataChannel('inputs',
    { negotiated: true, id: 0, ordered: false, maxRetransmits: 0 });
  const control = pc.createDataChannel('control', { negotiated: true, id: 1 });
  const got = { reliable: 0, inOrder: true, unreliable: new Set(), wrong: 0 };
  window.rtc = { pc, inputs, control, got, opened: 0 };
  for (const c of [inputs, control]) {
    c.binaryType = 'arraybuffer';
    c.onopen = () => { window.rtc.opened++; };
    c.onmessage = (e) => {
      const b = new Uint8Array(e.data);
      const seq = new DataView(e.data).getUint32(1, true);
      let ok = b.length === 100 && seq < count && b[0] === (c === control ? 82 : 85);
      for (let i = 5; ok && i < 100; i++) ok = b[i] === ((seq * 7 + i) & 255);
      if (!ok) got.wrong++;
      else if (c === control) got.inOrder = got.inOrder && seq === got.reliable++;
      else got.unreliable.add(seq);
    };
  }
  const sendDescription = (d) => {
    const parts = Math.ceil(d.sdp.length / PART);
    for (let i = 0; i < parts; i++) {
      window.toDesktop(`rtc=sdp\ntype=${d.type}\npart=${i + 1}/${parts}\n.\n` +
        d.sdp.slice(i * PART, (i + 1) * PART));
    }
  };
  pc.onicecandidate = (e) => {
    window.toDesktop(e.candidate ? `rtc=cand\nmid=${e.candidate.sdpMid}\nmline=` +
      `${e.candidate.sdpMLineIndex}\n.\n${e.candidate.candidate}` : 'rtc=cand\nmid=0\n.\n');
  };
  let joined = '';
  window.fromDesktop = async (text) => {
    const dot = text.indexOf('\n.\n');
    const head = Object.fromEntries(text.slice(0, dot).split('\n').map((l) => l.split('=')));
    const body = text.slice(dot + 3);
    if (head.rtc === 'cand') {
      if (body) await pc.addIceCandidate({ candidate: body, sdpMid: head.mid });
      return;
    }
    const [i, n] = head.part.split('/').map(Number);
    joined = i === 1 ? body : joined + body;
    if (i !== n) return;
    await pc.setRemoteDescription({ type: head.type, sdp: joined });
    if (head.type === 'offer') {
      await pc.setLocalDescription(await pc.createAnswer());
      sendDescription(pc.localDescription);
    }
  };
  window.sendAll = (rate) => {
    let sent = 0;
    const packet = (kind, seq) => {
      const b = new Uint8Array(100);
      b[0] = kind;
      new DataView(b.buffer).setUint32(1, seq, true);
      for (let i = 5; i < 100; i++) b[i] = (seq * 7 + i) & 255;
      return b;
    };
    const timer = setInterval(() => {
      for (let k = 0; k < rate / 100 && sent < count; k++, sent++) {
        control.send(packet(82, sent));
        inputs.send(packet(85, sent));
      }
      if (sent === count) clearInterval(timer);
    }, 10);
  };
  if (offer) {
    pc.createOffer().then((d) => pc.setLocalDescription(d)).then(() =>
      sendDescription(pc.localDescription));
  }
}

async function waitFor(what, done, ms = LIMIT_MS) {
  const end = Date.now() + ms;
  while (!(await done())) {
    if (Date.now() > end) throw new Error(`not within ${ms} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// One connection: who offers, and the loss of a relay in between (0 for
// none: the two ends meet directly on loopback).
async function connect(t, { pageOffers, loss }) {
  if (!existsSync(PEER)) return t.skip(`skipped: no ${PEER} (build the native tests first)`);
  if (!existsSync(CHROMIUM)) return t.skip(`skipped: no chromium at ${CHROMIUM}`);
  const peer = startPeer([pageOffers ? '--answer' : '--offer', '--count', String(COUNT),
    '--seconds', '40']);
  const first = await peer.line(['unavailable', 'ready'], 5000);
  if (!first || first.startsWith('unavailable')) {
    peer.child.kill();
    return t.skip(`skipped: ${first || 'the desktop\'s end does not start'}`);
  }
  // Chromium offers no loopback candidate: it binds any address and its
  // candidate names the machine's own, which the test points back at
  // loopback, where the desktop's end listens.
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--force-webrtc-ip-handling-policy=default_public_interface_only',
      '--disable-features=WebRtcHideLocalIpsWithMdns', '--disable-background-networking'],
  });
  let relay = null;
  let relayed = null;
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    const toPage = [];
    let pageReady = false;
    const debug = process.env.RTC_DEBUG ? (...a) => console.error(...a) : () => {};
    page.on('console', (m) => debug('page:', m.text()));
    const deliver = async (text) => {
      debug('to page:', JSON.stringify(text));
      if (!pageReady) return toPage.push(text);
      await page.evaluate((x) => window.fromDesktop(x), text);
    };
    // Through the relay the page learns only the relay's port, and the
    // desktop learns the page's address from the checks the relay passes on.
    const fromPeer = async (text) => {
      if (loss > 0 && text.startsWith('rtc=cand')) {
        const m = / (127\.0\.0\.1) (\d+) typ host/.exec(text);
        if (!m) return;
        if (!relayed) relayed = startRelay(Number(m[2]), loss);
        relay = await relayed;
        text = text.replace(` ${m[1]} ${m[2]} typ`, ` 127.0.0.1 ${relay.port} typ`);
      }
      await deliver(text);
    };
    peer.onText = fromPeer;
    for (const text of peer.texts.splice(0)) fromPeer(text);
    await page.exposeFunction('toDesktop', (text) => {
      if (text.startsWith('rtc=cand')) {
        if (loss > 0) return;
        text = text.replace(/ (\d+\.\d+\.\d+\.\d+) (\d+) typ host/, ' 127.0.0.1 $2 typ host');
        if (!/ 127\.0\.0\.1 \d+ typ host/.test(text) && text.split('\n.\n')[1]) return;
      }
      debug('to desktop:', JSON.stringify(text));
      peer.send(text);
    });
    await page.evaluate(pageSide, pageOffers, COUNT);
    pageReady = true;
    for (const text of toPage.splice(0)) await page.evaluate((x) => window.fromDesktop(x), text);

    const opened = Date.now();
    await waitFor('both channels open on the page', () =>
      page.evaluate(() => window.rtc.opened === 2));
    const line = await peer.line(['open', 'failed']);
    assert.equal(line, 'open', `the desktop's end: ${line}`);
    t.diagnostic(`channels open ${Date.now() - opened} ms after the page's side started`);
    const options = await page.evaluate(() => [window.rtc.inputs.ordered,
      window.rtc.inputs.maxRetransmits, window.rtc.control.ordered,
      window.rtc.control.maxRetransmits]);
    assert.deepEqual(options, [false, 0, true, null]);

    peer.say('go');
    await page.evaluate(() => window.sendAll(100));
    await waitFor('every reliable packet at the page', () =>
      page.evaluate((n) => window.rtc.got.reliable === n, COUNT)).catch(async (e) => {
      const got = await page.evaluate(() => JSON.stringify({ ...window.rtc.got,
        unreliable: window.rtc.got.unreliable.size }));
      throw new Error(`${e.message}: the page got ${got}; the desktop said ${peer.lines}`);
    });
    const result = await peer.line(['result']);
    await new Promise((r) => setTimeout(r, 300));  // the last unreliable ones
    const atPage = await page.evaluate(() => ({
      reliable: window.rtc.got.reliable, inOrder: window.rtc.got.inOrder,
      unreliable: window.rtc.got.unreliable.size, wrong: window.rtc.got.wrong,
    }));
    const m = /reliable=(\d+) in_order=(\d) unreliable=(\d+)/.exec(result);
    assert.ok(m, `the desktop's end said: ${result}`);
    const atDesktop = { reliable: Number(m[1]), inOrder: m[2] === '1', unreliable: Number(m[3]) };
    t.diagnostic(`page got ${JSON.stringify(atPage)}, desktop got ${JSON.stringify(atDesktop)}`);
    peer.say('quit');
    const closed = await peer.line(['closed'], 10000);
    t.diagnostic(`desktop's end: ${closed}`);
    assert.ok(closed, 'the desktop\'s end closes within 10 s');

    for (const got of [atPage, atDesktop]) {
      assert.equal(got.reliable, COUNT);
      assert.ok(got.inOrder);
      if (loss > 0) {
        // A lost packet on the inputs channel is never sent again, so with
        // 10 % of the datagrams dropped some of 300 never come (all coming
        // has a chance of 1e-14).
        assert.ok(got.unreliable < COUNT, `the inputs channel lost none: ${got.unreliable}`);
        assert.ok(got.unreliable > COUNT / 2, `the inputs channel lost most: ${got.unreliable}`);
      } else {
        // Loopback loses nothing, but the channel promises nothing either.
        assert.ok(got.unreliable > COUNT / 2, `the inputs channel lost most: ${got.unreliable}`);
      }
    }
    assert.equal(atPage.wrong, 0);
  } finally {
    peer.child.kill();
    if (relay) relay.child.kill();
    else if (relayed) relayed.then((r) => r.child.kill(), () => {});
    await browser.close();
  }
}

test('the desktop offers, the page answers, packets cross both channels', async (t) => {
  await connect(t, { pageOffers: false, loss: 0 });
});

test('the page offers, the desktop answers, packets cross both channels', async (t) => {
  await connect(t, { pageOffers: true, loss: 0 });
});

test('through loss the reliable channel brings all in order and the inputs channel resends nothing',
  async (t) => {
    await connect(t, { pageOffers: false, loss: 0.1 });
  });

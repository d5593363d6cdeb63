// A desktop host (headless, scripted presses) and a page joiner under
// Chromium's network emulation, which applies to WebRTC: `latency` ms added
// each way on the page (the round trip is about twice it) and `loss` percent
// of its packets lost; 20 s of play with both pressing, then both sides'
// summary lines and the bytes each way on the page's wire, headers included.
//   node tests/web/bridge-figures.mjs [latency=75] [loss=2]
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';

import { startBroker } from './broker.mjs';
import { NATIVE, tempDir } from './common.mjs';

process.env.OMBRIX_CHROMIUM_ARGS = [process.env.OMBRIX_CHROMIUM_ARGS || '',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--force-webrtc-ip-handling-policy=default_public_interface_only'].join(' ');
const web = await import('./browser.mjs');
const latency = +(process.argv[2] || 75), loss = +(process.argv[3] || 2);
const b = await startBroker();
await web.startBrowser();
const loop = () => {
  window.ombrixCandidate = (l) =>
    l.replace(/^(candidate:\S+ \d+ udp \d+ )(\S+)( \d+ typ host)/i, '$1127.0.0.1$3');
};

// The desktop moves and drops every so often, as a player would.
const script = [];
for (let f = 30; f < 1800; f += 47) script.push(`${f}-${f + 12}:${f % 2 ? 'left' : 'right'}`, `${f + 25}:a`);
const dir = tempDir();
const desk = spawn(NATIVE, ['--host', '--game', 'drop', '--seed', '9', '--broker',
  `127.0.0.1:${b.tcp}`, '--frames', '1800', '--script', script.join(',')],
{ cwd: dir, stdio: ['ignore', 'ignore', 'pipe'],
  env: { ...process.env, OMBRIX_ICE_LOCAL: '127.0.0.1', OMBRIX_NET_STATS: '1' } });
let err = '';
desk.stderr.on('data', (d) => { err += d; });
const gone = new Promise((r) => desk.on('close', r));
const end = Date.now() + 20000;
while (!/room ([2-9A-Z-]{11})/.test(err) && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
const code = /room ([2-9A-Z-]{11})/.exec(err)[1];

const j = await web.openPage(`?broker=${encodeURIComponent(b.url)}#join=${code}`,
  { start: false, prepare: loop });
await j.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
const c = await j.createCDPSession();
await c.send('Network.enable');
await c.send('Network.emulateNetworkConditions', { offline: false, latency,
  downloadThroughput: -1, uploadThroughput: -1, packetLoss: loss, packetQueueLength: 0,
  packetReordering: false });
await j.click('#play');
await j.waitForFunction(() => window.Module && Module.onlineState &&
  Module.onlineState.state === 'running', { timeout: 30000 }).catch((e) => {
  console.log(err, j.log.join('\n'));
  throw e;
});
const t0 = Date.now();
while (Date.now() - t0 < 20000) {
  await j.keyboard.down('ArrowLeft');
  await new Promise((r) => setTimeout(r, 130 + Math.random() * 200));
  await j.keyboard.up('ArrowLeft');
  await j.keyboard.press('KeyX');
  await new Promise((r) => setTimeout(r, 100 + Math.random() * 200));
}
const read = () => j.evaluate(async () => {
  const out = { at: 0, sent: 0, got: 0, ps: 0, pr: 0 };
  (await Module.rtc.peers[0].pc.getStats()).forEach((r) => {
    if (r.type !== 'candidate-pair') return;
    out.at = Math.max(out.at, r.timestamp);
    out.sent += r.bytesSent || 0;
    out.got += r.bytesReceived || 0;
    out.ps += r.packetsSent || 0;
    out.pr += r.packetsReceived || 0;
  });
  return out;
});
const w0 = await read();
await new Promise((r) => setTimeout(r, 3100));
const w1 = await read();
const s = (w1.at - w0.at) / 1000;
const rate = (bytes, packets) => Math.round((bytes + 28 * packets) / s);
console.log(`page to desktop ${rate(w1.sent - w0.sent, w1.ps - w0.ps)} B/s in ` +
  `${Math.round((w1.ps - w0.ps) / s)} packets/s; desktop to page ` +
  `${rate(w1.got - w0.got, w1.pr - w0.pr)} B/s in ${Math.round((w1.pr - w0.pr) / s)} packets/s`);
await j.keyboard.press('Escape');
const timer = setTimeout(() => desk.kill('SIGKILL'), 30000);
await gone;
clearTimeout(timer);
console.log('page:', j.log.filter((l) => /online: steps=/.test(l)).join('\n'));
console.log('desktop:', err.split('\n').filter((l) => /online: steps=|figures/.test(l)).join('\n'));
rmSync(dir, { recursive: true, force: true });
await web.stopBrowser();
await b.stop();

// The page's online figures under Chromium's network emulation, which
// applies to WebRTC too: two pages (two browsers) on loopback through a
// broker of its own, both with `latency` ms added each way on each page
// (the round trip is about four times it) and `loss` percent of packets
// lost; 20 s of play with both players pressing, then the session's summary
// lines and the bytes each way on the wire, headers included.
// With `phone`, the host is a phone-sized page (390 x 844 at a ratio of 3,
// touch) with its CPU slowed fourfold, and its steps a second are printed.
//   node tests/web/net-figures.mjs [latency=37] [loss=2] [phone]
process.env.OMBRIX_CHROMIUM_ARGS = [process.env.OMBRIX_CHROMIUM_ARGS || '',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--force-webrtc-ip-handling-policy=default_public_interface_only'].join(' ');
const { startBroker } = await import('./broker.mjs');
const web = await import('./browser.mjs');
const puppeteer = (await import('puppeteer-core')).default;
const b = await startBroker();
await web.startBrowser();
const loop = () => { window.ombrixCandidate = (l) => l.replace(/^(candidate:\S+ \d+ udp \d+ )(\S+)( \d+ typ host)/i, '$1127.0.0.1$3'); };
const latency = +(process.argv[2] || 37), loss = +(process.argv[3] || 2);
const phone = process.argv[4] === 'phone';
const host = await web.openPage(`?game=drop&seed=9&broker=${encodeURIComponent(b.url)}`, { start: false, prepare: loop });
await host.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
if (phone) {
  await host.emulate({ viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
    hasTouch: true }, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await (await host.createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: 4 });
}
await host.click('#host');
await host.waitForFunction(() => /room [2-9A-Z-]{11}/.test(document.getElementById('net').textContent), { timeout: 20000 });
const code = (await host.evaluate(() => document.getElementById('net').textContent)).match(/room (\S+)/)[1];
const second = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
  ...process.env.OMBRIX_CHROMIUM_ARGS.split(' ').filter(Boolean)] });
const j = await second.newPage();
const jlog = []; j.on('console', (m) => jlog.push(m.text()));
await j.evaluateOnNewDocument(loop);
await j.goto(`${web.base}/index.html?broker=${encodeURIComponent(b.url)}#join=${code}`);
await j.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
for (const p of [host, j]) {
  const c = await p.createCDPSession();
  await c.send('Network.enable');
  await c.send('Network.emulateNetworkConditions', { offline: false, latency, downloadThroughput: -1, uploadThroughput: -1, packetLoss: loss, packetQueueLength: 0, packetReordering: false });
}
await j.click('#play');
await host.waitForFunction(() => Module.onlineState && Module.onlineState.state === 'running', { timeout: 30000 });
const t0 = Date.now();
const f0 = await host.evaluate(() => Module.frame);
while (Date.now() - t0 < 20000) {
  await j.keyboard.down('ArrowLeft'); await host.keyboard.down('ArrowRight');
  await new Promise((r) => setTimeout(r, 130 + Math.random() * 200));
  await j.keyboard.up('ArrowLeft'); await host.keyboard.up('ArrowRight');
  await j.keyboard.press('KeyX'); await host.keyboard.press('KeyZ');
  await new Promise((r) => setTimeout(r, 100 + Math.random() * 200));
}
const f1 = await host.evaluate(() => Module.frame);
console.log(`host: ${((f1 - f0) * 1000 / (Date.now() - t0)).toFixed(1)} steps a second`);
const wire = async (p) => p.evaluate(() => Module.rtc.peers[0].wire);
const w0 = await Promise.all([host, j].map(wire)); await new Promise((r) => setTimeout(r, 3100)); const w1 = await Promise.all([host, j].map(wire));
[0, 1].forEach((i) => { const s = (w1[i].at - w0[i].at) / 1000; console.log(i ? 'joiner' : 'host', Math.round((w1[i].bytes - w0[i].bytes + 28 * (w1[i].packets - w0[i].packets)) / s), 'B/s', Math.round((w1[i].packets - w0[i].packets) / s), 'pkt/s'); });
await host.keyboard.press('Escape');
await new Promise((r) => setTimeout(r, 3000));
console.log(host.log.filter((l) => /online:/.test(l)).join('\n'));
console.log(jlog.filter((l) => /online:/.test(l)).join('\n'));
await second.close(); await web.stopBrowser(); await b.stop();

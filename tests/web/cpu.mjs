// Measures what the page costs the machine: the processor time of the whole
// browser (every one of its processes) in headless chromium without a GPU,
// in cores, over ten seconds each of a two-player drop demo at a pixel ratio
// of 1, the same demo under the options overlay (a frozen picture), and, for
// comparison, a page that does nothing but ask for animation frames. Not a
// test: the figures depend on the machine and its load. Chromium runs with
// its own defaults; OMBRIX_CHROMIUM_ARGS adds flags (see browser.mjs).
//   node tests/web/cpu.mjs [build/web] [seconds]
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';

process.env.OMBRIX_WEB ||= resolve(process.argv[2] || 'build/web');
const seconds = +(process.argv[3] || 10);
const web = await import('./browser.mjs');

const TICKS = 100;  // the kernel's clock ticks per second for /proc

// The browser's process and all its descendants, with their time so far.
function browserTicks(root) {
  const parent = new Map(), ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(+name, +f[1]);
      ticks.set(+name, +f[11] + +f[12]);
    } catch {
      // gone meanwhile
    }
  }
  const byKind = { all: 0 };
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) || 0) {
      if (p !== root) continue;
      let kind = 'browser';
      try {
        const m = /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'latin1'));
        if (m) kind = m[1];
      } catch {
        // gone meanwhile
      }
      byKind.all += t;
      byKind[kind] = (byKind[kind] || 0) + t;
      break;
    }
  }
  return byKind;
}

async function cores(label) {
  const root = web.browser.process().pid;
  const t0 = browserTicks(root), ms0 = performance.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const t1 = browserTicks(root), wall = (performance.now() - ms0) / 1000;
  const share = (kind) => ((t1[kind] - (t0[kind] || 0)) / TICKS / wall).toFixed(2);
  const parts = Object.keys(t1).filter((k) => k !== 'all').map((k) => `${k} ${share(k)}`);
  console.log(`${label}: ${share('all')} cores (${parts.join(', ')})`);
}

await web.startBrowser();
const page = await web.openPage('?game=drop&players=2&demo&seed=5');
await web.waitFrames(page, 120);
await cores('two-player drop demo, 1000 x 800 at ratio 1');
await web.press(page, 'Enter');
await web.waitFrames(page, 60);
if (!(await page.evaluate(() => Module.state.overlay))) throw new Error('no overlay');
await cores('the same under the options overlay');
await page.close();
const idle = await web.browser.newPage();
await idle.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
await idle.goto(`${web.base}/index.html`);
await idle.evaluate(() => {
  const loop = () => requestAnimationFrame(loop);
  loop();
});
await cores('the start screen with an empty animation-frame loop');
await web.stopBrowser();

// The page in headless chromium for the page tests: a static server of
// build/web on 127.0.0.1, one browser, pages started from their start screen,
// and the canvas read back from screenshots next to the native build's
// pictures.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

import { NATIVE, WEB, readPng, readPpm, run, stillPixels, tempDir } from './common.mjs';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

export let base, browser;
let server;
// Paths the server answers with 404 (a page whose program is missing).
export const missing = new Set();
// While on, the server takes requests and never answers them (a network
// that says nothing); they are let go when it is turned off or stops.
export const stalled = { on: false, held: [] };

export async function startBrowser() {
  server = createServer((req, res) => {
    if (stalled.on) {
      stalled.held.push(res);
      return;
    }
    for (const r of stalled.held.splice(0)) r.destroy();
    const path = normalize(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    try {
      if (missing.has(path)) throw new Error('missing');
      const body = readFileSync(join(WEB, path || 'index.html'));
      res.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  // Port 0: the system picks a free one, and listening means ready.
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  // Chromium's own defaults: no GPU, and the page needs none. Its sandbox
  // refuses to run as root. OMBRIX_CHROMIUM_ARGS adds flags, to measure
  // the page under others (--use-angle=swiftshader --enable-unsafe-swiftshader
  // composites on a software GL).
  const extra = (process.env.OMBRIX_CHROMIUM_ARGS || '').split(' ').filter(Boolean);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), ...extra],
  });
}

export async function stopBrowser() {
  if (browser) await browser.close();
  for (const r of stalled.held.splice(0)) r.destroy();
  if (server) server.close();
}

// Native pictures of a run every `every` frames, and the pixels that stayed.
export async function nativeStill(args, frames, every) {
  const dir = tempDir();
  await run('mkdir', ['shots'], dir);
  const r = await run(NATIVE, [...args, '--frames', String(frames), '--shot-dir', 'shots',
    '--shot-every', String(every)], dir);
  assert.equal(r.code, 0, r.err.toString());
  const names = readdirSync(join(dir, 'shots')).sort();
  const ref = stillPixels(names.map((n) => join(dir, 'shots', n)));
  rmSync(dir, { recursive: true, force: true });
  return ref;
}

export async function nativeShot(args, frame) {
  const dir = tempDir();
  const r = await run(NATIVE, [...args, '--frames', String(frame + 1), '--shot', 'shot.ppm',
    '--shot-at', String(frame)], dir);
  assert.equal(r.code, 0, r.err.toString());
  const picture = readPpm(readFileSync(join(dir, 'shot.ppm')));
  rmSync(dir, { recursive: true, force: true });
  return picture;
}

// A new page at `query` (with `viewport`, by default 1000 x 800 at a ratio
// of 1), started from its start screen; `prepare` (a function or several)
// runs in it before the page's own script.
export async function openPage(query, { prepare, viewport, start = true } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport || { width: 1000, height: 800, deviceScaleFactor: 1 });
  for (const p of [].concat(prepare || [])) await page.evaluateOnNewDocument(p);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.errors = errors;
  await page.goto(`${base}/index.html${query}`);
  if (start) await startPlay(page);
  return page;
}

// The start screen: once the program is loaded, a click starts it.
export async function startPlay(page, tap = false) {
  await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  if (tap) await page.tap('#play');
  else await page.click('#play');
  await page.waitForFunction(() => window.Module && Module.frame >= 1, { timeout: 60000 });
}

export const frameOf = (page) => page.evaluate(() => Module.frame);

export async function waitFrames(page, n) {
  const until = (await frameOf(page)) + n;
  await page.waitForFunction((f) => Module.frame >= f, { timeout: 30000 }, until);
}

export async function press(page, key, frames = 3) {
  await page.keyboard.down(key);
  await waitFrames(page, frames);
  await page.keyboard.up(key);
  await waitFrames(page, 2);
}

// The canvas as the program drew it, read back from a screenshot of the page:
// the picture is scaled by k, the largest whole scale that fits the stage's
// screen pixels, and centred in it, so the middle of each k x k block is one
// canvas pixel. `scan` holds the block's first row, where the scanlines go.
export async function pictureOf(page) {
  const g = await page.evaluate(() => {
    const s = document.getElementById('stage').getBoundingClientRect();
    const c = document.getElementById('screen').getBoundingClientRect();
    return { dpr: devicePixelRatio, x: s.left, y: s.top, w: s.width, h: s.height,
      cx: c.left, cy: c.top, cw: c.width, ch: c.height };
  });
  // Every edge on a screen pixel's edge.
  for (const v of [g.x, g.y, g.w, g.h, g.cx, g.cy, g.cw, g.ch]) {
    assert.ok(Math.abs(v * g.dpr - Math.round(v * g.dpr)) < 1e-3,
      `an edge at ${v * g.dpr} screen pixels`);
  }
  const w = Math.round(g.w * g.dpr), h = Math.round(g.h * g.dpr);
  const shot = readPng(await page.screenshot({ type: 'png' }));
  const k = Math.max(1, Math.min(Math.floor(w / 320), Math.floor(h / 240)));
  const ox = Math.round(g.x * g.dpr) + Math.trunc((w - 320 * k) / 2);
  const oy = Math.round(g.y * g.dpr) + Math.trunc((h - 240 * k) / 2);
  // The program placed its canvas where the desktop's window shows it.
  assert.deepEqual([Math.round(g.cx * g.dpr), Math.round(g.cy * g.dpr), Math.round(g.cw * g.dpr),
    Math.round(g.ch * g.dpr)], [ox, oy, 320 * k, 240 * k], 'the picture\'s place');
  const rgb = Buffer.alloc(320 * 240 * 3), scan = Buffer.alloc(320 * 240 * 3);
  for (let y = 0; y < 240; ++y) {
    for (let x = 0; x < 320; ++x) {
      const sx = ox + x * k + (k >> 1);
      shot.rgb.copy(rgb, 3 * (y * 320 + x), 3 * ((oy + y * k + (k >> 1)) * shot.w + sx),
        3 * ((oy + y * k + (k >> 1)) * shot.w + sx) + 3);
      shot.rgb.copy(scan, 3 * (y * 320 + x), 3 * ((oy + y * k) * shot.w + sx),
        3 * ((oy + y * k) * shot.w + sx) + 3);
    }
  }
  return { w: 320, h: 240, rgb, scan, k };
}

// Whether the page shows the native run's still pixels. The browser's
// frames fall between the native ones, so a twinkling star may catch a
// phase that no native frame showed: one still pixel in a thousand may
// differ.
export function showsStill(picture, ref) {
  let bad = 0, count = 0;
  for (let i = 0; i < ref.still.length; ++i) {
    if (!ref.still[i]) continue;
    ++count;
    for (let c = 0; c < 3; ++c) {
      if (picture.rgb[3 * i + c] !== ref.first.rgb[3 * i + c]) {
        if (process.env.OMBRIX_WEB_DEBUG)
          console.log(i % 320, Math.floor(i / 320), [...picture.rgb.subarray(3 * i, 3 * i + 3)],
            [...ref.first.rgb.subarray(3 * i, 3 * i + 3)]);
        ++bad;
        break;
      }
    }
  }
  assert.ok(count > 320 * 240 / 4, `a screen with ${count} still pixels proves little`);
  return bad <= count / 1000 || `${bad} of ${count} still pixels differ`;
}

// The options panel: a box drawn whole over the darkened screen.
export const PANEL = { x: 52, y: 53, w: 216, h: 134 };
export function panelMismatches(picture, ref) {
  let bad = 0;
  for (let y = PANEL.y; y < PANEL.y + PANEL.h; ++y) {
    for (let x = PANEL.x; x < PANEL.x + PANEL.w; ++x) {
      const i = 3 * (y * 320 + x);
      if (!picture.rgb.subarray(i, i + 3).equals(ref.rgb.subarray(i, i + 3))) ++bad;
    }
  }
  return bad;
}

// Share of lit pixels whose scanline row is darkened to 165/255 (within
// rounding).
export function scanlineShare(picture) {
  let lit = 0, dark = 0;
  for (let i = 0; i < picture.rgb.length; ++i) {
    if (picture.rgb[i] < 60) continue;
    ++lit;
    if (Math.abs(picture.scan[i] - (picture.rgb[i] * 165) / 255) <= 2) ++dark;
  }
  return dark / lit;
}

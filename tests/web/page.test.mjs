// The page in a real browser: headless chromium, driven through its DevTools
// protocol, loads build/web from a static server on 127.0.0.1, and the test
// plays it with key presses. The browser's frames follow its own clock, so a
// picture is held against the native build's pixels that never change on
// that screen (over hundreds of frames of the same seed), and the options
// panel, which is drawn whole over whatever is under it, byte for byte.
import { test, before, after } from 'node:test';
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

let server, base, browser;

before(async () => {
  const root = WEB;
  server = createServer((req, res) => {
    const path = normalize(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    try {
      const body = readFileSync(join(root, path || 'index.html'));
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
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// Native pictures of a run every `every` frames, and the pixels that stayed.
async function nativeStill(args, frames, every) {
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

async function nativeShot(args, frame) {
  const dir = tempDir();
  const r = await run(NATIVE, [...args, '--frames', String(frame + 1), '--shot', 'shot.ppm',
    '--shot-at', String(frame)], dir);
  assert.equal(r.code, 0, r.err.toString());
  const picture = readPpm(readFileSync(join(dir, 'shot.ppm')));
  rmSync(dir, { recursive: true, force: true });
  return picture;
}

async function openPage(query, prepare, dpr = 1) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: dpr });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  await page.goto(`${base}/index.html${query}`);
  await startPlay(page);
  page.errors = errors;
  return page;
}

// The start screen: once the program is loaded, a click starts it.
async function startPlay(page) {
  await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  await page.click('#play');
  await page.waitForFunction(() => window.Module && Module.frame >= 1, { timeout: 60000 });
}

const frameOf = (page) => page.evaluate(() => Module.frame);

async function waitFrames(page, n) {
  const until = (await frameOf(page)) + n;
  await page.waitForFunction((f) => Module.frame >= f, { timeout: 30000 }, until);
}

async function press(page, key, frames = 3) {
  await page.keyboard.down(key);
  await waitFrames(page, frames);
  await page.keyboard.up(key);
  await waitFrames(page, 2);
}

// The canvas as the program drew it, read back from a screenshot of the page:
// the picture is scaled by k and centred in the canvas, so the middle of each
// k x k block is one canvas pixel. `scan` holds the block's first row, where
// the scanlines go.
async function pictureOf(page) {
  const g = await page.evaluate(() => {
    const c = Module.canvas, r = c.getBoundingClientRect();
    return { dpr: devicePixelRatio, x: r.left, y: r.top, w: c.width, h: c.height, cssw: r.width };
  });
  assert.equal(g.w, g.cssw * g.dpr, 'one canvas pixel per screen pixel');
  const shot = readPng(await page.screenshot({ type: 'png' }));
  const k = Math.max(1, Math.min(Math.floor(g.w / 320), Math.floor(g.h / 240)));
  const ox = g.x * g.dpr + Math.trunc((g.w - 320 * k) / 2);
  const oy = g.y * g.dpr + Math.trunc((g.h - 240 * k) / 2);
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
function showsStill(picture, ref) {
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
const PANEL = { x: 52, y: 53, w: 216, h: 134 };
function panelMismatches(picture, ref) {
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
function scanlineShare(picture) {
  let lit = 0, dark = 0;
  for (let i = 0; i < picture.rgb.length; ++i) {
    if (picture.rgb[i] < 60) continue;
    ++lit;
    if (Math.abs(picture.scan[i] - (picture.rgb[i] * 165) / 255) <= 2) ++dark;
  }
  return dark / lit;
}

const TITLES = ['STACK PIT', 'GERM GAUNTLET', 'LEDGE LEAPER'];
const IDS = ['drop', 'capsule', 'runner'];

test('the page starts on the launcher and plays every game for one and two players', async (t) => {
  const page = await openPage('?seed=5');
  const firstFrameMs = await page.evaluate(() => Module.firstFrameMs);
  t.diagnostic(`first launcher frame ${firstFrameMs.toFixed(0)} ms after the page started`);

  // The click on the start screen let the sound play.
  const audioState = () => page.evaluate(() =>
    Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none');
  assert.equal(await audioState(), 'running');

  const launcher = await nativeStill(['--seed', '5'], 600, 20);
  let picture = await pictureOf(page);
  assert.ok(picture.k >= 2);
  assert.equal(showsStill(picture, launcher), true, 'launcher');
  assert.ok(scanlineShare(picture) > 0.99, 'scanlines drawn');

  // The arrow keys are the program's, not the page's.
  await press(page, 'ArrowDown');
  await press(page, 'ArrowUp');
  assert.equal(await page.evaluate(() => window.scrollY + document.scrollingElement.scrollTop), 0);

  // F3 turns the scanlines off and on again.
  await press(page, 'F3');
  assert.ok(scanlineShare(await pictureOf(page)) < 0.05, 'F3 took the scanlines off');
  await press(page, 'F3');

  // The overlay over the launcher: the panel as the native build draws it.
  const panel = await nativeShot(['--seed', '5', '--script', '10:select'], 30);
  await press(page, 'ShiftRight');
  assert.equal(panelMismatches(await pictureOf(page), panel), 0, 'options panel');
  await press(page, 'z');

  for (const players of [1, 2]) {
    if (players === 2) {
      // The players line: down to it, right toggles two players, A back.
      await press(page, 'ArrowDown');
      await press(page, 'ArrowRight');
      await press(page, 'x');
    }
    for (let g = 0; g < 3; ++g) {
      for (let i = 0; i < g; ++i) await press(page, 'ArrowRight');
      await press(page, 'Enter');
      assert.equal(await page.title(), TITLES[g]);
      const ref = await nativeStill(['--game', IDS[g], '--players', String(players), '--seed',
        '5'], 900, 15);
      await waitFrames(page, 60);
      const before = await pictureOf(page);
      assert.equal(showsStill(before, ref), true, `${IDS[g]} for ${players}`);

      // Play a little with both players' keys.
      for (const key of ['ArrowLeft', 'x', 'ArrowRight', 'z', 'ArrowDown'])
        await press(page, key, 20);
      if (players === 2)
        for (const key of ['j', 'n', 'l', 'm', 'k']) await press(page, key, 20);
      await waitFrames(page, 60);
      assert.ok(!(await pictureOf(page)).rgb.equals(before.rgb), 'the game moved');

      await press(page, 'Enter');
      assert.equal(panelMismatches(await pictureOf(page), panel), 0, `${IDS[g]} options`);
      await press(page, 'z');
      await press(page, 'Escape');
    }
  }
  assert.equal(showsStill(await pictureOf(page), launcher), true, 'back on the launcher');
  assert.deepEqual(page.errors, []);

  // Escape on the launcher ends the program, as on the desktop: the page
  // shows its start screen again over the last picture, the frames stop,
  // and a click plays again from the launcher.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.Module === null &&
    !document.getElementById('cover').classList.contains('off'), { timeout: 10000 });
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'click or tap to play again');
  assert.ok(await page.$('#last'), 'the last picture stays');
  await startPlay(page);
  await waitFrames(page, 30);
  assert.equal(showsStill(await pictureOf(page), launcher), true, 'the launcher again');
  assert.equal(await audioState(), 'running');
  await page.close();
});

test('the options overlay takes the page to fullscreen and back', async () => {
  const page = await openPage('?seed=5');
  const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  await press(page, 'ShiftRight');
  await press(page, 'ArrowDown');
  await press(page, 'ArrowDown');
  await press(page, 'x');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
  await press(page, 'x');
  await waitFrames(page, 10);
  assert.equal(await fullscreen(), false);
  await page.close();
});

test('a page with ?game=drop&demo&seed=7 shows the drop demo', async () => {
  const page = await openPage('?game=drop&demo&seed=7');
  // The autopilot moves a piece a row or a column per frame: every frame counts.
  const ref = await nativeStill(['--game', 'drop', '--demo', '--seed', '7'], 600, 1);
  await waitFrames(page, 60);
  const early = await pictureOf(page);
  assert.equal(showsStill(early, ref), true);
  await waitFrames(page, 120);
  assert.ok(!(await pictureOf(page)).rgb.equals(early.rgb), 'the demo plays by itself');
  await page.close();
});

test('a game controller plays through the browser\'s gamepad interface', async () => {
  // A standard-mapping pad as the browser reports one; a change shows in a
  // new timestamp, which is what SDL looks for.
  const page = await openPage('?seed=5', () => {
    const pad = {
      id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 1,
      axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    };
    navigator.getGamepads = () => [pad];
    window.setButton = (b, on) => {
      pad.buttons[b] = { pressed: on, touched: on, value: on ? 1 : 0 };
      pad.timestamp += 1;
    };
  });
  const button = async (b) => {
    await page.evaluate((i) => window.setButton(i, true), b);
    await waitFrames(page, 3);
    await page.evaluate((i) => window.setButton(i, false), b);
    await waitFrames(page, 2);
  };
  await waitFrames(page, 5);
  assert.ok(page.log.some((l) => l.startsWith('[ombrix] controller 0:')), page.log.join('\n'));
  await button(15);  // D-pad right: the second game
  await button(0);  // A starts it
  assert.equal(await page.title(), TITLES[1]);
  await page.close();
});

test('on a screen with two pixels to the page\'s one, the picture uses the screen\'s pixels', async () => {
  const page = await openPage('?seed=5', null, 2);
  await waitFrames(page, 20);
  const picture = await pictureOf(page);
  assert.ok(picture.k >= 6, `scale ${picture.k}: the picture should fill the screen's pixels`);
  assert.equal(showsStill(picture, await nativeStill(['--seed', '5'], 600, 20)), true);
  await page.close();
});

// The page in a real browser: headless chromium, driven through its DevTools
// protocol, loads build/web from a static server on 127.0.0.1, and the test
// plays it with key presses. The browser's frames follow its own clock, so a
// picture is held against the native build's pixels that never change on
// that screen (over hundreds of frames of the same seed), and the options
// panel, which is drawn whole over whatever is under it, byte for byte.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { WEB } from './common.mjs';
import {
  base, browser, frameOf, missing, stalled, nativeShot, nativeStill, openPage, panelMismatches, pictureOf,
  press, scanlineShare, showsStill, startBrowser, startPlay, stopBrowser, waitFrames,
} from './browser.mjs';

const REPO = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

before(startBrowser);
after(stopBrowser);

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

test('F11 takes the page to fullscreen while the key is still down, and back', async () => {
  const page = await openPage('?seed=5');
  for (const on of [true, false]) {
    await page.keyboard.down('F11');
    await page.waitForFunction((o) => (document.fullscreenElement !== null) === o,
      { timeout: 10000 }, on);
    await page.keyboard.up('F11');
    await waitFrames(page, 3);
  }
  assert.equal((await page.evaluate(() => Module.state)).game, '', 'nothing else acted');
  await page.close();
});

test('the footer names the keys on one line at 1280 pixels, with room for a wider font', async () => {
  const page = await openPage('?seed=5', { viewport: { width: 1280, height: 800,
    deviceScaleFactor: 1 } });
  const bar = await page.$eval('#bar', (e) => {
    const text = document.createRange();
    text.selectNodeContents(e);
    return { rows: Math.round(e.clientHeight / parseFloat(getComputedStyle(e).lineHeight)),
      width: text.getBoundingClientRect().width };
  });
  assert.equal(bar.rows, 1);
  assert.ok(bar.width <= 0.9 * 1280 - 20, `${bar.width} pixels wide`);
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
  const page = await openPage('?seed=5', { prepare: () => {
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
  } });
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
  const page = await openPage('?seed=5', { viewport: { width: 1000, height: 800, deviceScaleFactor: 2 } });
  await waitFrames(page, 20);
  const picture = await pictureOf(page);
  assert.ok(picture.k >= 6, `scale ${picture.k}: the picture should fill the screen's pixels`);
  assert.equal(showsStill(picture, await nativeStill(['--seed', '5'], 600, 20)), true);
  await page.close();
});

test('the key that starts the program does not play, and Enter on the launcher then does', async () => {
  const page = await openPage('?seed=5', { start: false });
  await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.Module && Module.frame >= 30, { timeout: 30000 });
  assert.equal((await page.evaluate(() => Module.state)).game, '', 'still on the launcher');
  assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running');
  await press(page, 'Enter');
  assert.equal(await page.evaluate(() => Module.state.game), 'drop');
  await page.close();
});

test('only the keys the games use are kept from the browser', async () => {
  // The events as the page got them: after all listeners, whether anyone
  // kept the browser from acting on them.
  const page = await openPage('?seed=5', { prepare: () => {
    window.keyEvents = [];
    window.addEventListener('keydown', (e) => window.keyEvents.push(e), true);
  } });
  const prevented = async (key, modifier) => {
    await page.evaluate(() => { window.keyEvents = []; });
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    if (modifier) await page.keyboard.up(modifier);
    await waitFrames(page, 2);
    return page.evaluate((k) => window.keyEvents.filter((e) => e.key === k || e.code === k)
      .map((e) => e.defaultPrevented), key);
  };
  for (const [key, modifier] of [['F5'], ['r', 'Control'], ['l', 'Control'], ['f', 'Control'],
    ['c', 'Control'], ['=', 'Control'], ['ArrowLeft', 'Alt'], ['Tab'], ['F1'], ['PageDown'],
    ['End']])
    assert.deepEqual(await prevented(key, modifier), [false], `${modifier || ''} ${key}`);
  for (const key of ['ArrowDown', 'ArrowUp', 'F3', 'F3'])
    assert.deepEqual(await prevented(key), [true], key);
  assert.equal((await page.evaluate(() => Module.state)).game, '');
  await page.close();
});

test('sound stops while the tab is hidden and comes back with it', async () => {
  const page = await openPage('?seed=5');
  const audio = () => page.evaluate(() => Module.SDL2.audioContext.state);
  assert.equal(await audio(), 'running');
  const other = await page.browser().newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.hidden && Module.SDL2.audioContext.state === 'suspended',
    { timeout: 10000 });
  await page.bringToFront();
  await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { timeout: 10000 });
  await other.close();
  await page.close();
});

test('the query string\'s options, with 0, false, off and no as off', async () => {
  const page = await openPage('', { start: false });
  const cases = [
    ['?demo', ['--demo']], ['?demo=1', ['--demo']], ['?demo=yes', ['--demo']],
    ['?demo=0', []], ['?demo=false', []], ['?demo=OFF', []], ['?demo=no', []],
    ['?no-scanlines=0', []], ['?no-scanlines', ['--no-scanlines']],
    ['?game=runner&level=3&players=2&seed=9&other=1',
      ['--game', 'runner', '--players', '2', '--level', '3', '--seed', '9']],
  ];
  for (const [query, args] of cases) {
    assert.deepEqual(await page.evaluate((q) => {
      params = new URLSearchParams(q);
      return startArgs();
    }, query), args, query);
  }
  await page.close();
});

test('the address follows what is played, so that it starts the same game', async () => {
  const page = await openPage('?demo=1');
  const seed = await page.evaluate(() => Module.state.seed);
  assert.ok(seed > 0);
  assert.match(await page.$eval('#seed', (e) => e.textContent), new RegExp(`seed ${seed}`));
  assert.equal(new URL(page.url()).search, `?players=1&seed=${seed}&demo=1`);
  await press(page, 'ArrowRight');
  await press(page, 'Enter');
  assert.equal(new URL(page.url()).search, `?game=capsule&players=1&seed=${seed}&demo=1`);
  await page.close();
});

test('a failed load says what went wrong on the page', async (t) => {
  await t.test('from a file', async () => {
    const page = await browser.newPage();
    await page.goto(`file://${WEB}/index.html`);
    await page.waitForFunction(() => /over HTTP/.test(document.getElementById('status').textContent),
      { timeout: 10000 });
    await page.close();
  });
  await t.test('without its .wasm', async () => {
    missing.add('ombrix.wasm');
    try {
      const page = await openPage('', { start: false });
      await page.waitForFunction(() => /ombrix\.wasm could not be loaded \(HTTP 404\)/.test(
        document.getElementById('status').textContent), { timeout: 10000 });
      assert.equal(await page.$eval('#play', (e) => e.hidden), true);
      await page.close();
    } finally {
      missing.delete('ombrix.wasm');
    }
  });
});

test('after one visit the page plays offline', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${base}/index.html?seed=5`);
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.ready;
    const cache = await caches.open('ombrix');
    return reg.active && (await cache.keys()).length >= 7;
  }, { timeout: 30000 });
  await page.setOfflineMode(true);
  await page.reload();
  await startPlay(page);
  await waitFrames(page, 10);
  await page.setOfflineMode(false);
  await context.close();
});

test('a network that answers nothing gives way to the kept files', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${base}/index.html?seed=5`);
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.ready;
    const cache = await caches.open('ombrix');
    return reg.active && (await cache.keys()).length >= 7;
  }, { timeout: 30000 });
  stalled.on = true;
  try {
    await page.reload({ timeout: 30000 });
    await startPlay(page);
  } finally {
    stalled.on = false;
    await context.close();
  }
});

test('the README\'s server sends the page compressed, and it plays', async () => {
  const port = 20000 + (process.pid % 20000);
  const server = spawn('bash', [join(REPO, 'tools/web.sh'), 'serve', String(port)],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve, reject) => {
      server.stdout.on('data', (d) => { if (/serving/.test(d)) resolve(); });
      server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
    });
    const res = await fetch(`http://127.0.0.1:${port}/ombrix.wasm`,
      { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(res.headers.get('content-encoding'), 'gzip');
    assert.equal(res.headers.get('content-type'), 'application/wasm');
    assert.ok(Buffer.from(await res.arrayBuffer()).equals(readFileSync(join(WEB, 'ombrix.wasm'))));
    // HEAD as GET, without the body.
    const head = await fetch(`http://127.0.0.1:${port}/ombrix.wasm`,
      { method: 'HEAD', headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get('content-length'), res.headers.get('content-length'));
    assert.equal((await head.arrayBuffer()).byteLength, 0);
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/?seed=5`);
    await startPlay(page);
    await waitFrames(page, 10);
    await page.close();
  } finally {
    server.kill();
  }
});

// Every picture the page's canvas is given, counted.
function countPuts() {
  window.puts = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    ++window.puts;
    return put.apply(this, args);
  };
}

test('on a screen faster than the steps, a frame without a step draws nothing', async (t) => {
  // Animation frames at about 120 a second.
  const page = await openPage('?game=drop&players=2&demo&seed=5', { prepare: [() => {
    window.ticks = 0;
    window.requestAnimationFrame = (cb) => setTimeout(() => cb(performance.now(), ++window.ticks), 8);
  }, countPuts] });
  await waitFrames(page, 10);
  const count = () => page.evaluate(() => ({ steps: Module.frame, puts: window.puts,
    ticks: window.ticks, ms: performance.now() }));
  const a = await count();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const b = await count();
  const steps = b.steps - a.steps, puts = b.puts - a.puts, ticks = b.ticks - a.ticks;
  t.diagnostic(`${ticks} frames, ${steps} steps and ${puts} pictures in ${(b.ms - a.ms).toFixed(0)} ms`);
  assert.ok(steps > 30 && ticks > 1.5 * steps, `${ticks} frames for ${steps} steps`);
  assert.ok(puts > 0 && puts <= steps, `${puts} pictures for ${steps} steps`);
  await page.close();
});

test('a picture that does not change is not drawn again', async () => {
  const page = await openPage('?game=drop&players=2&demo&seed=5', { prepare: countPuts });
  await press(page, 'Enter');
  assert.equal(await page.evaluate(() => Module.state.overlay), true);
  await waitFrames(page, 10);
  const before = await page.evaluate(() => window.puts);
  await waitFrames(page, 60);
  assert.equal(await page.evaluate(() => window.puts), before, 'the overlay\'s still picture');
  // A new size of the stage puts it again, whole, at the new place.
  await page.setViewport({ width: 700, height: 600, deviceScaleFactor: 1 });
  await page.waitForFunction((n) => window.puts > n && Module.placed.scale === 2, { timeout: 10000 },
    before);
  await page.close();
});

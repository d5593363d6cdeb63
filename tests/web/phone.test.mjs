// The page on screens of every kind: phones held upright and sideways with
// touch, desktop screens at fractional pixel ratios, and a window as small as
// the picture. Everywhere the picture must be the native build's, pixel for
// pixel, at a whole scale from a screen pixel's edge; on a touch screen the
// on-screen controls must play the games.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  nativeStill, openPage, pictureOf, scanlineShare, showsStill, startBrowser, startPlay,
  stopBrowser, waitFrames,
} from './browser.mjs';

before(startBrowser);
after(stopBrowser);

const IDS = ['drop', 'capsule', 'runner'];

const phone = (width, height, deviceScaleFactor) =>
  ({ width, height, deviceScaleFactor, isMobile: true, hasTouch: true });

test('the picture is exact at every pixel ratio, upright and sideways', async (t) => {
  const launcher = await nativeStill(['--seed', '5'], 600, 20);
  const screens = [
    ['desktop at 1', { width: 1000, height: 800, deviceScaleFactor: 1 }],
    ['desktop at 1.25', { width: 1000, height: 800, deviceScaleFactor: 1.25 }],
    ['desktop at 1.5', { width: 901, height: 677, deviceScaleFactor: 1.5 }],
    ['window of 320 x 240', { width: 320, height: 240, deviceScaleFactor: 1 }],
    ['window of 400 x 300', { width: 400, height: 300, deviceScaleFactor: 1 }],
    ['phone upright at 2', phone(375, 667, 2)],
    ['phone upright at 2.625', phone(412, 915, 2.625)],
    ['phone upright at 3', phone(390, 844, 3)],
    ['phone sideways at 2.625', phone(915, 412, 2.625)],
    ['phone sideways at 3', phone(844, 390, 3)],
  ];
  for (const [name, viewport] of screens) {
    await t.test(name, async () => {
      const page = await openPage('?seed=5', { viewport, start: false });
      await startPlay(page, viewport.hasTouch);
      await waitFrames(page, 20);
      const picture = await pictureOf(page);
      assert.equal(showsStill(picture, launcher), true);
      if (picture.k > 1) assert.ok(scanlineShare(picture) > 0.99, 'scanlines at their darkness');
      // The picture takes the largest whole scale its room allows; upright
      // on a phone that is the width of the screen.
      if (viewport.hasTouch && viewport.height > viewport.width)
        assert.equal(picture.k, Math.floor(viewport.width * viewport.deviceScaleFactor / 320));
      const shown = await page.evaluate(() => ({
        touch: document.body.classList.contains('touch'),
        keys: getComputedStyle(document.querySelector('#bar .keys')).display !== 'none',
      }));
      assert.deepEqual(shown, { touch: !!viewport.hasTouch, keys: !viewport.hasTouch },
        'touch controls and their footer on a touch screen alone');
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test('a change of the pixel ratio gives the canvas the new screen pixels at once', async () => {
  const launcher = await nativeStill(['--seed', '5'], 600, 20);
  const page = await openPage('?seed=5');
  await waitFrames(page, 5);
  for (const ratio of [2, 3, 1.25]) {
    await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: ratio });
    // The picture takes the new scale that fills the stage's screen pixels.
    await page.waitForFunction((r) => {
      const box = document.getElementById('stage').getBoundingClientRect();
      const k = Math.min(Math.floor(box.width * r / 320), Math.floor(box.height * r / 240));
      return Module.placed && Module.placed.scale === k;
    }, { timeout: 10000 }, ratio);
    await waitFrames(page, 3);
    const picture = await pictureOf(page);
    assert.ok(picture.k >= Math.floor(2 * ratio), `scale ${picture.k} at a ratio of ${ratio}`);
    assert.equal(showsStill(picture, launcher), true);
    assert.ok(scanlineShare(picture) > 0.99, `scanlines at a ratio of ${ratio}`);
  }
  await page.close();
});

// Touch points on the page, as the screen reports them: every finger down.
async function touch(page, points) {
  page.touchClient ||= await page.createCDPSession();
  await page.touchClient.send('Input.dispatchTouchEvent', {
    type: points.length ? (page.fingers ? 'touchMove' : 'touchStart') : 'touchEnd',
    touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i })),
  });
  page.fingers = points.length;
}

async function centreOf(page, selector) {
  return page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
}

async function hold(page, selectors, frames) {
  const points = [];
  for (const s of selectors) points.push(await centreOf(page, s));
  await touch(page, points);
  await waitFrames(page, frames);
  await touch(page, []);
  await waitFrames(page, 3);
}

// The keys the page saw, in order, as the program's input path gets them.
function watchKeys() {
  window.keysSeen = [];
  for (const type of ['keydown', 'keyup'])
    window.addEventListener(type, (e) => window.keysSeen.push(`${type} ${e.code}`), true);
}

test('on a phone, taps choose a game and the on-screen controls play it', async () => {
  const page = await openPage('?seed=5', { viewport: phone(390, 844, 3), start: false,
    prepare: watchKeys });
  await startPlay(page, true);
  await waitFrames(page, 10);
  const state = () => page.evaluate(() => Module.state);
  for (let g = 0; g < 3; ++g) {
    // A tap in the middle of the game's card.
    const card = await page.evaluate((i) => {
      const c = Module.cards[i], p = Module.placed, ratio = devicePixelRatio;
      const r = document.getElementById('stage').getBoundingClientRect();
      return { x: r.left + (p.x + (c.x + c.w / 2) * p.scale) / ratio,
        y: r.top + (p.y + (c.y + c.h / 2) * p.scale) / ratio };
    }, g);
    await page.touchscreen.tap(card.x, card.y);
    await page.waitForFunction((id) => Module.state.game === id, { timeout: 10000 }, IDS[g]);
    const ref = await nativeStill(['--game', IDS[g], '--seed', '5'], 900, 15);
    await waitFrames(page, 60);
    const before = await pictureOf(page);
    assert.equal(showsStill(before, ref), true, IDS[g]);

    // A direction and a button held together, then each alone.
    await page.evaluate(() => { window.keysSeen = []; });
    await hold(page, ['#dpad [data-dir=right]', '#ab [data-key=KeyX]'], 20);
    const seen = await page.evaluate(() => window.keysSeen);
    assert.deepEqual(seen.filter((k) => k.startsWith('keydown')).sort(),
      ['keydown ArrowRight', 'keydown KeyX'], seen.join(', '));
    assert.equal(seen.length, 4, 'each key goes down and up once');
    for (const s of ['#dpad [data-dir=left]', '#dpad [data-dir=down]', '#ab [data-key=KeyZ]'])
      await hold(page, [s], 20);
    await waitFrames(page, 30);
    assert.ok(!(await pictureOf(page)).rgb.equals(before.rgb), 'the game moved');

    // START opens the options; up to QUIT TO MENU, A.
    await hold(page, ['#sys [data-key=Enter]'], 3);
    assert.equal((await state()).overlay, true);
    await hold(page, ['#dpad [data-dir=up]'], 3);
    await hold(page, ['#ab [data-key=KeyX]'], 3);
    await page.waitForFunction(() => Module.state.game === '' && !Module.state.overlay,
      { timeout: 10000 });
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a diagonal of the d-pad holds both of its directions', async () => {
  const page = await openPage('?seed=5', { viewport: phone(844, 390, 3), start: false,
    prepare: watchKeys });
  await startPlay(page, true);
  await page.evaluate(() => { window.keysSeen = []; });
  const pad = await page.$eval('#dpad', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + r.width * 0.85, y: r.top + r.height * 0.15 };
  });
  await touch(page, [pad]);
  await waitFrames(page, 3);
  await touch(page, []);
  const seen = await page.evaluate(() => window.keysSeen);
  assert.deepEqual(seen.filter((k) => k.startsWith('keydown')).sort(),
    ['keydown ArrowRight', 'keydown ArrowUp']);
  await page.close();
});

test('a sideways phone takes its largest scale from the first layout on', async () => {
  // The first layout used to measure the keyboard's footer, which a touch
  // screen never shows: rows of it in a wide font made the picture one scale
  // too small until the next resize. Here the keys' line is made tall.
  const tallKeys = () => new MutationObserver((_, watch) => {
    if (!document.head) return;
    const style = document.createElement('style');
    style.textContent = '#bar .keys { font-size: 40px; }';
    document.head.appendChild(style);
    watch.disconnect();
  }).observe(document, { childList: true, subtree: true });
  // The stage as the first layout made it, before any resize came.
  const firstLayout = () => window.addEventListener('DOMContentLoaded', () => {
    const box = document.getElementById('stage').getBoundingClientRect();
    window.firstStage = [box.width, box.height];
  });
  const page = await openPage('?seed=5', { viewport: phone(800, 360, 3), start: false,
    prepare: [tallKeys, firstLayout] });
  await startPlay(page, true);
  await waitFrames(page, 5);
  assert.equal((await pictureOf(page)).k, 4);
  assert.deepEqual(await page.evaluate(() => window.firstStage), await page.evaluate(() => {
    const box = document.getElementById('stage').getBoundingClientRect();
    return [box.width, box.height];
  }));
  await page.close();
});

// The page's boxes that must stay on screen, in page pixels.
const boxesOf = (page) => page.evaluate(() =>
  ['#stage', '#dpad', '#ab', '#sys div', '#bar'].flatMap((s) =>
    [...document.querySelectorAll(s)].map((e) => {
      const r = e.getBoundingClientRect();
      return { s, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        shown: getComputedStyle(e).display !== 'none' && r.width > 0 };
    })));

test('the picture and the controls keep to the screen\'s safe area', async () => {
  const launcher = await nativeStill(['--seed', '5'], 600, 20);
  const insets = { left: 44, right: 44, top: 0, bottom: 21 };
  const page = await openPage('?seed=5', { viewport: phone(844, 390, 3), start: false });
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
  await page.reload();
  await startPlay(page, true);
  await waitFrames(page, 10);
  for (const b of await boxesOf(page)) {
    assert.ok(b.shown, b.s);
    assert.ok(b.left >= insets.left && b.right <= 844 - insets.right && b.top >= insets.top &&
      b.bottom <= 390 - insets.bottom, `${b.s} at ${JSON.stringify(b)}`);
  }
  assert.equal(showsStill(await pictureOf(page), launcher), true);
  await page.close();
});

test('on a phone, FULLSCREEN takes the whole page there with its controls', async () => {
  const page = await openPage('?seed=5', { viewport: phone(390, 844, 3), start: false });
  await startPlay(page, true);
  // SELECT opens the options on the launcher; FULLSCREEN is two lines down.
  await hold(page, ['#sys [data-key=ShiftRight]'], 3);
  await hold(page, ['#dpad [data-dir=down]'], 3);
  await hold(page, ['#dpad [data-dir=down]'], 3);
  await hold(page, ['#ab [data-key=KeyX]'], 3);
  await page.waitForFunction(() => document.fullscreenElement === document.documentElement,
    { timeout: 10000 });
  await waitFrames(page, 5);
  const { width, height } = await page.evaluate(() =>
    ({ width: innerWidth, height: innerHeight }));
  for (const b of await boxesOf(page)) {
    assert.ok(b.shown && b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
      `${b.s} at ${JSON.stringify(b)}`);
  }
  // And A again leaves it.
  await hold(page, ['#ab [data-key=KeyX]'], 3);
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 10000 });
  await page.close();
});

// Sharing from the page: a recording as a #replay= link plays to the very
// picture the native build's replay ends on, the page's own recording
// replays natively to the picture the page ended on, and F12 downloads a PNG
// of the canvas's own pixels.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

import { NATIVE, readPng, readPpm, run, tempDir } from './common.mjs';
import {
  nativeStill, openPage, press, showsStill, startBrowser, startPlay, stopBrowser, waitFrames,
} from './browser.mjs';

before(startBrowser);
after(stopBrowser);

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');

// The native replay's last picture: the step before the recording's end.
async function nativeReplayEnd(recording) {
  const dir = tempDir();
  try {
    writeFileSync(join(dir, 'session.rec'), recording);
    const end = +/^end (\d+)$/m.exec(recording.toString())[1];
    const r = await run(NATIVE, ['--replay', 'session.rec', '--headless', '--shot', 'end.ppm',
      '--shot-at', String(end - 1)], dir);
    assert.equal(r.code, 0, r.err.toString());
    return readPpm(readFileSync(join(dir, 'end.ppm')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Waits for the session to end, then reads the last picture the start screen
// keeps: the middle of each k x k block of the canvas copy.
async function lastPicture(page) {
  await page.waitForFunction(() => window.Module === null, { timeout: 60000 });
  const g = await page.evaluate(() => {
    const c = document.getElementById('last');
    return { w: c.width, h: c.height,
      px: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };
  });
  const k = Math.max(1, Math.min(Math.floor(g.w / 320), Math.floor(g.h / 240)));
  const ox = Math.trunc((g.w - 320 * k) / 2), oy = Math.trunc((g.h - 240 * k) / 2);
  const rgb = Buffer.alloc(320 * 240 * 3);
  for (let y = 0; y < 240; ++y) {
    for (let x = 0; x < 320; ++x) {
      const i = 4 * ((oy + y * k + (k >> 1)) * g.w + ox + x * k + (k >> 1));
      rgb.set(g.px.slice(i, i + 3), 3 * (y * 320 + x));
    }
  }
  return rgb;
}

test('a #replay= link plays to the native replay\'s last picture', async () => {
  const dir = tempDir();
  let recording;
  try {
    const r = await run(NATIVE, ['--game', 'drop', '--players', '2', '--seed', '9', '--frames',
      '300', '--script', '10-40:left,50:a,60-90:right,100:a,120-200:down,30-90:right@1,95:a@1',
      '--record', 'session.rec'], dir);
    assert.equal(r.code, 0, r.err.toString());
    recording = readFileSync(join(dir, 'session.rec'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const page = await openPage(`#replay=${base64url(deflateSync(recording))}`, { start: false });
  assert.match(await page.$eval('#play', (e) => e.textContent),
    /watch the replay/, 'the start screen says what the link plays');
  await startPlay(page);
  assert.ok((await lastPicture(page)).equals((await nativeReplayEnd(recording)).rgb));
  assert.match(await page.$eval('#status', (e) => e.textContent), /replay is over/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the page\'s recording, as a file and as a link, replays to the page\'s last picture', async () => {
  const page = await openPage('?seed=5');
  await press(page, 'ArrowRight');
  await press(page, 'Enter');
  for (const key of ['ArrowLeft', 'x', 'ArrowDown', 'ArrowRight', 'x'])
    await press(page, key, 12);
  await press(page, 'Escape');
  await page.keyboard.press('Escape');
  const shown = await lastPicture(page);
  const recording = Buffer.from(await page.evaluate(() => Array.from(lastRecording)));
  assert.match(recording.toString(), /^ombrix-recording 1\n/);
  assert.ok(shown.equals((await nativeReplayEnd(recording)).rgb), 'the native replay\'s end');

  // The link the page makes holds the same recording.
  assert.equal(await page.$eval('#after', (e) => e.hidden), false);
  await page.click('#share');
  await page.waitForFunction(() => location.hash.startsWith('#replay='), { timeout: 10000 });
  const hash = new URL(page.url()).hash.slice('#replay='.length);
  assert.ok(inflateSync(Buffer.from(hash, 'base64url')).equals(recording));
  await page.close();
});

test('F12 downloads a PNG of the canvas\'s pixels', async () => {
  const page = await openPage('?seed=5');
  await page.evaluate(() => {
    window.omxDownload = (blob, name) => blob.arrayBuffer().then((b) => {
      window.downloaded = { name, bytes: Array.from(new Uint8Array(b)) };
    });
  });
  await waitFrames(page, 20);
  await press(page, 'F12');
  await page.waitForFunction(() => window.downloaded, { timeout: 10000 });
  const file = await page.evaluate(() => window.downloaded);
  assert.match(file.name, /^ombrix-\d{8}-\d{6}\.png$/);
  const png = readPng(Buffer.from(file.bytes));
  assert.deepEqual([png.w, png.h], [320, 240]);
  assert.equal(showsStill(png, await nativeStill(['--seed', '5'], 600, 20)), true);
  await page.close();
});

test('a damaged link or a refused recording says why, and the page still plays', async (t) => {
  const dir = tempDir();
  let link;
  try {
    const r = await run(NATIVE, ['--game', 'drop', '--seed', '9', '--frames', '200', '--record',
      'session.rec'], dir);
    assert.equal(r.code, 0, r.err.toString());
    link = base64url(deflateSync(readFileSync(join(dir, 'session.rec'))));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const cut = (n) => link.slice(0, n);
  const damaged = /^The replay link is damaged\.$/;
  const cases = [
    // 4n+1 characters are no base64 at all.
    ['five characters', 'AAAAA', damaged],
    ['a link cut to 4n+1 characters', cut(4 * Math.floor(link.length / 8) + 1), damaged],
    ['a link cut short', cut(Math.floor(link.length / 2)), damaged],
    ['a link to what is no recording', base64url(deflateSync('hello\n')),
      /^The recording is refused at line 1: not an ombrix recording/],
  ];
  for (const [name, data, said] of cases) {
    await t.test(name, async () => {
      const page = await openPage(`#replay=${data}`, { start: false });
      await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
      if (said !== damaged) await page.click('#play');
      const status = () => page.$eval('#status', (e) => [e.textContent, e.className]);
      await page.waitForFunction((re) => new RegExp(re).test(
        document.getElementById('status').textContent), { timeout: 30000 }, said.source);
      // Still said a while later, in red.
      await new Promise((resolve) => setTimeout(resolve, 300));
      const [text, kind] = await status();
      assert.match(text, said);
      assert.equal(kind, 'error');
      assert.deepEqual(page.errors, []);
      await startPlay(page);
      await page.close();
    });
  }
  await t.test('a dropped file that is no recording', async () => {
    const page = await openPage('', { start: false });
    await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
    await page.evaluate(() => {
      const files = new DataTransfer();
      files.items.add(new File(['ombrix-recording 1\nprogram 1.0.0\nsteps\n'], 'x.rec'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, cancelable: true }));
    });
    await page.waitForFunction(() => /^The recording is refused at line \d+: ./.test(
      document.getElementById('status').textContent), { timeout: 30000 });
    await page.close();
  });
});

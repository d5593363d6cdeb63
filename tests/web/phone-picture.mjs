// Makes docs/web-phone.png: the page on an emulated phone held upright, in
// the runner's demo, with its touch controls. Not a test.
//   node tests/web/phone-picture.mjs [build/web] [docs/web-phone.png]
import { resolve } from 'node:path';

process.env.OMBRIX_WEB ||= resolve(process.argv[2] || 'build/web');
const out = resolve(process.argv[3] || 'docs/web-phone.png');
const { openPage, startBrowser, startPlay, stopBrowser, waitFrames } = await import('./browser.mjs');

await startBrowser();
const page = await openPage('?game=runner&demo&seed=5', { start: false,
  viewport: { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
await startPlay(page, true);
await waitFrames(page, 400);
await page.screenshot({ path: out });
await stopBrowser();
console.log(out);

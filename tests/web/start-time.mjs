// Measures the page's start: from the start of the page's load to its first
// launcher frame, in headless chromium, five times, each a first visit (a
// fresh browser context, so nothing compiled is reused); the start screen is
// clicked as soon as it offers to play. Prints each and the median. Used by
// bench/web.sh, not a test.
//   node tests/web/start-time.mjs [build/web]
import { resolve } from 'node:path';

process.env.OMBRIX_WEB = resolve(process.argv[2] || 'build/web');
const web = await import('./browser.mjs');

await web.startBrowser();
const times = [];
for (let i = 0; i < 5; ++i) {
  const context = await web.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  await page.goto(`${web.base}/index.html`);
  await web.startPlay(page);
  times.push(await page.evaluate(() => Module.firstFrameMs));
  await context.close();
}
await web.stopBrowser();
const sorted = [...times].sort((a, b) => a - b);
console.log(`page start to first launcher frame: ${times.map((t) => t.toFixed(0)).join(', ')} ms` +
  ` (median ${sorted[2].toFixed(0)} ms)`);

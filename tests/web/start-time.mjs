// Measures the page's start: from the start of the page's load to its first
// launcher frame, in headless chromium, five times, each a first visit (a
// fresh browser context, so nothing compiled is reused); the start screen is
// clicked as soon as it offers to play. Prints each and the median. Used by
// bench/web.sh, not a test.
//   node tests/web/start-time.mjs [build/web]
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const root = resolve(process.argv[2] || 'build/web');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
const server = createServer((req, res) => {
  const path = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  try {
    const body = readFileSync(join(root, path));
    res.writeHead(200, { 'Content-Type': TYPES[extname(path)] || 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
});
const times = [];
for (let i = 0; i < 5; ++i) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1000, height: 800 });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => !document.getElementById('play').hidden, { timeout: 60000 });
  await page.click('#play');
  await page.waitForFunction(() => window.Module && Module.frame >= 1, { timeout: 60000 });
  times.push(await page.evaluate(() => Module.firstFrameMs));
  await context.close();
}
await browser.close();
server.close();
const sorted = [...times].sort((a, b) => a - b);
console.log(`page start to first launcher frame: ${times.map((t) => t.toFixed(0)).join(', ')} ms` +
  ` (median ${sorted[2].toFixed(0)} ms)`);

// Shared by the web tests: where the two builds are, running a program into
// a folder of its own, PPM and PNG pictures as pixel arrays, and the pixels of
// a run that never change.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';

export const NATIVE = resolve(process.env.OMBRIX_NATIVE || 'build/release/ombrix');
export const WEB = resolve(process.env.OMBRIX_WEB || 'build/web');

export function tempDir() {
  return mkdtempSync(join(tmpdir(), 'ombrix-web-'));
}

// Runs `cmd args` in `cwd`; resolves to the exit code and both streams as
// bytes.
export function run(cmd, args, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [], err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (code) =>
      resolve({ code, out: Buffer.concat(out), err: Buffer.concat(err) }));
  });
}

// The WebAssembly build under node.
export function runWeb(args, cwd) {
  return run(process.execPath, [join(WEB, 'ombrix.js'), ...args], cwd);
}

// One headless run of the native program and one of the WebAssembly build
// under node, each in a fresh folder with an empty `shots` folder in it.
export async function runBoth(args) {
  const dirs = [tempDir(), tempDir()];
  for (const d of dirs) mkdirSync(join(d, 'shots'));
  const [native, web] = await Promise.all([run(NATIVE, args, dirs[0]), runWeb(args, dirs[1])]);
  native.dir = dirs[0];
  web.dir = dirs[1];
  return { native, web };
}

// Every file a run wrote, by name relative to its folder.
export function filesOf(dir) {
  const files = {};
  const walk = (rel) => {
    for (const e of readdirSync(join(dir, rel), { withFileTypes: true })) {
      const name = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(name);
      else files[name] = readFileSync(join(dir, name));
    }
  };
  walk('');
  return files;
}

// A binary PPM (P6) as {w, h, rgb}.
export function readPpm(bytes) {
  const head = bytes.subarray(0, 32).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!head) throw new Error('not a P6 picture');
  return { w: +head[1], h: +head[2], rgb: bytes.subarray(head[0].length) };
}

// An 8-bit RGB or RGBA PNG, not interlaced (what the browser's screenshots
// are), as {w, h, rgb}.
export function readPng(bytes) {
  let pos = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (pos < bytes.length) {
    const len = bytes.readUInt32BE(pos);
    const kind = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      type = data[9];
      if (data[8] !== 8 || (type !== 2 && type !== 6) || data[12] !== 0)
        throw new Error('unexpected PNG format');
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3;
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * bpp;
  const px = Buffer.alloc(stride * h);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? px[y * stride + i - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= bpp ? px[(y - 1) * stride + i - bpp] : 0;
      let v = src[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(w * h * 3);
  for (let i = 0; i < w * h; ++i) px.copy(rgb, i * 3, i * bpp, i * bpp + 3);
  return { w, h, rgb };
}

// The pixels that are the same in every picture of a run: what a picture of
// the same screen must show, whatever moved in it meanwhile. Takes the
// pictures' files one at a time, and returns the first picture and one flag
// per pixel.
export function stillPixels(paths) {
  const first = readPpm(readFileSync(paths[0]));
  const still = new Uint8Array(first.w * first.h).fill(1);
  for (const path of paths.slice(1)) {
    const p = readPpm(readFileSync(path));
    for (let i = 0; i < still.length; ++i) {
      if (p.rgb[3 * i] !== first.rgb[3 * i] || p.rgb[3 * i + 1] !== first.rgb[3 * i + 1] ||
          p.rgb[3 * i + 2] !== first.rgb[3 * i + 2])
        still[i] = 0;
    }
  }
  return { first, still };
}

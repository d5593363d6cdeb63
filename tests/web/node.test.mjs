// The WebAssembly build under node against the native build: the same
// headless runs must give the same exit code, the same standard output and
// error and the same screenshots, byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';

import { NATIVE, filesOf, run, runBoth, runWeb, tempDir } from './common.mjs';

const runNative = (args, dir) => run(NATIVE, args, dir);

// A fixed pseudo-random script of presses and holds for both players;
// player 1 never presses B or Select, which would quit the launcher or open
// its options at random.
function randomScript(seed, frames, pieces) {
  const p1 = ['up', 'down', 'left', 'right', 'a', 'a', 'start'];
  const p2 = ['up', 'down', 'left', 'right', 'a', 'b'];
  let s = seed >>> 0;
  const next = (n) => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return (s >>> 8) % n;
  };
  const out = [];
  for (let i = 0; i < pieces; ++i) {
    const from = next(frames), len = next(40), second = next(3) === 0;
    const name = second ? p2[next(6)] : p1[next(7)];
    out.push(`${from}${len > 0 ? `-${from + len}` : ''}:${name}${second ? '@1' : ''}`);
  }
  return out.join(',');
}

// The options overlay from the launcher and from a game: walk its lines,
// change the volumes and the scanlines, close it, then QUIT TO MENU.
const OVERLAY_TOUR =
  '20:select,30:down,40:a,50:down,60-80:right,90:down,100-110:left,120:b,' +
  '150:right,160:a,200:down,210:right,220:up,230:a,400:start,410:down,420:a,430:down,' +
  '440-470:left,480:b,600-640:right,700:start,710:up,720:a,730:b,760:left,770:a,900:start,' +
  '910:up,920:up,930:a';

const shots = (every) => ['--shot-dir', 'shots', '--shot-every', String(every)];

const RUNS = [
  ['launcher and the overlay', ['--frames', '1200', '--seed', '11', '--debug', '30',
    '--script', OVERLAY_TOUR, ...shots(60)]],
  ['self-checks', ['--selfcheck']],
  ['audio self-test', ['--frames', '1', '--audio-selftest']],
  ['game list', ['--list-games']],
  // The desktop's GIF encoder, built for WebAssembly: the same bytes.
  ['a drop clip', ['--game', 'drop', '--players', '2', '--demo', '--seed', '7', '--frames', '900',
    '--gif', 'clip.gif', '--gif-every', '3']],
  ['a runner clip, scaled', ['--game', 'runner', '--demo', '--seed', '7', '--frames', '600',
    '--gif', 'clip.gif', '--gif-scale', '2', '--gif-from', '100']],
  ['one screenshot', ['--game', 'runner', '--seed', '3', '--frames', '200', '--shot',
    'one.ppm', '--shot-at', '150']],
];
for (const [game, frames] of [['drop', 3000], ['capsule', 3000], ['runner', 3000]]) {
  for (const players of ['1', '2']) {
    RUNS.push([`${game} demo, ${players} player(s)`, ['--game', game, '--players', players,
      '--demo', '--seed', '7', '--frames', String(frames), '--debug', '50', ...shots(300)]]);
    RUNS.push([`${game} scripted, ${players} player(s)`, ['--game', game, '--players', players,
      '--seed', '5', '--frames', String(frames), '--debug', '50', ...shots(300),
      '--script', randomScript(players === '1' ? 17 : 29, frames, 300)]]);
  }
}

test('node runs match the native build byte for byte', { concurrency: 4 }, async (t) => {
  await Promise.all(RUNS.map(([name, args]) =>
    t.test(name, async () => {
      const { native, web } = await runBoth(args);
      try {
        assert.equal(web.code, native.code, `exit code; node said: ${web.err}`);
        assert.ok(web.out.equals(native.out), `standard output:\n${web.out}\n--- native:\n${native.out}`);
        assert.ok(web.err.equals(native.err), `standard error:\n${web.err}\n--- native:\n${native.err}`);
        const nf = filesOf(native.dir), wf = filesOf(web.dir);
        assert.deepEqual(Object.keys(wf).sort(), Object.keys(nf).sort());
        if (args.includes('--shot-dir') || args.includes('--shot'))
          assert.ok(Object.keys(nf).length > 0, 'the run wrote its screenshots');
        for (const f of Object.keys(nf)) assert.ok(wf[f].equals(nf[f]), `${f} differs`);
      } finally {
        rmSync(native.dir, { recursive: true, force: true });
        rmSync(web.dir, { recursive: true, force: true });
      }
    })));
});

test('under node, a run without --frames fails plainly instead of wanting a window', async () => {
  const dir = tempDir();
  const web = await runWeb(['--game', 'drop'], dir);
  rmSync(dir, { recursive: true, force: true });
  assert.equal(web.code, 1);
  assert.match(web.err.toString(), /give --frames N/);
});

test('under node, a PNG capture, which this build cannot encode, fails as a failure', async () => {
  for (const args of [['--shot', 'x.png'], ['--shot-dir', '.', '--shot-every', '5', '--shot-format', 'png']]) {
    const dir = tempDir();
    const web = await runWeb(['--frames', '10', ...args], dir);
    rmSync(dir, { recursive: true, force: true });
    assert.equal(web.code, 1, args.join(' '));
    assert.match(web.err.toString(), /\[ombrix\] FAILED to write .*\.png/);
  }
});

test('under node, files go where the native build puts them, or fail as they fail there', async (t) => {
  const shm = `/dev/shm/ombrix-web-test-${process.pid}`;
  const cases = [
    ['a screenshot into /dev/shm', ['--shot', `${shm}.ppm`], `${shm}.ppm`],
    ['a screenshot into /dev/full', ['--shot', '/dev/full']],
    ['a recording into /dev/full', ['--record', '/dev/full']],
    ['a screenshot into /proc', ['--shot', '/proc/ombrix.ppm']],
    ['a screenshot into /sys', ['--shot', '/sys/ombrix.ppm']],
    ['a screenshot into /dev/null', ['--shot', '/dev/null']],
    ['a replay of /dev/null', ['--replay', '/dev/null']],
  ];
  for (const [name, args, file] of cases) {
    await t.test(name, async () => {
      const run = async (which) => {
        const dir = tempDir();
        try {
          const r = await (which === 'web' ? runWeb : runNative)(
            ['--frames', '5', '--seed', '3', ...args], dir);
          r.file = file ? readFileSync(file) : null;
          return r;
        } finally {
          rmSync(dir, { recursive: true, force: true });
          if (file) rmSync(file, { force: true });
        }
      };
      const native = await run('native');
      const web = await run('web');
      assert.equal(web.code, native.code, `exit code; node said: ${web.err}`);
      // node's file layer refuses a new file in /proc by the folder's mode
      // before the kernel sees the call, so only the reason differs there.
      const line = (r) => name.includes('/proc') ? r.err.toString().replace(/: [^:\n]*$/m, '') : r.err.toString();
      assert.equal(line(web), line(native));
      if (file) assert.ok(web.file.equals(native.file), `${file} differs`);
    });
  }
});

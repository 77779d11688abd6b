// How many times faster than real time renderWav (tonecast.js, in its
// worker) renders a tune in headless Chromium, against the native program
// writing the same WAV file. A measurement, not a test: it prints, and
// fails only when a render does.
//
//   node web_bench.mjs --site DIR --tonecast PATH [--file AY] [--seconds S] [--runs N]
// Without --seconds, the song's own length (tonecast's default).

import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { serve } from './static_server.mjs';

function argument(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 && index + 1 < process.argv.length ? process.argv[index + 1] : fallback;
}

const site = argument('site');
const tonecast = argument('tonecast');
const file = resolve(argument('file', fileURLToPath(new URL('../../examples/demo.ay', import.meta.url))));
const runs = Number(argument('runs', '7'));
const duration = argument('seconds');
const options = duration === undefined ? {} : { seconds: Number(duration) };
const nativeOptions = duration === undefined ? [] : ['-d', duration];
if (!site || !tonecast) {
  console.error('usage: node web_bench.mjs --site DIR --tonecast PATH [--file AY] [--runs N]');
  process.exit(2);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const bytes = readFileSync(file);

const server = await serve(resolve(site));
const browser = await launch();
let browserTimes;
let seconds;
try {
  await browser.page.goto(`${server.url}index.html`);
  ({ browserTimes, seconds } = await browser.page.evaluate(async ({ data, count, options: o }) => {
    const api = await import('./tonecast.js');
    const input = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const plan = await api.plan(input, o);
    await api.renderWav(input, o);  // the worker and the module start once
    const times = [];
    for (let i = 0; i < count; i++) {
      const start = performance.now();
      await api.renderWav(input, o);
      times.push((performance.now() - start) / 1000);
    }
    return { browserTimes: times, seconds: plan.seconds };
  }, { data: bytes.toString('base64'), count: runs, options }));
} finally {
  await browser.close();
  await server.close();
}

const scratch = mkdtempSync(join(tmpdir(), 'tonecast-bench-'));
const nativeTimes = [];
try {
  for (let i = 0; i <= runs; i++) {
    const start = performance.now();
    const run = spawnSync(tonecast, [...nativeOptions, '-o', join(scratch, 'out.wav'), file]);
    if (run.status !== 0) throw new Error(`tonecast failed: ${run.stderr}`);
    if (i > 0) nativeTimes.push((performance.now() - start) / 1000);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const browserTime = median(browserTimes);
const nativeTime = median(nativeTimes);
console.log(`${file}: ${seconds} s of audio, median of ${runs} runs`);
console.log(`browser renderWav: ${(browserTime * 1000).toFixed(1)} ms, ${(seconds / browserTime).toFixed(0)}x real time`);
console.log(`native tonecast:   ${(nativeTime * 1000).toFixed(1)} ms, ${(seconds / nativeTime).toFixed(0)}x real time (whole process, file written)`);
console.log(`native / browser:  ${(browserTime / nativeTime).toFixed(2)}`);

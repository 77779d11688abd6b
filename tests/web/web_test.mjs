// The page and its JavaScript API in headless Chromium, against the native
// `tonecast` program: the song list of real files, WAV bytes equal to
// tonecast's, the page's own download, a file that cannot play, playback
// without underruns, nothing fetched from elsewhere, and a screenshot.
//
//   node web_test.mjs --site DIR --ay DIR --tonecast PATH [--out DIR]
// (or TONECAST_SITE, TONECAST_AY_DIR, TONECAST_BIN, TONECAST_TEST_OUT).
// Chromium is the one on PATH (or CHROMIUM): see browser.mjs.

import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { serve } from './static_server.mjs';

function argument(name, environment) {
  const index = process.argv.indexOf(`--${name}`);
  if (index > 0 && index + 1 < process.argv.length) return process.argv[index + 1];
  return process.env[environment];
}

const site = argument('site', 'TONECAST_SITE');
const ayDir = argument('ay', 'TONECAST_AY_DIR');
const tonecast = argument('tonecast', 'TONECAST_BIN');
const outDir = resolve(argument('out', 'TONECAST_TEST_OUT') || 'web-test-output');
if (!site || !ayDir || !tonecast) {
  console.error('usage: node web_test.mjs --site DIR --ay DIR --tonecast PATH [--out DIR]');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'tonecast-web-test-'));

// The native program's WAV and console text for the same song.
let nativeCount = 0;
function native(file, args) {
  const out = join(scratch, `native-${nativeCount++}.wav`);
  const run = spawnSync(tonecast, [...args, '-o', out, file], { encoding: 'utf8' });
  const text = `${run.stdout}${run.stderr}`;
  const error = /Error: (.*)/.exec(text);
  return { wav: existsSync(out) ? readFileSync(out) : null, text, error: error ? error[1].trim() : null };
}

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok - ${name}`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`not ok - ${name}\n    ${String(error && error.stack ? error.stack : error).replace(/\n/g, '\n    ')}`);
  }
}

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

function equalBytes(actual, expected, what) {
  assert(expected, `${what}: tonecast wrote no file`);
  if (actual.equals(expected)) return;
  let first = 0;
  while (first < Math.min(actual.length, expected.length) && actual[first] === expected[first]) first++;
  throw new Error(`${what}: ${actual.length} bytes against tonecast's ${expected.length}, first difference at byte ${first}`);
}

// The 16-bit samples of a WAV file, interleaved.
function wavSamples(wav) {
  let at = 12;
  while (at + 8 <= wav.length && wav.toString('latin1', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  assert(at + 8 <= wav.length, 'no data chunk');
  const data = wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
  return new Int16Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
}

// The player's held samples of the song playing against tonecast's 16-bit WAV.
async function checkHeldSamples(page, expectedWav, what) {
  const held = await page.evaluate(async () => {
    const { channels } = await window.tonecastPage.player.heldSamples();
    return channels ? channels.map((c) => Array.from(c)) : null;
  });
  assert(held, `${what}: the player holds no rendered song`);
  const expected = wavSamples(expectedWav);
  const count = held.length;
  assert(held[0].length * count === expected.length, `${what}: ${held[0].length} frames of ${count} channels against ${expected.length} samples`);
  for (let i = 0; i < expected.length; i++) {
    if (held[i % count][Math.floor(i / count)] !== expected[i]) {
      throw new Error(`${what}: sample ${i} is ${held[i % count][Math.floor(i / count)]}, tonecast's ${expected[i]}`);
    }
  }
}

const ay = (name) => join(ayDir, name);
const files = {
  demo: fileURLToPath(new URL('../../examples/demo.ay', import.meta.url)),
  zx: ay('Cybernoid1.ay'),
  cpc: ay('Alf_Theme[CPC].ay'),
  cpcMulti: ay('CFL_5_01-11[CPC].ay'),
  beeper: ay('Amino_Harm.ay'),
  beeperSmall: ay('64_Byte_Symphony.ay'),
  badMain: ay('MQM_4_a.ay'),
  noLength: ay('HeadOverHeels.ay'),
};
const broken = join(scratch, 'broken.ay');
writeFileSync(broken, Buffer.from('ZXAYEMUL this is no tune at all'));

// A well-formed .AY file whose one song never writes the sound chip (JR $ at
// #8000), which opens but cannot start: relative big-endian pointers as in
// tests/support/ay_builder.cpp.
function silentPlayer() {
  const bytes = Buffer.alloc(52);
  const word = (at, value) => bytes.writeUInt16BE(value & 0xffff, at);
  const pointer = (at, target) => word(at, target - at);
  bytes.write('ZXAYEMUL', 0, 'latin1');
  bytes[8] = 3;
  pointer(18, 20);              // the song table: name, record
  pointer(22, 24);
  word(24 + 4, 50);             // length in interrupt periods
  pointer(24 + 10, 38);         // points: stack, init, interrupt
  pointer(24 + 12, 44);         // block list, ended by a zero word
  word(38, 0xf000);
  word(40, 0x8000);
  word(44, 0x8000);
  word(46, 2);
  const texts = Buffer.from('Nobody\0\0Silence\0', 'latin1');
  pointer(12, 52);              // author
  pointer(14, 52 + 7);          // misc
  pointer(20, 52 + 8);          // the song's name
  pointer(48, 52 + texts.length);
  return Buffer.concat([bytes, texts, Buffer.from([0x18, 0xfe])]);
}
const silent = join(scratch, 'silent.ay');
writeFileSync(silent, silentPlayer());

// Renders in the page through tonecast.js; the WAV comes back as base64.
async function renderInPage(page, file, options) {
  const base64 = await page.evaluate(async ({ bytes, options: o }) => {
    const api = await import('./tonecast.js');
    const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
    const wav = await api.renderWav(data, o);
    let text = '';
    for (let i = 0; i < wav.length; i += 0x8000) text += String.fromCharCode(...wav.subarray(i, i + 0x8000));
    return btoa(text);
  }, { bytes: readFileSync(file).toString('base64'), options });
  return Buffer.from(base64, 'base64');
}

async function failureInPage(page, file, call, options) {
  return page.evaluate(async ({ bytes, call: name, options: o }) => {
    const api = await import('./tonecast.js');
    const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
    try {
      await api[name](data, o);
      return null;
    } catch (error) {
      return { isError: error instanceof Error, message: error.message };
    }
  }, { bytes: readFileSync(file).toString('base64'), call, options });
}

const server = await serve(resolve(site));
const browser = await launch({ acceptDownloads: true, viewport: { width: 1180, height: 900 } });
const { page } = browser;
const requests = [];
const problems = [];
page.on('request', (request) => requests.push(request.url()));
page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
});

try {
  await check('the page loads and its module starts', async () => {
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.tonecastPage !== undefined, null, { timeout: 10000 });
    assert((await page.title()).includes('Tonecast'), 'no Tonecast in the title');
  });

  await check('load() gives the texts and songs tonecast prints', async () => {
    for (const file of [files.zx, files.cpcMulti, files.noLength]) {
      const info = await page.evaluate(async (bytes) => {
        const api = await import('./tonecast.js');
        return api.load(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)));
      }, readFileSync(file).toString('base64'));
      for (let song = 1; song <= info.songs.length; song++) {
        const text = native(file, ['-s', String(song), '-d', '0']).text;
        const title = new RegExp(`Song ${song}/${info.songs.length}: (.*)`).exec(text);
        assert(title, `${basename(file)}: tonecast printed no title for song ${song}: ${text}`);
        assert(title[1].trim() === info.songs[song - 1].title.trim(),
          `${basename(file)} song ${song}: "${info.songs[song - 1].title}" against "${title[1]}"`);
        const author = /Author: (.*)/.exec(text);
        assert(!author || author[1].trim() === info.author.trim(), `author "${info.author}" against "${author && author[1]}"`);
        const duration = /Song duration: ([0-9.]+) seconds/.exec(text);
        const length = info.songs[song - 1].length;
        if (duration) {
          assert(Math.abs(Number(duration[1]) - length) < 0.006, `song ${song}: length ${length} s against ${duration[1]}`);
        } else {
          assert(length === 0, `song ${song}: length ${length} s where tonecast prints none`);
        }
        assert(info.songs[song - 1].lengthFrames === Math.round(length * 50), 'length in frames is not 50 × seconds');
      }
    }
  });

  await check('the song list shows every song of the opened files, and the file that cannot play', async () => {
    await page.setInputFiles('#file-input', [files.demo, files.zx, files.cpc, files.beeper, broken, silent]);
    await page.waitForFunction(() => window.tonecastPage.files.length === 6, null, { timeout: 20000 });
    const rows = await page.$$eval('#songs tr', (trs) => trs.map((tr) => ({
      failed: tr.classList.contains('failed'),
      cells: [...tr.children].map((td) => td.textContent),
    })));
    const playable = rows.filter((row) => !row.failed);
    assert(playable.length === 1 + 16 + 1 + 1 + 1, `${playable.length} song rows, not 20`);
    const cybernoid = playable.filter((row) => row.cells[1] === 'Cybernoid1.ay');
    assert(cybernoid.length === 16 && cybernoid[2].cells[2] === '3 / 16', `Cybernoid rows: ${JSON.stringify(cybernoid[2])}`);
    const demoRow = playable.find((row) => row.cells[1] === 'demo.ay');
    assert(demoRow.cells[3] === 'Tonecast Boogie' && demoRow.cells[4] === 'Tonecast' && demoRow.cells[5] === '0:19',
      `demo row: ${JSON.stringify(demoRow.cells)}`);
    const cpcRow = playable.find((row) => row.cells[1] === 'Alf_Theme[CPC].ay');
    assert(cpcRow.cells[6] === 'CPC', `the CPC file's machine column says "${cpcRow.cells[6]}"`);
    const beeperRow = playable.find((row) => row.cells[6] === 'ZX beeper');
    assert(beeperRow, 'no row names the beeper tune\'s machine');
    const failed = rows.filter((row) => row.failed);
    const expected = native(broken, []).error;
    assert(expected, 'tonecast accepted the broken file');
    assert(failed.length === 1 && failed[0].cells[1] === 'broken.ay' && failed[0].cells[2].includes(expected),
      `failed rows: ${JSON.stringify(failed)}; tonecast says "${expected}"`);
    const message = await page.textContent('#message');
    assert(await page.isVisible('#message') && message.includes('broken.ay') && message.includes(expected),
      `message: "${message}"`);
  });

  await check('a broken file rejects with the library\'s message, as tonecast prints it', async () => {
    for (const [file, call, options, args] of [
      [broken, 'load', undefined, []],
      [broken, 'renderWav', {}, []],
      [files.badMain, 'renderWav', {}, []],
      [files.zx, 'renderWav', { song: 17 }, ['-s', '17']],
    ]) {
      const failure = await failureInPage(page, file, call, options);
      const expected = native(file, args).error;
      assert(expected, `tonecast accepted ${basename(file)} ${args.join(' ')}`);
      assert(failure && failure.isError, `${call}(${basename(file)}) did not reject with an Error`);
      assert(failure.message === expected, `${call}(${basename(file)}): "${failure.message}" against "${expected}"`);
    }
    const badOption = await failureInPage(page, files.demo, 'renderWav', { bits: '12' });
    assert(badOption && /bits/.test(badOption.message), `bits 12: ${JSON.stringify(badOption)}`);
    const badRate = await failureInPage(page, files.demo, 'renderWav', { rate: 1000 });
    assert(badRate && /rate/.test(badRate.message), `rate 1000: ${JSON.stringify(badRate)}`);
  });

  const cases = [
    ['demo tune, every default', files.demo, {}, []],
    ['ZX: Cybernoid song 3, 10 s, mono, 24-bit', files.zx, { song: 3, seconds: 10, mix: 'mono', bits: '24' },
      ['-s', '3', '-d', '10', '-c', 'mono', '-r', '24']],
    ['ZX: Cybernoid song 1, 5 s after 5 s skipped, channels A and C, forced zx', files.zx,
      { song: 1, seconds: 5, skip: 5, channels: 'AC', machine: 'zx' }, ['-s', '1', '-d', '5', '-k', '5', '-p', 'AC', '-e', 'zx']],
    ['ZX file as zcpc, 8-bit at 22050 Hz', files.zx, { song: 2, seconds: 4, machine: 'zcpc', bits: '8', rate: 22050 },
      ['-s', '2', '-d', '4', '-e', 'zcpc', '-r', '8', '-f', '22050']],
    ['CPC: Alf Theme, 8 s, speaker 3', files.cpc, { seconds: 8, speaker: '3' }, ['-d', '8', '-a', '3']],
    ['CPC: CFL song 2, 6 s, separated, 32-bit float at 48000 Hz, speaker 1', files.cpcMulti,
      { song: 2, seconds: 6, mix: 'separated', bits: '32f', rate: 48000, speaker: '1', machine: 'cpc' },
      ['-s', '2', '-d', '6', '-c', 'separated', '-r', '32f', '-f', '48000', '-a', '1', '-e', 'cpc']],
    ['beeper: Amino Harm, 8 s', files.beeper, { seconds: 8 }, ['-d', '8']],
    ['beeper: 64 Byte Symphony, 6 s, mono at 60 interrupts a second', files.beeperSmall,
      { seconds: 6, mix: 'mono', interruptRate: 60 }, ['-d', '6', '-c', 'mono', '-i', '60']],
  ];
  for (const [name, file, options, args] of cases) {
    await check(`renderWav equals tonecast byte for byte: ${name}`, async () => {
      const expected = native(file, args);
      assert(!expected.error, `tonecast failed: ${expected.error}`);
      equalBytes(await renderInPage(page, file, options), expected.wav, name);
    });
  }

  await check('renderWav reports progress up to the whole render', async () => {
    const calls = await page.evaluate(async (bytes) => {
      const api = await import('./tonecast.js');
      const seen = [];
      await api.renderWav(Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0)), {
        onProgress: (done, total) => seen.push([done, total]),
      });
      return seen;
    }, readFileSync(files.demo).toString('base64'));
    assert(calls.length > 1, `${calls.length} progress calls`);
    const [done, total] = calls[calls.length - 1];
    assert(done === total && total === 19.2 * 44100, `last progress ${done} of ${total}`);
    assert(calls.every((c, i) => i === 0 || c[0] >= calls[i - 1][0]), 'progress went backwards');
  });

  await check('playback: audio flows without underruns, pauses, seeks and follows the keys', async () => {
    await page.click('#songs tr[data-index="0"]');  // the demo tune, by a user's click
    const state = () => page.evaluate(() => {
      const p = window.tonecastPage.player;
      return { position: p.position, underruns: p.underruns, frames: p.framesPlayed, playing: p.playing,
        duration: p.duration, generation: p.generation };
    });
    await page.waitForFunction(() => window.tonecastPage.player.position > 0.5, null, { timeout: 15000 });
    const peak = await page.evaluate(() => new Promise((done) => {
      let highest = 0;
      const player = window.tonecastPage.player;
      const listen = ({ detail }) => { highest = Math.max(highest, detail.peak); };
      player.addEventListener('status', listen);
      setTimeout(() => { player.removeEventListener('status', listen); done(highest); }, 3000);
    }));
    let now = await state();
    assert(now.playing && now.duration === 19.2, `not playing the demo tune: ${JSON.stringify(now)}`);
    assert(now.frames > 3 * 44100, `only ${now.frames} frames played in 3.5 s`);
    assert(peak > 0.05, `the audio is silent (peak ${peak})`);
    assert(now.underruns === 0, `${now.underruns} underruns`);
    await checkHeldSamples(page, native(files.demo, []).wav, 'the demo tune as played');

    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(600);
    const after = await state();
    assert(after.position > now.position + 4.5, `ArrowRight took the position from ${now.position} to ${after.position}`);

    await page.keyboard.press(' ');
    await page.waitForTimeout(300);
    const paused = await state();
    await page.waitForTimeout(700);
    const stillPaused = await state();
    assert(!paused.playing && Math.abs(stillPaused.position - paused.position) < 0.05,
      `space did not pause: ${paused.position} then ${stillPaused.position}`);
    await page.keyboard.press(' ');
    await page.waitForTimeout(800);
    const resumed = await state();
    assert(resumed.playing && resumed.position > stillPaused.position + 0.3, `space did not resume: ${JSON.stringify(resumed)}`);
    await page.click('#play');  // a pause by the button, which keeps the focus
    await page.waitForTimeout(200);
    assert(!(await state()).playing, 'the play button did not pause');
    await page.keyboard.press(' ');  // the key, not a second click of the focused button
    await page.waitForTimeout(400);
    assert((await state()).playing, 'space on the focused play button did not resume');

    await page.keyboard.press('ArrowDown');  // the next song: Cybernoid's first
    await page.waitForFunction(() => window.tonecastPage.player.current && window.tonecastPage.player.current.song === 1
      && window.tonecastPage.player.current.fileKey === 'file-2' && window.tonecastPage.player.position > 1, null,
    { timeout: 15000 });
    await page.waitForFunction(() => document.querySelector('#songs tr.current')?.dataset.index === '1');
    // A new song's render runs while the old one is still fed: no gap either.
    const next = await state();
    assert(next.underruns === 0, `${next.underruns} underruns after the song changed`);
  });

  await check('the channel view draws the three chip channels of the demo tune while it plays', async () => {
    await page.click('#songs tr[data-index="0"]');
    await page.waitForFunction(() => window.tonecastPage.player.current?.fileKey === 'file-1'
      && window.tonecastPage.player.position > 0.2, null, { timeout: 15000 });
    await page.evaluate(() => window.tonecastPage.player.seek(4));
    await page.waitForFunction(() => window.tonecastPage.player.position > 4.5, null, { timeout: 15000 });
    // Pixels of each scope's colour away from its centre line: a waveform, not
    // silence, in at least one of ten frames a tenth of a second apart.
    const moving = await page.evaluate(async () => {
      const most = [0, 0, 0];
      for (let frame = 0; frame < 10; frame++) {
        await new Promise((done) => setTimeout(done, 100));
        for (let c = 0; c < 3; c++) {
          const canvas = document.getElementById(`scope-${c}`);
          const width = canvas.width - 16;
          const { height } = canvas;
          const pixels = canvas.getContext('2d').getImageData(0, 0, width, height).data;
          let count = 0;
          for (let y = 0; y < height; y++) {
            if (Math.abs(y - height / 2) < 4) continue;
            for (let x = 0; x < width; x++) {
              const i = (y * width + x) * 4;
              if (pixels[i + 3] > 0 && Math.max(pixels[i], pixels[i + 1], pixels[i + 2]) > 80) count++;
            }
          }
          most[c] = Math.max(most[c], count);
        }
      }
      return most;
    });
    assert(moving.every((n) => n > 30), `waveform pixels off the centre line, per channel: ${moving}`);
    await page.screenshot({ path: join(outDir, 'web-page.png'), fullPage: false });
  });

  await check('changing the mix mid-song plays on from the same place, without underruns', async () => {
    const before = await page.evaluate(() => window.tonecastPage.player.position);
    await page.selectOption('#mix', 'mono');
    await page.waitForTimeout(1500);
    const after = await page.evaluate(() => ({
      position: window.tonecastPage.player.position,
      underruns: window.tonecastPage.player.underruns,
      mix: window.tonecastPage.player.current.options.mix,
    }));
    assert(after.mix === 'mono' && after.position > before && after.position < before + 3,
      `mix change: ${before} → ${JSON.stringify(after)}`);
    assert(after.underruns === 0, `${after.underruns} underruns`);
    await checkHeldSamples(page, native(files.demo, ['-c', 'mono']).wav, 'the demo tune in mono as played');
  });

  await check('the page\'s WAV download equals tonecast -s N with the page\'s settings', async () => {
    await page.selectOption('#speaker', '2');
    await page.uncheck('#channel-b');
    const [download] = await Promise.all([
      page.waitForEvent('download', { timeout: 60000 }),
      page.click('#download'),
    ]);
    const path = join(scratch, 'download.wav');
    await download.saveAs(path);
    assert(download.suggestedFilename() === 'demo - 1.wav', `named ${download.suggestedFilename()}`);
    const expected = native(files.demo, ['-s', '1', '-c', 'mono', '-p', 'AC', '-a', '2']);
    equalBytes(readFileSync(path), expected.wav, 'download');
  });

  await check('a song that cannot start shows tonecast\'s message, and the player goes on to the next', async () => {
    const expected = native(silent, []).error;
    assert(expected, 'tonecast played the silent player');
    await page.click('#songs tr[data-index="19"]');
    await page.waitForSelector('#songs tr[data-index="19"].failed', { timeout: 15000 });
    const message = await page.textContent('#message');
    assert(await page.isVisible('#message') && message.includes('silent.ay') && message.includes(expected),
      `message: "${message}", tonecast says "${expected}"`);
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => window.tonecastPage.player.current?.song === 1
      && window.tonecastPage.player.position > 0.3, null, { timeout: 15000 });
    assert(!(await page.isVisible('#message')), 'the message stayed after another song started');
  });

  await check('a TurboSound song is listed as such and shows the six channels of its two chips', async () => {
    await page.setInputFiles('#file-input', [ay('Bit_Dance[TS].ay')]);
    await page.waitForFunction(() => [...document.querySelectorAll('#songs tr')]
      .some((tr) => tr.textContent.includes('Bit_Dance')), null, { timeout: 20000 });
    const row = await page.evaluate(() => {
      const tr = [...document.querySelectorAll('#songs tr')].find((r) => r.textContent.includes('Bit_Dance'));
      return { index: tr.dataset.index, machine: tr.cells[6].textContent };
    });
    assert(row.machine === 'ZX TurboSound', `the TurboSound file's machine column says "${row.machine}"`);
    await page.click(`#songs tr[data-index="${row.index}"]`);
    await page.waitForFunction(() => document.querySelectorAll('.channels canvas').length === 6, null, { timeout: 20000 });
    const captions = await page.evaluate(() => [...document.querySelectorAll('.channels figcaption')]
      .map((f) => f.textContent).join(' '));
    assert(captions === 'A1 B1 C1 A2 B2 C2', `the six views are captioned "${captions}"`);
  });

  await check('the served folder is at most 1.5 MB', async () => {
    const { readdirSync, statSync } = await import('node:fs');
    const total = readdirSync(site).reduce((sum, name) => sum + statSync(join(site, name)).size, 0);
    assert(total <= 1.5 * 1024 * 1024, `${total} bytes`);
  });

  await check('nothing was fetched but the site\'s own files, and no error was logged', async () => {
    const foreign = requests.filter((url) => !url.startsWith(server.url) && !url.startsWith('blob:')
      && !url.startsWith('data:'));
    assert(foreign.length === 0, `fetched from elsewhere: ${foreign.join(', ')}`);
    for (const name of ['/', '/app.js', '/tonecast.js', '/tonecast-wasm.wasm', '/playback-worklet.js', '/player-worker.js']) {
      assert(server.served.includes(name), `${name} was never served`);
    }
    assert(problems.length === 0, problems.join('\n'));
  });

  await page.evaluate(() => window.tonecastPage.player.stop());
} finally {
  await browser.close();
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
}

const failed = results.filter((r) => !r.ok).length;
console.log(`screenshot: ${join(outDir, 'web-page.png')}`);
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);

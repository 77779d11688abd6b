// The library in WebAssembly behind one small class, for any JavaScript
// context that may block (a worker, or a test page): every call here runs
// to its end before it returns. The page itself reaches it through
// tonecast.js and the player's worker, never on its main thread.

import createTonecastModule from './tonecast-wasm.js';

const MIXES = { mono: 0, stereo: 1, separated: 2 };
const FORMATS = { 8: 0, 16: 1, 24: 2, '32f': 3 };
const MACHINES = { auto: 0, zx: 1, cpc: 2, zcpc: 3, sam: 4 };
const SPEAKERS = { off: -1, 1: 0, 2: 1, 3: 2 };
// The options a render takes, named as tonecast-batch's (interruptRate for --interrupt-rate).
const OPTION_NAMES = ['song', 'seconds', 'skip', 'mix', 'channels', 'bits', 'rate', 'interruptRate', 'machine',
  'speaker', 'splitChannels'];

// The interrupt rate at which the song list's seconds are given.
export const LIST_RATE_HZ = 50;

let modulePromise = null;

// The compiled module, once per context. `wasm` may give the .wasm's bytes
// or a WebAssembly.Module (a worker can be handed the page's); by default
// the file beside this one is fetched. Emscripten's own loader is bypassed
// because it cannot tell a module worker from no browser at all.
export function loadModule(wasm) {
  if (!modulePromise) {
    const compiled = wasm instanceof WebAssembly.Module ? Promise.resolve(wasm)
      : wasm ? WebAssembly.compile(wasm)
        : fetch(new URL('./tonecast-wasm.wasm', import.meta.url)).then((response) => {
          if (!response.ok) throw new Error(`cannot load tonecast-wasm.wasm (HTTP ${response.status})`);
          return response.arrayBuffer();
        }).then((bytes) => WebAssembly.compile(bytes));
    modulePromise = compiled.then((module) => createTonecastModule({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
    }));
    modulePromise.catch(() => { modulePromise = null; });
  }
  return modulePromise;
}

// The texts of an .AY file are bytes in their author's code page: valid
// UTF-8 sequences are kept and every other byte is read as Windows-1252,
// as tonecast-batch does for its listings.
const cp1252 = new TextDecoder('windows-1252');
const utf8 = new TextDecoder('utf-8', { fatal: true });

function utf8SequenceLength(bytes, pos) {
  const b = bytes[pos];
  let length;
  let min;
  if (b < 0x80) return 1;
  if (b >= 0xc2 && b <= 0xdf) { length = 2; min = 0x80; }
  else if (b >= 0xe0 && b <= 0xef) { length = 3; min = 0x800; }
  else if (b >= 0xf0 && b <= 0xf4) { length = 4; min = 0x10000; }
  else return 0;
  if (pos + length > bytes.length) return 0;
  let code = b & (0xff >> (length + 1));
  for (let i = 1; i < length; i++) {
    const c = bytes[pos + i];
    if ((c & 0xc0) !== 0x80) return 0;
    code = (code << 6) | (c & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

export function decodeFileText(bytes) {
  let text = '';
  let pos = 0;
  while (pos < bytes.length) {
    const length = utf8SequenceLength(bytes, pos);
    if (length > 0) {
      text += utf8.decode(bytes.subarray(pos, pos + length));
      pos += length;
    } else {
      const char = cp1252.decode(bytes.subarray(pos, pos + 1));
      // The five bytes Windows-1252 leaves unassigned, which TextDecoder maps to C1 codes.
      text += [0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(bytes[pos]) ? '\ufffd' : char;
      pos += 1;
    }
  }
  return text;
}

function word(value, table, name, allowed) {
  const key = String(value).toLowerCase();
  if (!Object.prototype.hasOwnProperty.call(table, key)) {
    throw new Error(`${name} must be one of ${allowed}, not "${value}"`);
  }
  return table[key];
}

function number(value, name) {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof n !== 'number' || !Number.isFinite(n)) throw new Error(`${name} must be a number, not "${value}"`);
  return n;
}

// One converter of the library and its opened file.
export class Tonecast {
  constructor(module) {
    this.m = module;
    this.handle = module._tonecast_new();
    if (!this.handle) throw new Error('out of memory');
  }

  static async create(wasm) {
    return new Tonecast(await loadModule(wasm));
  }

  dispose() {
    if (this.handle) this.m._tonecast_free(this.handle);
    this.handle = 0;
  }

  version() {
    return this.m.UTF8ToString(this.m._tonecast_version());
  }

  fileText(pointer) {
    const heap = this.m.HEAPU8;
    let end = pointer;
    while (heap[end] !== 0) end++;
    return decodeFileText(heap.slice(pointer, end));
  }

  // The converter's message for a failed call, else the status's own text.
  error(status) {
    const message = this.m.UTF8ToString(this.m._tonecast_last_message(this.handle));
    return new Error(message || this.m.UTF8ToString(this.m._tonecast_status_text(status)));
  }

  // Opens an .AY file from its bytes and returns its texts and songs.
  open(bytes) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const pointer = this.m._malloc(Math.max(1, data.length));
    if (!pointer) throw new Error('out of memory');
    this.m.HEAPU8.set(data, pointer);
    const status = this.m._tonecast_open_memory(this.handle, pointer, data.length);
    this.m._free(pointer);
    if (status !== 0) throw this.error(status);
    return this.info();
  }

  info() {
    const m = this.m;
    const author = this.fileText(m._tonecast_author(this.handle));
    const songs = [];
    // The machine each song plays on, found as a render would find it.
    const probe = m._tonecast_settings_new();
    for (let song = 0; song < m._tonecast_song_count(this.handle); song++) {
      const lengthFrames = m._tonecast_song_length(this.handle, song);
      const fadeFrames = m._tonecast_song_fade(this.handle, song);
      m._tonecast_settings_set_song(probe, song);
      const machine = m._tonecast_machine(this.handle, probe);
      songs.push({
        title: this.fileText(m._tonecast_song_title(this.handle, song)),
        author,
        machine: machine ? m.UTF8ToString(machine) : '',
        length: lengthFrames / LIST_RATE_HZ,
        fade: fadeFrames / LIST_RATE_HZ,
        lengthFrames,
        fadeFrames,
      });
    }
    m._tonecast_settings_free(probe);
    return {
      author,
      misc: this.fileText(m._tonecast_misc(this.handle)),
      mainSong: m._tonecast_main_song(this.handle) + 1,
      songs,
    };
  }

  // A settings object of the library for the options (see tonecast.js);
  // the caller frees it with _tonecast_settings_free.
  settings(options = {}) {
    for (const name of Object.keys(options)) {
      if (!OPTION_NAMES.includes(name)) throw new Error(`unknown option "${name}"`);
    }
    const m = this.m;
    const settings = m._tonecast_settings_new();
    if (!settings) throw new Error('out of memory');
    const set = (setter, value, name, shown) => {
      if (m[setter](settings, value) !== 0) {
        throw new Error(`${name} out of range: ${shown === undefined ? value : shown}`);
      }
    };
    try {
      const o = options;
      if (o.song !== undefined && o.song !== null) {
        const song = number(o.song, 'song');
        if (!Number.isInteger(song) || song < 1) throw new Error(`song must be 1 or more, not ${o.song}`);
        set('_tonecast_settings_set_song', song - 1, 'song', song);
      }
      if (o.seconds !== undefined && o.seconds !== null && String(o.seconds).toLowerCase() !== 'ay') {
        set('_tonecast_settings_set_duration', number(o.seconds, 'seconds'), 'seconds');
      }
      if (o.skip !== undefined) set('_tonecast_settings_set_skip', number(o.skip, 'skip'), 'skip');
      if (o.mix !== undefined) set('_tonecast_settings_set_mix', word(o.mix, MIXES, 'mix', 'mono, stereo, separated'), 'mix');
      if (o.channels !== undefined) {
        const text = String(o.channels);
        if (/[^abc]/i.test(text)) throw new Error(`channels must be any of A, B and C, not "${text}"`);
        const mask = (/a/i.test(text) ? 1 : 0) | (/b/i.test(text) ? 2 : 0) | (/c/i.test(text) ? 4 : 0);
        set('_tonecast_settings_set_channels', mask, 'channels', text);
      }
      if (o.bits !== undefined) set('_tonecast_settings_set_format', word(o.bits, FORMATS, 'bits', '8, 16, 24, 32f'), 'bits');
      if (o.rate !== undefined) set('_tonecast_settings_set_sample_rate', number(o.rate, 'rate'), 'rate');
      if (o.interruptRate !== undefined) {
        set('_tonecast_settings_set_interrupt_rate', number(o.interruptRate, 'interruptRate'), 'interruptRate');
      }
      if (o.machine !== undefined) {
        set('_tonecast_settings_set_machine', word(o.machine, MACHINES, 'machine', 'auto, zx, cpc, zcpc, sam'), 'machine');
      }
      if (o.speaker !== undefined) {
        set('_tonecast_settings_set_speaker', word(o.speaker, SPEAKERS, 'speaker', 'off, 1, 2, 3'), 'speaker');
      }
      // With mix 'separated': one output per chip channel (six on a SAM or a TurboSound Spectrum).
      if (o.splitChannels !== undefined) set('_tonecast_settings_set_split_channels', o.splitChannels ? 1 : 0, 'splitChannels');
    } catch (error) {
      m._tonecast_settings_free(settings);
      throw error;
    }
    return settings;
  }

  withSettings(options, body) {
    const settings = this.settings(options);
    try {
      return body(settings);
    } finally {
      this.m._tonecast_settings_free(settings);
    }
  }

  // The render's frames, seconds and output channels for the opened file.
  plan(options) {
    return this.withSettings(options, (settings) => this.planOf(settings));
  }

  planOf(settings) {
    const m = this.m;
    const out = m._malloc(16);
    try {
      const status = m._tonecast_web_plan(this.handle, settings, out, out + 8);
      if (status !== 0) throw this.error(status);
      const doubles = new Float64Array(m.HEAPU8.buffer, out, 2);
      return { frames: doubles[0], seconds: doubles[1], channels: m._tonecast_channel_count(settings) };
    } finally {
      m._free(out);
    }
  }

  // Runs a render with Module.onProgress set to onProgress(done, total) in the meantime.
  withProgress(onProgress, body) {
    this.m.onProgress = onProgress || null;
    this.m._tonecast_web_report_progress(this.handle, onProgress ? 1 : 0);
    try {
      return body();
    } finally {
      this.m._tonecast_web_report_progress(this.handle, 0);
      this.m.onProgress = null;
    }
  }

  // The WAV file `tonecast` writes for the same settings, as bytes.
  renderWav(options, onProgress) {
    return this.withSettings(options, (settings) => this.withProgress(onProgress, () => {
      const m = this.m;
      const out = m._malloc(8);
      try {
        const status = m._tonecast_render_wav_memory(this.handle, settings, out, out + 4);
        if (status !== 0) throw this.error(status);
        const words = new Uint32Array(m.HEAPU8.buffer, out, 2);
        const data = words[0];
        const bytes = m.HEAPU8.slice(data, data + words[1]);
        m._tonecast_release(data);
        return bytes;
      } finally {
        m._free(out);
      }
    }));
  }

  // Renders float samples, calling onBlock(channels, frames) with one
  // Float32Array view per channel for each block: the views are valid
  // only during the call. A true return from onBlock stops the render.
  // Returns the plan of the render.
  renderFloats(options, onBlock, onProgress) {
    return this.withSettings(options, (settings) => {
      const plan = this.planOf(settings);
      const m = this.m;
      m.onBlock = (channelsPointer, channelCount, frameCount) => {
        const buffer = m.HEAPU8.buffer;
        const pointers = new Uint32Array(buffer, channelsPointer, channelCount);
        const channels = [];
        for (let i = 0; i < channelCount; i++) channels.push(new Float32Array(buffer, pointers[i], frameCount));
        return onBlock(channels, frameCount) ? 1 : 0;
      };
      try {
        const status = this.withProgress(onProgress, () => m._tonecast_web_render_floats(this.handle, settings));
        if (status !== 0) throw this.error(status);
      } finally {
        m.onBlock = null;
      }
      return plan;
    });
  }
}

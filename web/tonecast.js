// Tonecast in the browser: the library, in WebAssembly, renders .AY files
// exactly as the `tonecast` program does. Every call runs in a worker of
// this module's own, so that the page never waits on a render.
//
//   import { load, renderWav } from './tonecast.js';
//   const info = await load(bytes);
//   const wav = await renderWav(bytes, { song: 2, mix: 'mono', onProgress: (done, total) => {} });
//
// load(bytes) → Promise of { author, misc, mainSong, songs: [{ title, author,
//   length, fade, lengthFrames, fadeFrames }] }: length and fade in seconds
//   at 50 interrupts a second (the frames the file states, divided by 50),
//   0 when the file states none; lengthFrames and fadeFrames are the frames
//   themselves; mainSong is 1-based.
// renderWav(bytes, options) → Promise of the WAV file's bytes (Uint8Array),
//   those of `tonecast -o out.wav` with the same settings. Options, named as
//   tonecast-batch's, each optional:
//     song           1-based, as tonecast -s (default: the file's main song)
//     seconds        seconds recorded, as tonecast -d (default: the song's
//                    own length, else 90 s; 'ay' says the same)
//     skip           seconds skipped first, as -k
//     mix            'mono' | 'stereo' | 'separated' (one 3-channel file)
//     channels       chip channels kept, any of 'A', 'B', 'C' (default 'ABC')
//     bits           '8' | '16' | '24' | '32f'
//     rate           output sample rate in Hz (default 44100)
//     interruptRate  interrupts a second (default 50)
//     machine        'auto' | 'zx' | 'cpc' | 'zcpc'
//     speaker        'off' | '1' | '2' | '3'
//     onProgress     function (doneFrames, totalFrames), called as it goes
//     signal         an AbortSignal that stops the render (the promise
//                    rejects with an AbortError)
// plan(bytes, options) → Promise of { frames, seconds, channels } of that render.
// version() → Promise of the library's version.
// A file the library refuses, or a render it cannot do, rejects with an
// Error whose message is the library's own text.

let worker = null;
let nextId = 1;
const pending = new Map();  // id → { message, resolve, reject, onProgress }

function startWorker() {
  worker = new Worker(new URL('./tonecast-worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }) => {
    const call = pending.get(data.id);
    if (!call) return;
    if (data.type === 'progress') {
      if (call.onProgress) call.onProgress(data.done, data.total);
      return;
    }
    pending.delete(data.id);
    if (data.type === 'error') call.reject(new Error(data.message));
    else call.resolve(data.result);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    const error = new Error(`tonecast worker failed: ${event.message || 'cannot start'}`);
    for (const call of pending.values()) call.reject(error);
    pending.clear();
    worker.terminate();
    worker = null;
  };
  return worker;
}

function copyOf(bytes) {
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes.slice(0));
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  throw new TypeError('the file must be given as an ArrayBuffer or a typed array');
}

function call(type, bytes, options = {}) {
  const { onProgress, signal, ...settings } = options;
  return new Promise((resolve, reject) => {
    if (signal && signal.aborted) {
      reject(new DOMException('the render was stopped', 'AbortError'));
      return;
    }
    const id = nextId++;
    const message = { id, type, bytes: bytes === undefined ? undefined : copyOf(bytes), options: settings,
      progress: Boolean(onProgress) };
    pending.set(id, { message, resolve, reject, onProgress });
    (worker || startWorker()).postMessage(message);
    if (signal) {
      signal.addEventListener('abort', () => {
        if (!pending.has(id)) return;
        pending.delete(id);
        reject(new DOMException('the render was stopped', 'AbortError'));
        // A render cannot be interrupted from outside its worker: that worker goes,
        // and the calls still waiting move to a new one.
        worker.terminate();
        startWorker();
        for (const other of pending.values()) worker.postMessage(other.message);
      }, { once: true });
    }
  });
}

export function load(bytes) {
  return call('load', bytes);
}

export function renderWav(bytes, options = {}) {
  return call('renderWav', bytes, options);
}

export function plan(bytes, options = {}) {
  return call('plan', bytes, options);
}

export function version() {
  return call('version');
}

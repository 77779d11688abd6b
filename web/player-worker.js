// The player's worker: renders the song being played, whole, into memory
// (the library runs far faster than real time), and feeds the playback
// worklet in chunks a few seconds ahead of what it has played. A seek only
// moves the point it feeds from. Renders run to their end, so requests that
// arrive meanwhile are merged: only the last one is carried out.
//
// The song is held as 16-bit samples rounded as tonecast's WAV writer
// rounds them: what plays is the sound of `tonecast -s N`'s WAV file, in
// half the memory of floats (an 11-minute song takes 120 MB).
//
// After the song, the same song is rendered once more with its three chip
// channels separated, at a low rate, for the page's view of the channels.

import { Tonecast } from './tonecast-core.js';

const AHEAD_SECONDS = 3;
const CHUNK_FRAMES = 4096;
const VIEW_RATE = 11025;

const converter = Tonecast.create();
converter.catch(() => {});  // reported by the first request that needs it
let feed = null;            // MessagePort to the worklet
let openedKey = null;       // the file the converter holds
let song = null;            // { key, rate, frames, channels: Float32Array[], rendered, complete }
let stream = null;          // { generation, base, next, started, endSent }
let lastReport = null;      // the worklet's last report: { generation, position, time }
let request = null;         // the newest play or seek not yet carried out

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

// Where the worklet should be now: its last report moved on by the time since.
function estimatedPosition() {
  const now = performance.now();
  if (lastReport && lastReport.generation === stream.generation) {
    return lastReport.position + ((now - lastReport.time) / 1000) * song.rate;
  }
  return stream.base + ((now - stream.started) / 1000) * song.rate;
}

// Sends what the worklet needs to stay AHEAD_SECONDS ahead, as far as the render has got.
function pump() {
  if (!stream || !song || !feed) return;
  const target = Math.min(song.rendered, estimatedPosition() + AHEAD_SECONDS * song.rate);
  while (stream.next < target) {
    const end = Math.min(stream.next + CHUNK_FRAMES, song.rendered);
    if (end - stream.next < CHUNK_FRAMES && !song.complete) break;  // wait for a whole chunk
    const channels = song.channels.map((channel) => channel.slice(stream.next, end));
    feed.postMessage({ type: 'chunk', generation: stream.generation, channels }, channels.map((c) => c.buffer));
    stream.next = end;
  }
  if (song.complete && stream.next >= song.frames && !stream.endSent) {
    feed.postMessage({ type: 'end', generation: stream.generation });
    stream.endSent = true;
  }
}

function startStream(generation, seconds) {
  const base = Math.max(0, Math.min(song.frames, Math.round(seconds * song.rate)));
  stream = { generation, base, next: base, started: performance.now(), endSent: false };
  feed.postMessage({ type: 'start', generation, base });
  pump();
}

// Full-scale floats to 16-bit samples as the WAV writer makes them: the
// product with 32768 limited to the range and rounded half up (Math.round
// is exact floor(v + 0.5)), NaN as silence.
export function toInt16(source, target, at) {
  for (let i = 0; i < source.length; i++) {
    const v = Math.fround(source[i] * 32768);
    target[at + i] = v !== v ? 0 : v <= -32768 ? -32768 : v >= 32767 ? 32767 : Math.round(v);
  }
}

function renderSong(tc, key, options) {
  const plan = tc.plan(options);
  song = {
    key,
    rate: options.rate,
    frames: plan.frames,
    channels: Array.from({ length: plan.channels }, () => new Int16Array(plan.frames)),
    rendered: 0,
    complete: false,
  };
  return plan;
}

function fill(tc, options) {
  tc.renderFloats(options, (channels, frames) => {
    const count = Math.min(frames, song.frames - song.rendered);
    for (let c = 0; c < channels.length; c++) toInt16(channels[c].subarray(0, count), song.channels[c], song.rendered);
    song.rendered += count;
    pump();
  });
  song.complete = true;
  pump();
}

// The separated channels for the view; the player keeps being fed meanwhile.
function renderView(tc, key, options) {
  const { channels: unusedMask, ...rest } = options;
  const viewOptions = { ...rest, mix: 'separated', splitChannels: true, rate: VIEW_RATE };
  const plan = tc.plan(viewOptions);
  // Three chip channels, or six on a SAM or a TurboSound Spectrum: the first block tells.
  let channels = null;
  let done = 0;
  tc.renderFloats(viewOptions, (blocks, frames) => {
    if (!channels) channels = blocks.map(() => new Int16Array(plan.frames));
    const count = Math.min(frames, plan.frames - done);
    for (let c = 0; c < channels.length; c++) toInt16(blocks[c].subarray(0, count), channels[c], done);
    done += count;
    pump();
  });
  if (!channels) channels = Array.from({ length: 3 }, () => new Int16Array(plan.frames));
  post({ type: 'view', key, rate: VIEW_RATE, channels }, channels.map((c) => c.buffer));
}

async function carryOut(job) {
  const tc = await converter;
  if (job.type === 'seek') {
    if (song && song.key === job.key) startStream(job.generation, job.seconds);
    return;
  }
  let phase = 'open';
  try {
    if (openedKey !== job.fileKey) {
      openedKey = null;
      tc.open(job.bytes);
      openedKey = job.fileKey;
    }
    phase = 'render';
    if (song && song.key === job.key && song.complete) {
      post({ type: 'planned', generation: job.generation, key: job.key, seconds: song.frames / song.rate });
      startStream(job.generation, job.seconds);
      return;
    }
    const plan = renderSong(tc, job.key, job.options);
    post({ type: 'planned', generation: job.generation, key: job.key, seconds: plan.seconds });
    startStream(job.generation, job.seconds);
    fill(tc, job.options);
    post({ type: 'rendered', generation: job.generation, key: job.key });
    phase = 'view';
    renderView(tc, job.key, job.options);
  } catch (error) {
    if (phase === 'render') {
      song = null;
      stream = null;
      feed.postMessage({ type: 'stop', generation: job.generation });
    }
    post({ type: 'error', generation: job.generation, key: job.key, phase, message: error.message });
  }
}

function schedule(job) {
  const waiting = request !== null;
  request = job;
  if (waiting) return;
  setTimeout(async () => {
    const next = request;
    request = null;
    await carryOut(next);
  }, 0);
}

self.onmessage = ({ data }) => {
  if (data.type === 'port') {
    feed = data.port;
    feed.onmessage = ({ data: report }) => {
      lastReport = { generation: report.generation, position: report.position, time: performance.now() };
      pump();
    };
  } else if (data.type === 'play' || data.type === 'seek') {
    schedule(data);
  } else if (data.type === 'stop') {
    request = null;
    stream = null;
  } else if (data.type === 'samples') {
    // For the tests: the samples held for the song, once it is rendered.
    const held = song && song.complete ? { key: song.key, channels: song.channels.map((c) => c.slice()) } : { key: null };
    post({ type: 'samples', ...held }, held.key ? held.channels.map((c) => c.buffer) : []);
  }
};

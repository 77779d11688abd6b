// Plays the chunks of 16-bit samples that the player's worker posts to it,
// and tells both the worker and the page how far it has got.
//
// Each stream of chunks has a generation number: a seek or a new song starts
// a new one, and chunks of older generations still under way are dropped.
// An underrun is a quantum that found the queue empty after its stream had
// begun and before the stream's end: it plays silence and is counted.

const REPORT_EVERY = 8;  // quanta (128 frames each) between reports
const SCALE = 1 / 32768;  // 16-bit samples to full-scale floats, exactly

class PlaybackProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.feed = null;        // the worker's port
    this.generation = -1;
    this.queue = [];         // { channels: Int16Array[], offset }
    this.queued = 0;         // frames waiting
    this.base = 0;           // the stream's first frame in the song
    this.played = 0;         // frames of this stream played
    this.state = 'idle';     // idle | waiting | playing | ended
    this.endReceived = false;
    this.underruns = 0;
    this.peak = 0;           // the largest sample played since the last report
    this.framesPlayed = 0;   // samples played in all, for the tests
    this.quanta = 0;
    this.port.onmessage = ({ data }) => this.command(data);
  }

  command(data) {
    if (data.type === 'port') {
      this.feed = data.port;
      this.feed.onmessage = ({ data: message }) => this.command(message);
    } else if (data.type === 'start') {
      this.generation = data.generation;
      this.queue = [];
      this.queued = 0;
      this.base = data.base;
      this.played = 0;
      this.state = 'waiting';
      this.endReceived = false;
    } else if (data.type === 'chunk') {
      if (data.generation !== this.generation || this.state === 'idle') return;
      this.queue.push({ channels: data.channels, offset: 0 });
      this.queued += data.channels[0].length;
      if (this.state === 'waiting') this.state = 'playing';
    } else if (data.type === 'end') {
      if (data.generation !== this.generation) return;
      this.endReceived = true;
      if (this.state === 'waiting') this.state = 'playing';
    } else if (data.type === 'stop') {
      this.generation = data.generation;
      this.queue = [];
      this.queued = 0;
      this.played = 0;
      this.state = 'idle';
    } else if (data.type === 'resetCounters') {
      this.underruns = 0;
      this.framesPlayed = 0;
    }
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const length = output[0].length;
    let written = 0;
    if (this.state === 'playing') {
      while (written < length && this.queue.length > 0) {
        const chunk = this.queue[0];
        const available = chunk.channels[0].length - chunk.offset;
        const count = Math.min(available, length - written);
        for (let c = 0; c < output.length; c++) {
          const source = chunk.channels[Math.min(c, chunk.channels.length - 1)];
          const target = output[c];
          for (let i = 0; i < count; i++) {
            const value = source[chunk.offset + i] * SCALE;
            target[written + i] = value;
            const magnitude = value < 0 ? -value : value;
            if (magnitude > this.peak) this.peak = magnitude;
          }
        }
        chunk.offset += count;
        written += count;
        if (chunk.offset === chunk.channels[0].length) this.queue.shift();
      }
      this.queued -= written;
      this.played += written;
      this.framesPlayed += written;
      if (written < length) {
        if (this.endReceived) {
          this.state = 'ended';
          this.report('ended');
        } else {
          this.underruns++;
        }
      }
    }
    for (let c = 0; c < output.length; c++) output[c].fill(0, written);
    if (++this.quanta % REPORT_EVERY === 0) this.report('status');
    return true;
  }

  report(type) {
    const message = {
      type,
      generation: this.generation,
      position: this.base + this.played,
      queued: this.queued,
      state: this.state,
      underruns: this.underruns,
      framesPlayed: this.framesPlayed,
      peak: this.peak,
    };
    this.peak = 0;
    this.port.postMessage(message);
    if (this.feed) this.feed.postMessage(message);
  }
}

registerProcessor('tonecast-playback', PlaybackProcessor);

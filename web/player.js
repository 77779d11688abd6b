// Plays songs through the Web Audio API: a worker renders them with the
// library and feeds an AudioWorklet, which plays the chunks and reports its
// position. Nothing here renders: the page's own thread only sends commands.
//
// Events (each a CustomEvent whose detail is given):
//   planned  { seconds }            the song's duration, once known
//   status   { position, underruns, framesPlayed, peak, state }
//   ended    {}                     the song played to its end
//   failed   { message }            the song cannot be played
//   view     { rate, channels }     the song's chip channels, separated (Int16Arrays)

export const PLAYBACK_RATE = 44100;  // as `tonecast` renders by default

export class Player extends EventTarget {
  constructor() {
    super();
    this.context = null;
    this.generation = 0;
    this.current = null;      // { fileKey, bytes, song, options, key }
    this.position = 0;        // seconds
    this.duration = 0;
    this.underruns = 0;
    this.framesPlayed = 0;
    this.playing = false;
  }

  // Sets up the audio graph; call it from a user's gesture the first time.
  async start() {
    if (this.context) return;
    const context = new AudioContext({ sampleRate: PLAYBACK_RATE, latencyHint: 'playback' });
    await context.audioWorklet.addModule(new URL('./playback-worklet.js', import.meta.url));
    this.node = new AudioWorkletNode(context, 'tonecast-playback', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
    });
    this.gain = context.createGain();
    if (this.pendingVolume !== undefined) this.gain.gain.value = this.pendingVolume;
    this.node.connect(this.gain).connect(context.destination);
    this.worker = new Worker(new URL('./player-worker.js', import.meta.url), { type: 'module' });
    const channel = new MessageChannel();
    this.worker.postMessage({ type: 'port', port: channel.port1 }, [channel.port1]);
    this.node.port.postMessage({ type: 'port', port: channel.port2 }, [channel.port2]);
    this.node.port.onmessage = ({ data }) => this.onWorklet(data);
    this.worker.onmessage = ({ data }) => this.onWorker(data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.emit('failed', { message: `the player's worker failed: ${event.message || 'cannot start'}` });
    };
    this.context = context;
  }

  get rate() {
    return this.context ? this.context.sampleRate : PLAYBACK_RATE;
  }

  emit(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // Plays song (1-based) of the file from `seconds` on; options as tonecast.js's
  // (mix, channels, machine, speaker). fileKey names the file's bytes.
  async play(fileKey, bytes, song, options, seconds = 0) {
    await this.start();
    const renderOptions = { ...options, song, rate: this.rate };
    const key = `${fileKey}\n${JSON.stringify(renderOptions)}`;
    const sameSong = this.current && this.current.key === key;
    this.current = { fileKey, song, options, key };
    this.generation++;
    if (!sameSong) this.duration = 0;
    this.position = seconds;
    this.playing = true;
    this.worker.postMessage({
      type: 'play', generation: this.generation, fileKey, bytes, key, options: renderOptions, seconds,
    });
    if (this.context.state !== 'running') await this.context.resume();
  }

  seek(seconds) {
    if (!this.current) return;
    const target = Math.max(0, this.duration ? Math.min(seconds, this.duration) : seconds);
    this.generation++;
    this.position = target;
    this.worker.postMessage({ type: 'seek', generation: this.generation, key: this.current.key, seconds: target });
  }

  async pause() {
    this.playing = false;
    if (this.context) await this.context.suspend();
  }

  async resume() {
    if (!this.current) return;
    this.playing = true;
    await this.context.resume();
  }

  stop() {
    if (!this.context) return;
    this.generation++;
    this.playing = false;
    this.current = null;
    this.position = 0;
    this.worker.postMessage({ type: 'stop' });
    this.node.port.postMessage({ type: 'stop', generation: this.generation });
  }

  set volume(value) {
    if (this.gain) this.gain.gain.value = value;
    this.pendingVolume = value;
  }

  // For the tests: the 16-bit samples the worker holds for the song playing.
  heldSamples() {
    return new Promise((resolve) => {
      const listen = ({ data }) => {
        if (data.type !== 'samples') return;
        this.worker.removeEventListener('message', listen);
        resolve(data);
      };
      this.worker.addEventListener('message', listen);
      this.worker.postMessage({ type: 'samples' });
    });
  }

  resetCounters() {
    if (this.node) this.node.port.postMessage({ type: 'resetCounters' });
  }

  onWorklet(report) {
    this.underruns = report.underruns;
    this.framesPlayed = report.framesPlayed;
    if (report.generation === this.generation && report.state !== 'idle' && report.state !== 'waiting') {
      this.position = report.position / this.rate;
    }
    this.emit('status', { ...report, position: this.position });
    if (report.type === 'ended' && report.generation === this.generation) {
      this.playing = false;
      this.emit('ended', {});
    }
  }

  onWorker(message) {
    if (!this.current || message.key !== this.current.key) return;
    if (message.type === 'planned') {
      this.duration = message.seconds;
      this.emit('planned', { seconds: message.seconds });
    } else if (message.type === 'view') {
      this.emit('view', { rate: message.rate, channels: message.channels });
    } else if (message.type === 'error' && message.phase !== 'view') {
      this.playing = false;
      this.current = null;
      this.emit('failed', { message: message.message });
    }
  }
}

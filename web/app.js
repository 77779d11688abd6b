// The page: the song list, the player's controls, the settings, the view
// of the chip channels and the WAV download. Files are read with the
// library through tonecast.js; playback is the Player's.

import { load, renderWav } from './tonecast.js';
import { Player } from './player.js';

const $ = (id) => document.getElementById(id);
const player = new Player();
const files = [];           // { key, name, bytes, info, error }
const rows = [];            // { file, song, title, author, length, machine, element, failed }
let currentRow = -1;
let fileCounter = 0;
let view = null;            // { rate, channels, peaks } of the song playing
let lastStatus = { position: 0, time: 0, state: 'idle' };
let seeking = false;
let download = null;        // the AbortController of the WAV being made

function clock(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return '—';
  const whole = Math.floor(seconds);
  const minutes = Math.floor(whole / 60);
  const rest = String(whole % 60).padStart(2, '0');
  return minutes >= 60 ? `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

function showMessage(text, kind = 'error') {
  const box = $('message');
  box.textContent = text;
  box.className = `message ${kind}`;
  box.hidden = false;
}

function hideMessage() {
  $('message').hidden = true;
}

// The machine the library found for a song, as the list shows it.
const MACHINE_NAMES = {
  'zx': 'ZX', 'zx-beeper': 'ZX beeper', 'zx-turbosound': 'ZX TurboSound', 'cpc': 'CPC', 'zcpc': 'ZX on CPC clock',
  'sam': 'SAM',
};

function settings() {
  const channels = ['a', 'b', 'c'].filter((c) => $(`channel-${c}`).checked).join('').toUpperCase();
  return { mix: $('mix').value, channels, machine: $('machine').value, speaker: $('speaker').value };
}

function cell(row, text, className) {
  const td = document.createElement('td');
  td.textContent = text;
  if (className) td.className = className;
  row.append(td);
  return td;
}

function addRowElement(row, index) {
  const tr = document.createElement('tr');
  tr.dataset.index = String(index);
  cell(tr, String(index + 1), 'num');
  cell(tr, row.file.name);
  cell(tr, `${row.song} / ${row.file.info.songs.length}`, 'num');
  cell(tr, row.title || '—');
  cell(tr, row.author || '—');
  cell(tr, row.length > 0 ? clock(row.length) : '—', 'num');
  cell(tr, row.machine || '—').title = 'as the library detects it';
  tr.addEventListener('click', () => playRow(index));
  row.element = tr;
  $('songs').append(tr);
}

function addFailedFile(file) {
  const tr = document.createElement('tr');
  tr.className = 'failed';
  cell(tr, '✕', 'num');
  cell(tr, file.name);
  const td = cell(tr, `cannot be played: ${file.error}`);
  td.colSpan = 5;
  $('songs').append(tr);
}

async function addFile(name, bytes) {
  const file = { key: `file-${++fileCounter}`, name, bytes };
  try {
    file.info = await load(bytes);
  } catch (error) {
    file.error = error.message;
  }
  files.push(file);
  const empty = $('songs').querySelector('tr.empty');
  if (empty) empty.remove();
  if (file.error) {
    addFailedFile(file);
    showMessage(`${name} cannot be played: ${file.error}`);
    return;
  }
  if (file.info.songs.length === 0) {
    file.error = 'the file holds no song.';
    addFailedFile(file);
    showMessage(`${name} cannot be played: ${file.error}`);
    return;
  }
  file.info.songs.forEach((song, i) => {
    const machine = MACHINE_NAMES[song.machine] || '';
    const row = { file, song: i + 1, title: song.title, author: song.author, length: song.length, machine };
    rows.push(row);
    addRowElement(row, rows.length - 1);
  });
}

async function addFiles(list) {
  hideMessage();
  for (const item of list) {
    await addFile(item.name, new Uint8Array(await item.arrayBuffer()));
  }
  if (currentRow < 0 && rows.length > 0) selectRow(0);
}

function selectRow(index) {
  if (currentRow >= 0 && rows[currentRow]) rows[currentRow].element.classList.remove('current');
  currentRow = index;
  const row = rows[index];
  row.element.classList.add('current');
  $('now-title').textContent = `${row.title || row.file.name} — song ${row.song} of ${row.file.info.songs.length}`;
  const details = [row.file.name, row.author, row.file.info.misc].filter((t) => t);
  $('now-detail').textContent = details.join(' · ');
}

async function playRow(index, seconds = 0) {
  if (index < 0 || index >= rows.length) return;
  selectRow(index);
  hideMessage();
  view = null;
  const row = rows[index];
  row.element.classList.remove('failed');
  row.failed = false;
  $('seek').max = row.length > 0 ? String(row.length) : '90';
  lastStatus = { position: seconds, time: performance.now(), state: 'waiting' };
  try {
    await player.play(row.file.key, row.file.bytes, row.song, settings(), seconds);
  } catch (error) {
    showMessage(`Cannot start the audio: ${error.message}`);
  }
  updateButtons();
}

async function togglePlay() {
  if (player.current && player.playing) {
    await player.pause();
  } else if (player.current) {
    await player.resume();
  } else if (rows.length > 0) {
    await playRow(currentRow >= 0 ? currentRow : 0);
  }
  updateButtons();
}

function stop() {
  player.stop();
  view = null;
  lastStatus = { position: 0, time: performance.now(), state: 'idle' };
  $('seek').value = '0';
  updateTime(0);
  updateButtons();
}

function step(delta) {
  if (rows.length === 0) return;
  const from = currentRow < 0 ? 0 : currentRow;
  const index = Math.max(0, Math.min(rows.length - 1, from + delta));
  if (index !== currentRow || !player.current) playRow(index);
}

function seekBy(seconds) {
  if (!player.current) return;
  const target = Math.max(0, shownPosition() + seconds);
  player.seek(target);
  lastStatus = { position: target, time: performance.now(), state: 'waiting' };
}

function updateButtons() {
  const playing = Boolean(player.current && player.playing);
  $('play').querySelector('path').setAttribute('d', playing ? 'M6 4h4v16H6zM14 4h4v16h-4z' : 'M7 4v16l13-8z');
  $('play').setAttribute('aria-label', playing ? 'Pause' : 'Play');
}

function updateTime(position) {
  const duration = player.duration || Number($('seek').max);
  $('time').textContent = `${clock(position)} / ${clock(duration)}`;
  if (!seeking) $('seek').value = String(position);
}

// The position now: the worklet's last report moved on by the time since, while it plays.
function shownPosition() {
  if (lastStatus.state !== 'playing' || !player.playing) return lastStatus.position;
  return lastStatus.position + Math.min(0.1, (performance.now() - lastStatus.time) / 1000);
}

// One view per chip channel: A, B, C, or the six of a SAM (0 to 5) or of a
// TurboSound Spectrum's two chips; -p masks channel k of each chip.
function layoutScopes(count) {
  const box = document.querySelector('.channels');
  if (box.children.length === count) return;
  const names = count === 6 && rows[currentRow] && rows[currentRow].machine === 'SAM'
    ? ['0', '1', '2', '3', '4', '5'] : count === 6 ? ['A1', 'B1', 'C1', 'A2', 'B2', 'C2'] : ['A', 'B', 'C'];
  box.replaceChildren(...names.map((name, c) => {
    const figure = document.createElement('figure');
    const canvas = document.createElement('canvas');
    canvas.id = `scope-${c}`;
    canvas.width = 300;
    canvas.height = 80;
    const caption = document.createElement('figcaption');
    caption.textContent = name;
    figure.append(canvas, caption);
    return figure;
  }));
  box.classList.toggle('six', count === 6);
}

function drawChannels() {
  const position = shownPosition();
  const mask = settings().channels;
  const count = view ? view.channels.length : 3;
  layoutScopes(count);
  for (let c = 0; c < count; c++) {
    const canvas = $(`scope-${c}`);
    canvas.parentElement.classList.toggle('muted', !mask.includes('ABC'[c % 3]));
    const wanted = Math.round(canvas.clientWidth * (window.devicePixelRatio || 1));
    if (wanted > 0 && canvas.width !== wanted) canvas.width = wanted;
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    context.clearRect(0, 0, width, height);
    const colour = getComputedStyle(document.documentElement).getPropertyValue(['--a', '--b', '--c'][c % 3]);
    context.strokeStyle = '#2f3340';
    context.beginPath();
    context.moveTo(0, height / 2);
    context.lineTo(width, height / 2);
    context.stroke();
    if (!view || !player.current) continue;
    const samples = view.channels[c];
    const span = Math.round(view.rate * 0.03);
    const start = Math.max(0, Math.min(samples.length - span, Math.round(position * view.rate) - span));
    if (start < 0) continue;
    const scale = (height / 2 - 4) / view.peaks[c];  // on the 16-bit samples
    let energy = 0;
    context.strokeStyle = colour;
    context.lineWidth = 1.5;
    context.beginPath();
    const scopeWidth = width - 16;
    for (let i = 0; i < span; i++) {
      const value = samples[start + i];
      energy += value * value;
      const x = (i / (span - 1)) * scopeWidth;
      const y = height / 2 - value * scale;
      if (i === 0) context.moveTo(x, y);
      else context.lineTo(x, y);
    }
    context.stroke();
    const level = Math.min(1, Math.sqrt(energy / span) / view.peaks[c] * 1.6);
    context.fillStyle = colour;
    context.fillRect(width - 10, height * (1 - level), 8, height * level);
  }
  requestAnimationFrame(drawChannels);
}

function peakOf(samples) {
  let peak = 0;
  for (let i = 0; i < samples.length; i++) {
    const magnitude = Math.abs(samples[i]);
    if (magnitude > peak) peak = magnitude;
  }
  return Math.max(peak, 600);  // a quiet channel is not blown up to full height
}

async function downloadWav() {
  const index = currentRow >= 0 ? currentRow : 0;
  const row = rows[index];
  if (!row) {
    showMessage('Open an .AY file first.', 'info');
    return;
  }
  download = new AbortController();
  const bar = $('download-progress');
  bar.value = 0;
  bar.hidden = false;
  $('download-cancel').hidden = false;
  $('download').disabled = true;
  try {
    const wav = await renderWav(row.file.bytes, {
      song: row.song,
      ...settings(),
      bits: $('bits').value,
      signal: download.signal,
      onProgress: (done, total) => { bar.value = total > 0 ? done / total : 0; },
    });
    bar.value = 1;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
    link.download = `${row.file.name.replace(/\.ay$/i, '')} - ${row.song}.wav`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  } catch (error) {
    if (error.name !== 'AbortError') showMessage(`${row.file.name}, song ${row.song}: ${error.message}`);
  } finally {
    download = null;
    bar.hidden = true;
    $('download-cancel').hidden = true;
    $('download').disabled = false;
  }
}

function settingsChanged() {
  if (player.current && currentRow >= 0) playRow(currentRow, shownPosition());
}

player.addEventListener('planned', ({ detail }) => {
  $('seek').max = String(detail.seconds);
  updateTime(shownPosition());
});
player.addEventListener('status', ({ detail }) => {
  if (detail.generation === player.generation && detail.state !== 'idle' && detail.state !== 'waiting') {
    lastStatus = { position: detail.position, time: performance.now(), state: detail.state };
  }
  updateTime(shownPosition());
});
player.addEventListener('ended', () => {
  if (currentRow + 1 < rows.length) playRow(currentRow + 1);
  else stop();
});
player.addEventListener('failed', ({ detail }) => {
  const row = rows[currentRow];
  if (row) {
    row.failed = true;
    row.element.classList.add('failed');
    showMessage(`${row.file.name}, song ${row.song} cannot be played: ${detail.message}`);
  } else {
    showMessage(detail.message);
  }
  updateButtons();
});
player.addEventListener('view', ({ detail }) => {
  view = { rate: detail.rate, channels: detail.channels, peaks: detail.channels.map(peakOf) };
});

$('file-input').addEventListener('change', (event) => {
  addFiles([...event.target.files]);
  event.target.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  addFiles([...event.dataTransfer.files]);
});

$('play').addEventListener('click', togglePlay);
$('stop').addEventListener('click', stop);
$('previous').addEventListener('click', () => step(-1));
$('next').addEventListener('click', () => step(1));
$('seek').addEventListener('input', () => {
  seeking = true;
  $('time').textContent = `${clock(Number($('seek').value))} / ${clock(player.duration)}`;
});
$('seek').addEventListener('change', () => {
  seeking = false;
  if (!player.current) return;
  const target = Number($('seek').value);
  player.seek(target);
  lastStatus = { position: target, time: performance.now(), state: 'waiting' };
});
$('volume').addEventListener('input', () => { player.volume = Number($('volume').value); });
player.volume = Number($('volume').value);
for (const id of ['mix', 'channel-a', 'channel-b', 'channel-c', 'machine', 'speaker']) {
  $(id).addEventListener('change', settingsChanged);
}
$('download').addEventListener('click', downloadWav);
$('download-cancel').addEventListener('click', () => download && download.abort());

document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey || event.target.tagName === 'SELECT') return;
  const actions = {
    ' ': togglePlay,
    ArrowLeft: () => seekBy(-5),
    ArrowRight: () => seekBy(5),
    ArrowUp: () => step(-1),
    ArrowDown: () => step(1),
  };
  const action = actions[event.key];
  if (!action) return;
  event.preventDefault();
  action();
});

requestAnimationFrame(drawChannels);

// For tests and the curious: the page's state, read-only in spirit.
window.tonecastPage = { player, rows, files, addFile };

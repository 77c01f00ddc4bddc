// The playground page: editors, settings, checking as you type, playing,
// the picture, downloads, files and shared links.
import loadWavelark from '../wavelark.js';
import { ChannelEditor } from './editor.js';
import { Engine } from './engine.js';
import { TunePicture } from './picture.js';
import { MAX_CHANNELS, SAMPLE_RATE as RATE, WAVE_TYPES } from './library.js';
import {
  MAX_TUNE_BYTES, decodeFile, effectiveMutes, emptyTune, encodeText,
  mebibytes, readFragment, readIndex, shareFragment, SHARE_MAX_LENGTH, SHARE_SAFE_LENGTH, tuneBytes,
  withCount, withWaveType,
} from './tune.js';

// Play renders at most this much of a tune, and downloads at most this many
// bytes: both are held whole in the page's memory.
const MAX_PLAY_FRAMES = 10 * 60 * RATE;
const MAX_WAV_BYTES = 1 << 30;
// Errors show this long after the last key.
const CHECK_DELAY = 150;

const $ = (id) => document.getElementById(id);
const ui = {
  examples: $('examples'), openFiles: $('open-files'), save: $('save'), share: $('share'),
  play: $('play'), stop: $('stop'), time: $('time'), progress: $('progress'),
  width: $('width'), gain: $('gain'), gainError: $('gain-error'), volume: $('volume'),
  download: $('download'), downloadHeard: $('download-heard'),
  channelsText: $('channels-text'), channelsError: $('channels-error'),
  addChannel: $('add-channel'), removeChannel: $('remove-channel'),
  channels: $('channels'), status: $('status'),
  notice: $('notice'), noticeText: $('notice-text'), noticeClose: $('notice-close'),
};

let tune = emptyTune();
// The library on the page's own thread, for what needs an answer at once:
// the gain rule.
let engine = null;
let examples = [];
const panels = [];
const picture = new TunePicture($('picture'), $('picture-label'));

// What tests and curious people can look at.
const playground = {
  get tune() { return tune; },
  checked: null,
  played: null,
  checks: 0,
};
window.playground = playground;

function status(text) {
  ui.status.textContent = text;
}

// ---- notices: why a link or files were not opened ------------------------------

// Shown until dismissed or until another tune opens: the status line below
// is rewritten by every check, and this must not be.
function notice(text) {
  ui.noticeText.textContent = text;
  ui.notice.hidden = false;
  playground.notice = text;
}

function clearNotice() {
  ui.noticeText.textContent = '';
  ui.notice.hidden = true;
  playground.notice = null;
}

ui.noticeClose.addEventListener('click', clearNotice);

// Puts `next` on the page. Should showing it fail, the tune shown before is
// put back, so that what plays and downloads is always what the page shows.
function adopt(next) {
  const before = tune;
  try {
    tune = next;
    showTune();
  } catch (error) {
    tune = before;
    showTune();
    throw error;
  }
}

// ---- workers ---------------------------------------------------------------

class Job {
  constructor() {
    this.worker = null;
    this.id = 0;
    this.handlers = null;
  }

  // Runs a job; a job still running is dropped (its worker ended).
  run(message, handlers) {
    if (this.worker && this.handlers) this.cancel();
    if (!this.worker) {
      this.worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
      this.worker.onmessage = (event) => this.receive(event.data);
      this.worker.onerror = (event) => {
        const handlers = this.handlers;
        this.handlers = null;
        handlers?.failed({ message: `the renderer failed to start: ${event.message ?? 'unknown error'}` });
      };
    }
    this.id++;
    this.handlers = handlers;
    this.worker.postMessage({ ...message, id: this.id });
  }

  receive(data) {
    if (data.id !== this.id || !this.handlers) return;
    const handlers = this.handlers;
    if (data.kind === 'progress') {
      handlers.progress?.(data);
      return;
    }
    this.handlers = null;
    (data.kind === 'failed' ? handlers.failed : handlers.done)(data.kind === 'failed' ? data.error : data);
  }

  get busy() {
    return this.handlers !== null;
  }

  cancel() {
    if (this.worker) this.worker.terminate();
    this.worker = null;
    this.handlers = null;
  }
}

const checkJob = new Job();
const playJob = new Job();
const wavJob = new Job();

// ---- the tune on the page ----------------------------------------------------

function channelCount() {
  const index = readIndex(tune.channels);
  return index.ok ? index.count : Math.max(index.count, 0);
}

function buildPanels() {
  const template = $('channel-template');
  for (let c = 0; c < MAX_CHANNELS; c++) {
    const node = template.content.firstElementChild.cloneNode(true);
    const textarea = node.querySelector('.text');
    textarea.id = `channel${c}`;
    textarea.setAttribute('aria-label', `channel${c}.wlk`);
    node.querySelector('.channel-name').textContent = `channel${c}.wlk`;
    node.dataset.channel = String(c);
    const message = node.querySelector('.channel-error');
    message.id = `channel${c}-error`;
    textarea.setAttribute('aria-describedby', message.id);
    const wave = node.querySelector('.wave');
    wave.id = `wave${c}`;
    const editor = new ChannelEditor(textarea, node.querySelector('.paint'),
                                     node.querySelector('.gutter'), (text) => edited(c, text));
    const mute = node.querySelector('.mute');
    const solo = node.querySelector('.solo');
    mute.addEventListener('click', () => toggle('mutes', c));
    solo.addEventListener('click', () => toggle('solos', c));
    mute.setAttribute('aria-label', `Mute channel ${c}`);
    solo.setAttribute('aria-label', `Solo channel ${c}`);
    wave.addEventListener('change', () => {
      tune.channels = withWaveType(tune.channels, c, Number(wave.value));
      ui.channelsText.value = tune.channels;
      changed();
    });
    ui.channels.append(node);
    panels.push({ node, editor, wave, mute, solo, message });
  }
}

function showTune() {
  ui.channelsText.value = tune.channels ?? '';
  ui.width.value = String(tune.width);
  ui.gain.value = tune.gain;
  panels.forEach((panel, c) => {
    panel.editor.latin1 = tune.latin1[c];
    panel.editor.text = tune.texts[c] ?? '';
  });
  showSettings();
  picture.show(null);
  playground.played = null;
  check();
}

// The panels, wave types and mute buttons from the tune's settings.
function showSettings() {
  const index = readIndex(tune.channels);
  const count = channelCount();
  panels.forEach((panel, c) => {
    panel.node.hidden = c >= count;
    const type = index.types[c];
    const options = Array.from({ length: WAVE_TYPES },
                               (_, value) => `<option value="${value}">${value} ${engine.waveName(value)}</option>`);
    // A wave type without a generator of its own: what it plays in words.
    if (type && (type.value < 0 || type.value >= WAVE_TYPES)) {
      options.push(`<option value="${type.value}">${type.value} (${engine.waveName(type.value)})</option>`);
    }
    panel.wave.innerHTML = options.join('');
    panel.wave.disabled = !type;
    if (type) panel.wave.value = String(type.value);
    const mutes = effectiveMutes(tune);
    panel.mute.setAttribute('aria-pressed', String(tune.mutes[c]));
    panel.solo.setAttribute('aria-pressed', String(tune.solos[c]));
    panel.node.classList.toggle('silent', mutes[c]);
  });
  ui.addChannel.disabled = count >= MAX_CHANNELS;
  ui.removeChannel.disabled = count <= 0;
}

function toggle(list, c) {
  tune[list][c] = !tune[list][c];
  showSettings();
  // What plays was rendered with the mutes of its Play.
  if (player.source) status('Mute and solo apply from the next Play.');
}

function edited(c, text) {
  tune.texts[c] = text;
  check();
}

function changed() {
  showSettings();
  check();
}

// ---- errors as you type ------------------------------------------------------

let checkTimer = 0;
function check() {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => {
    checkJob.run({ kind: 'check', tune: tuneBytes(tune) }, {
      done: showCheck,
      failed: (error) => status(error.message),
    });
  }, CHECK_DELAY);
}

// Which panel a tune folder error belongs to: a missing channel file.
function missingChannel(message) {
  const match = /tune\/channel(\d)\.wlk$/.exec(message);
  return match ? Number(match[1]) : -1;
}

function showCheck(result) {
  playground.checked = result;
  playground.checks++;
  const errors = result.errors ?? [];
  const open = result.openError;
  const missing = open ? missingChannel(open.message) : -1;
  panels.forEach((panel, c) => {
    const error = errors[c] ?? null;
    panel.editor.setError(error);
    let text = error ? error.message : '';
    if (c === missing) text = open.message;
    panel.message.textContent = text;
    panel.node.classList.toggle('has-error', Boolean(text));
  });
  const warnings = (result.warnings ?? open?.warnings ?? '').trim();
  ui.channelsError.textContent = open && missing < 0
    ? open.message + (warnings ? ` (${warnings})` : '')
    : warnings;
  ui.channelsError.classList.toggle('warning', !open && Boolean(warnings));
  const bad = errors.filter(Boolean).length + (open ? 1 : 0);
  if (bad) {
    status(bad === 1 ? 'One error: the tune stops there.' : `${bad} errors.`);
  } else if (result.frames !== null) {
    status(`Ready: ${(result.frames / RATE).toFixed(2)} s, ${result.channels} channel${result.channels === 1 ? '' : 's'}.`);
  }
}

// ---- settings ------------------------------------------------------------------

// Whether the gain reads as the program reads -g; if not, the program's
// message shows beside it.
function gainOk() {
  if (!engine) return false;
  const read = engine.readGain(tune.gain);
  ui.gainError.textContent = read.message ?? '';
  ui.gain.setAttribute('aria-invalid', String(Boolean(read.message)));
  playground.gain = read.message ? null : read.gain;
  return !read.message;
}

ui.width.addEventListener('change', () => {
  tune.width = Number(ui.width.value);
});
ui.gain.addEventListener('input', () => {
  tune.gain = ui.gain.value;
  gainOk();
});
ui.volume.addEventListener('input', () => {
  ui.volume.setAttribute('aria-valuetext', `${ui.volume.value} times`);
  if (player.gainNode) player.gainNode.gain.value = Number(ui.volume.value);
});
ui.channelsText.addEventListener('input', () => {
  tune.channels = ui.channelsText.value;
  changed();
});
ui.addChannel.addEventListener('click', () => {
  const count = channelCount();
  tune.channels = withCount(tune.channels, count + 1);
  if (tune.texts[count] === null) tune.texts[count] = '';
  ui.channelsText.value = tune.channels;
  changed();
  panels[count].editor.textarea.focus();
});
ui.removeChannel.addEventListener('click', () => {
  tune.channels = withCount(tune.channels, channelCount() - 1);
  ui.channelsText.value = tune.channels;
  changed();
});

// ---- playing -------------------------------------------------------------------

const player = {
  context: null,
  source: null,
  gainNode: null,
  startedAt: 0,
  result: null,
  frame: null,
};

function showProgress(data) {
  ui.progress.hidden = false;
  if (data && data.total) {
    ui.progress.value = data.done / data.total;
    status(`Rendering… ${Math.round((100 * data.done) / data.total)} %`);
  } else {
    ui.progress.removeAttribute('value');
  }
}

function hideProgress() {
  ui.progress.hidden = true;
  ui.progress.value = 0;
}

function play() {
  if (!gainOk()) return;
  stopAudio();
  // The audio context starts on the click, before the render comes back.
  if (!player.context) {
    try {
      player.context = new AudioContext({ sampleRate: RATE });
    } catch {
      player.context = null;
    }
  }
  player.context?.resume();
  ui.play.disabled = true;
  ui.stop.disabled = false;
  showProgress(null);
  status('Rendering…');
  playground.rendering = { started: performance.now(), done: null };
  playJob.run({
    kind: 'play', tune: tuneBytes(tune), width: tune.width, gain: tune.gain,
    mutes: effectiveMutes(tune), maxFrames: MAX_PLAY_FRAMES,
  }, {
    progress: showProgress,
    done: (result) => {
      playground.rendering.done = performance.now();
      hideProgress();
      playground.played = result;
      const names = panels.slice(0, result.picture.levels.length).map((_, c) => `channel ${c}`);
      picture.show(result.picture, result.frames, result.width, names);
      startAudio(result);
    },
    failed: (error) => {
      hideProgress();
      ui.play.disabled = false;
      ui.stop.disabled = true;
      status(error.message ?? String(error));
    },
  });
}

function startAudio(result) {
  player.result = result;
  const cut = result.tuneFrames > result.frames
    ? ` (the first ${MAX_PLAY_FRAMES / RATE / 60} minutes of ${(result.tuneFrames / RATE).toFixed(0)} s)` : '';
  if (!player.context || result.frames === 0) {
    status(result.frames === 0 ? 'The tune is empty.' : 'This browser cannot play sound here.');
    ui.play.disabled = false;
    ui.stop.disabled = true;
    return;
  }
  const context = player.context;
  const buffer = context.createBuffer(2, result.frames, RATE);
  buffer.copyToChannel(result.left, 0);
  buffer.copyToChannel(result.right, 1);
  const source = context.createBufferSource();
  source.buffer = buffer;
  const gainNode = context.createGain();
  gainNode.gain.value = Number(ui.volume.value);
  source.connect(gainNode).connect(context.destination);
  source.onended = () => {
    if (player.source === source) stopAudio();
  };
  player.source = source;
  player.gainNode = gainNode;
  player.startedAt = context.currentTime + 0.05;
  source.start(player.startedAt);
  ui.play.disabled = false;
  status(`Playing${cut}.`);
  player.frame = requestAnimationFrame(follow);
}

// The cursor and each channel's note sounding now, from the events the
// render recorded.
function follow() {
  const result = player.result;
  if (!player.source || !result) return;
  const frame = Math.max(0, Math.min(result.frames,
                                     Math.floor((player.context.currentTime - player.startedAt) * RATE)));
  ui.time.textContent = `${(frame / RATE).toFixed(2)} s`;
  picture.setCursor(frame);
  result.events.forEach((events, c) => {
    const i = lastAtOrBefore(events.frames, frame);
    if (i >= 0) panels[c].editor.setNow(events.lines[i], events.chars[i]);
    else panels[c].editor.setNow(null);
  });
  player.frame = requestAnimationFrame(follow);
}

function lastAtOrBefore(frames, frame) {
  let low = 0;
  let high = frames.length - 1;
  let found = -1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (frames[mid] <= frame) {
      found = mid;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return found;
}

function stopAudio() {
  if (player.source) {
    const source = player.source;
    player.source = null;
    try {
      source.stop();
    } catch {
      // already stopped
    }
  }
  cancelAnimationFrame(player.frame);
  panels.forEach((panel) => panel.editor.setNow(null));
  picture.setCursor(null);
  ui.stop.disabled = true;
  ui.play.disabled = false;
}

function stop() {
  if (playJob.busy) {
    playJob.cancel();
    hideProgress();
    status('Stopped rendering.');
  }
  stopAudio();
}

ui.play.addEventListener('click', play);
ui.stop.addEventListener('click', stop);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    play();
  } else if (event.key === 'Escape' && !ui.stop.disabled) {
    stop();
  }
});

// ---- files -----------------------------------------------------------------------

function saveBytes(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function download(heard) {
  if (!gainOk()) return;
  const button = heard ? ui.downloadHeard : ui.download;
  button.disabled = true;
  showProgress(null);
  const name = `${tune.name}${heard ? '-heard' : ''}${tune.width === 16 ? '-16' : ''}.wav`;
  wavJob.run({
    kind: 'wav', tune: tuneBytes(tune), width: tune.width, gain: tune.gain,
    mutes: heard ? effectiveMutes(tune) : null, maxBytes: MAX_WAV_BYTES,
  }, {
    progress: showProgress,
    done: (result) => {
      hideProgress();
      button.disabled = false;
      saveBytes(result.bytes, name, 'audio/wav');
      status(`Saved ${name} (${result.bytes.length} bytes).`);
    },
    failed: (error) => {
      hideProgress();
      button.disabled = false;
      status(error.tooLong ? 'The tune is too long to download from the page: render it with wavelark.'
                           : error.message);
    },
  });
}

ui.download.addEventListener('click', () => download(false));
ui.downloadHeard.addEventListener('click', () => download(true));

// The tune in the files chosen, or a message saying why it was not opened.
// Sizes are known before anything is read: a file too large for the page is
// refused without being read.
async function readFiles(files) {
  const byName = new Map(files.map((file) => [file.name, file]));
  const wanted = ['channels.txt', ...Array.from({ length: MAX_CHANNELS }, (_, c) => `channel${c}.wlk`)]
    .filter((name) => byName.has(name));
  const total = wanted.reduce((sum, name) => sum + byName.get(name).size, 0);
  if (total > MAX_TUNE_BYTES) {
    const largest = wanted.reduce((a, b) => (byName.get(b).size > byName.get(a).size ? b : a));
    return { refused: `Not opened: the files are ${total} bytes together (${largest} ` +
             `${byName.get(largest).size}), more than the ${mebibytes(MAX_TUNE_BYTES)} the page ` +
             'opens; render such a tune with wavelark.' };
  }
  const next = emptyTune();
  const folder = files[0].webkitRelativePath?.split('/')[0];
  next.name = folder || 'tune';
  next.width = tune.width;
  next.gain = tune.gain;
  const read = async (name) => decodeFile(new Uint8Array(await byName.get(name).arrayBuffer()));
  try {
    if (byName.has('channels.txt')) {
      const { text, latin1 } = await read('channels.txt');
      next.channels = text;
      next.channelsLatin1 = latin1;
    } else {
      next.channels = null;
    }
    for (let c = 0; c < MAX_CHANNELS; c++) {
      const name = `channel${c}.wlk`;
      if (byName.has(name)) {
        const { text, latin1 } = await read(name);
        next.texts[c] = text;
        next.latin1[c] = latin1;
      } else {
        next.texts[c] = null;
      }
    }
  } catch (error) {
    return { refused: `Not opened: the files could not be read (${error.message}).` };
  }
  return { tune: next, used: wanted.length };
}

ui.openFiles.addEventListener('change', async () => {
  const files = [...ui.openFiles.files];
  ui.openFiles.value = '';
  if (!files.length) return;
  const read = await readFiles(files);
  if (read.refused) {
    notice(read.refused);
    return;
  }
  try {
    adopt(read.tune);
    clearNotice();
  } catch (error) {
    notice(`Not opened: the page could not show these files (${error.message}).`);
    return;
  }
  const unused = files.filter((file) => file.name !== 'channels.txt' && !/^channel[0-3]\.wlk$/.test(file.name));
  status(`Opened ${read.used} files` +
         (unused.length ? `; left out ${unused.map((file) => file.name).join(', ')}` : '') + '.');
});

ui.save.addEventListener('click', () => {
  const names = [];
  if (tune.channels !== null) {
    saveBytes(encodeText(tune.channels, tune.channelsLatin1), 'channels.txt', 'text/plain');
    names.push('channels.txt');
  }
  tune.texts.forEach((text, c) => {
    if (text === null || (c >= channelCount() && text === '')) return;
    saveBytes(encodeText(text, tune.latin1[c]), `channel${c}.wlk`, 'text/plain');
    names.push(`channel${c}.wlk`);
  });
  status(`Saved ${names.join(', ')}: put them in one folder for wavelark -d.`);
});

// ---- examples and shared links -------------------------------------------------------

function loadExample(name) {
  const example = examples.find((item) => item.name === name);
  if (!example) return;
  const next = emptyTune();
  next.name = example.name;
  next.width = tune.width;
  next.gain = tune.gain;
  const index = decodeFile(Uint8Array.from(example.channels, (ch) => ch.charCodeAt(0)));
  next.channels = index.text;
  next.channelsLatin1 = index.latin1;
  for (let c = 0; c < MAX_CHANNELS; c++) {
    const text = example.texts[c];
    if (text === undefined) {
      next.texts[c] = null;
    } else {
      const file = decodeFile(Uint8Array.from(text, (ch) => ch.charCodeAt(0)));
      next.texts[c] = file.text;
      next.latin1[c] = file.latin1;
    }
  }
  adopt(next);
}

ui.examples.addEventListener('change', () => {
  stop();
  loadExample(ui.examples.value);
  clearNotice();
});

ui.share.addEventListener('click', async () => {
  const fragment = await shareFragment(tune);
  history.replaceState(null, '', fragment);
  const link = location.href;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    copied = false;
  }
  const size = `${link.length} characters`;
  if (link.length > SHARE_MAX_LENGTH) {
    status(`The link is ${size}, too long for many browsers and chat programs to keep whole ` +
           `(over ${SHARE_MAX_LENGTH}): use Save files instead.`);
  } else if (link.length > SHARE_SAFE_LENGTH) {
    status(`Link ${copied ? 'copied' : 'in the address bar'} (${size}); some chat programs cut ` +
           `links over ${SHARE_SAFE_LENGTH} characters.`);
  } else {
    status(`Link ${copied ? 'copied' : 'in the address bar'} (${size}).`);
  }
  playground.shared = { link, length: link.length };
});

// Opens the tune of the link in the address. A link that cannot be opened
// leaves the page as it was and says why, until dismissed.
async function openFragment() {
  let shared;
  try {
    shared = await readFragment(location.hash);
  } catch (error) {
    notice(`This link was not opened: ${error.message}.`);
    return false;
  }
  if (!shared) return false;
  stop();
  try {
    adopt(shared);
    clearNotice();
  } catch (error) {
    notice(`This link was not opened: the page could not show its tune (${error.message}).`);
    return false;
  }
  status('Opened the tune in the link.');
  return true;
}

window.addEventListener('hashchange', openFragment);

async function start() {
  engine = new Engine(await loadWavelark());
  buildPanels();
  try {
    examples = await (await fetch(new URL('../examples.json', import.meta.url))).json();
  } catch {
    examples = [];
  }
  for (const example of examples) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.name;
    ui.examples.append(option);
  }
  if (!(await openFragment())) {
    if (examples.some((example) => example.name === 'hello')) {
      ui.examples.value = 'hello';
      loadExample('hello');
    } else {
      showTune();
    }
  }
  gainOk();
  document.body.classList.add('ready');
}

// Offline once loaded: the service worker keeps every file of the page.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register(new URL('../sw.js', import.meta.url)).catch(() => {});
}

start();

// Playing: the tune as heard (mutes and solos applied) is rendered in the
// worker, then played through Web Audio, with the cursor and each channel's
// note sounding now followed on the page.
import { gainOk } from './controls.js';
import { Job } from './jobs.js';
import { SAMPLE_RATE as RATE } from './library.js';
import { hideProgress, page, panels, picture, playground, showProgress, status, ui } from './page.js';
import { effectiveMutes, tuneBytes } from './tune.js';

// Play renders at most this much of a tune: it is held whole in the page's
// memory.
const MAX_PLAY_FRAMES = 10 * 60 * RATE;
const playJob = new Job();

// Whether a tune is playing now.
export function isPlaying() {
  return player.source !== null;
}

// The volume of what plays, from now on (the rendered samples are not
// changed).
export function setVolume(volume) {
  if (player.gainNode) player.gainNode.gain.value = volume;
}

const player = {
  context: null,
  source: null,
  gainNode: null,
  startedAt: 0,
  result: null,
  frame: null,
};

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
    kind: 'play', tune: tuneBytes(page.tune), width: page.tune.width, gain: page.tune.gain,
    mutes: effectiveMutes(page.tune), maxFrames: MAX_PLAY_FRAMES,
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

// The picture again, for the width and gain now set: what the last Play
// showed is redrawn without playing. Nothing while a tune plays or before
// the first Play.
let redrawTimer = 0;
export function redrawPicture() {
  clearTimeout(redrawTimer);
  redrawTimer = setTimeout(() => {
    if (!playground.played || isPlaying() || playJob.busy || !gainOk()) return;
    playJob.run({
      kind: 'play', tune: tuneBytes(page.tune), width: page.tune.width, gain: page.tune.gain,
      mutes: effectiveMutes(page.tune), maxFrames: MAX_PLAY_FRAMES,
    }, {
      done: (result) => {
        playground.played = result;
        const names = panels.slice(0, result.picture.levels.length).map((_, c) => `channel ${c}`);
        picture.show(result.picture, result.frames, result.width, names);
      },
      failed: () => {},
    });
  }, 200);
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
  // The status line says "Playing" only while it plays.
  source.onended = () => {
    if (player.source !== source) return;
    stopAudio();
    status('Played to the end.');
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

export function stop() {
  if (playJob.busy) {
    playJob.cancel();
    hideProgress();
    status('Stopped rendering.');
  }
  if (isPlaying()) status('Stopped.');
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

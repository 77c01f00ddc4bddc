// Renders and checks tunes off the page's thread. One job at a time; the
// page stops a job by ending the worker.
//
// Jobs (each with an id that the answers repeat):
//   check: open the tune, each channel's first error, the length.
//   play:  render the mix as heard in small slices, with each channel's stem
//          for the picture, the wrap count per stretch and the frame at
//          which each channel's reading position moves (an event starts).
//   wav:   the file the program writes for the same width and gain.
import loadWavelark from '../wavelark.js';
import { Engine } from './engine.js';
import { renderWav } from './wav.js';

// Frames per slice of a play render: positions are recorded to this
// precision (5.8 ms).
const SLICE = 256;
// Frames per column of the picture.
const STRETCH = 512;
// Progress is reported this often, in milliseconds.
const PROGRESS_EVERY = 100;

const ready = loadWavelark().then((module) => new Engine(module));

function open(engine, id, job) {
  const opened = engine.open(job.tune);
  if (opened.error) {
    postMessage({ id, kind: 'failed', error: opened.error });
    return null;
  }
  return opened;
}

function check(engine, id, job) {
  const opened = engine.open(job.tune);
  if (opened.error) {
    postMessage({ id, kind: 'checked', openError: opened.error, errors: [], frames: null });
    return;
  }
  const { tune, warnings } = opened;
  try {
    const errors = tune.check();
    const length = tune.frames();
    postMessage({
      id, kind: 'checked', warnings, errors, channels: tune.channels,
      frames: length.error ? null : length.frames, info: length.info ?? null,
      firstError: length.error ?? null,
    });
  } finally {
    tune.close();
  }
}

function play(engine, id, job) {
  const opened = open(engine, id, job);
  if (!opened) return;
  const { tune } = opened;
  try {
    const length = tune.frames();
    if (length.error) {
      postMessage({ id, kind: 'failed', error: length.error });
      return;
    }
    const total = Math.min(length.frames, job.maxFrames);
    const channels = tune.channels;
    job.mutes.forEach((muted, c) => c < channels && tune.mute(c, muted));
    const { gain, message } = engine.readGain(job.gain);
    if (message) {
      postMessage({ id, kind: 'failed', error: { message } });
      return;
    }
    const width = job.width;
    const center = width === 16 ? 0 : 128;
    const scale = width === 16 ? 32768 : 128;
    const left = new Float32Array(total);
    const right = new Float32Array(total);
    const stretches = Math.ceil(total / STRETCH) || 1;
    const levels = Array.from({ length: channels }, () => new Float32Array(stretches));
    const mixLow = new Float32Array(stretches).fill(Infinity);
    const mixHigh = new Float32Array(stretches).fill(-Infinity);
    const wraps = new Uint32Array(stretches);
    // Per channel: frames at which the reading position moved, and where to.
    const events = Array.from({ length: channels }, () => ({ frames: [], lines: [], chars: [] }));
    const last = Array.from({ length: channels }, (_, c) => tune.position(c).join(':'));

    let done = 0;
    let reported = Date.now();
    while (done < total) {
      const frames = Math.min(SLICE, total - done);
      const wrappedBefore = tune.wrapped();
      const { mix, stems } = tune.render(frames, width, gain, true);
      wraps[Math.floor(done / STRETCH)] += tune.wrapped() - wrappedBefore;
      for (let i = 0; i < frames; i++) {
        const s = Math.floor((done + i) / STRETCH);
        const l = mix[2 * i];
        const r = mix[2 * i + 1];
        left[done + i] = (l - center) / scale;
        right[done + i] = (r - center) / scale;
        const low = l < r ? l : r;
        const high = l < r ? r : l;
        if (low < mixLow[s]) mixLow[s] = low;
        if (high > mixHigh[s]) mixHigh[s] = high;
        for (let c = 0; c < channels; c++) {
          const stem = stems[c];
          const a = Math.abs(stem[2 * i]);
          const b = Math.abs(stem[2 * i + 1]);
          const peak = a > b ? a : b;
          if (peak > levels[c][s]) levels[c][s] = peak;
        }
      }
      for (let c = 0; c < channels; c++) {
        const [line, character] = tune.position(c);
        const key = `${line}:${character}`;
        if (key !== last[c]) {
          last[c] = key;
          events[c].frames.push(done);
          events[c].lines.push(line);
          events[c].chars.push(character);
        }
      }
      done += frames;
      if (Date.now() - reported > PROGRESS_EVERY) {
        reported = Date.now();
        postMessage({ id, kind: 'progress', done, total });
      }
    }
    const transfer = [left.buffer, right.buffer, mixLow.buffer, mixHigh.buffer, wraps.buffer,
                      ...levels.map((level) => level.buffer)];
    postMessage({
      id, kind: 'played', frames: total, tuneFrames: length.frames, width, left, right,
      picture: { stretch: STRETCH, levels, mixLow, mixHigh, wraps, wrapped: tune.wrapped() },
      events,
    }, transfer);
  } catch (error) {
    postMessage({ id, kind: 'failed', error: { message: error.message, ...error } });
  } finally {
    tune.close();
  }
}

function wav(engine, id, job) {
  const opened = open(engine, id, job);
  if (!opened) return;
  const { tune } = opened;
  try {
    const length = tune.frames();
    const total = length.error ? null : length.frames;
    if (job.mutes) job.mutes.forEach((muted, c) => c < tune.channels && tune.mute(c, muted));
    const { gain, message } = engine.readGain(job.gain);
    if (message) {
      postMessage({ id, kind: 'failed', error: { message } });
      return;
    }
    let reported = Date.now();
    const file = renderWav(tune, job.width, gain, {
      maxBytes: job.maxBytes,
      progress(done) {
        if (Date.now() - reported > PROGRESS_EVERY) {
          reported = Date.now();
          postMessage({ id, kind: 'progress', done, total });
        }
        return false;
      },
    });
    postMessage({ id, kind: 'wav', bytes: file }, [file.buffer]);
  } catch (error) {
    postMessage({ id, kind: 'failed', error: { message: error.message, ...error } });
  } finally {
    tune.close();
  }
}

const jobs = { check, play, wav };

// Jobs wait for the module, then run in the order they came.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const { id, kind } = event.data;
  queue = queue.then(async () => {
    const engine = await ready;
    jobs[kind](engine, id, event.data);
  }).catch((error) => postMessage({ id, kind: 'failed', error: { message: String(error) } }));
};

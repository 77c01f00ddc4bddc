// The library's C API over its WebAssembly build, for the page's worker and
// for Node. The caller instantiates the module (wavelark.js) and hands it in,
// so that each side can load the .wasm bytes its own way.
//
// Tunes are bytes: channels.txt and each channel's text as Uint8Array (null
// for a missing file), exactly what the program would read from a folder.
import { MAX_CHANNELS } from './library.js';

// struct wavelark_error: five ints, message[1024], warnings[512].
const ERROR_SIZE = 20 + 1024 + 512;
const MESSAGE_OFFSET = 20;
const WARNINGS_OFFSET = 20 + 1024;
// struct wavelark_channel_info: int64_t input_end, int rings_on, padding,
// int64_t length.
const INFO_SIZE = 24;

const utf8 = new TextDecoder('utf-8', { fatal: true });
const latin1 = new TextDecoder('latin1');

// The library's messages quote the tune's own bytes; most are plain ASCII.
export function decodeBytes(bytes) {
  try {
    return utf8.decode(bytes);
  } catch {
    return latin1.decode(bytes);
  }
}

export class Engine {
  constructor(module) {
    this.m = module;
    this.errorPtr = module._malloc(ERROR_SIZE);
    this.intPtr = module._malloc(8);
  }

  get version() {
    return this.m.UTF8ToString(this.m._wavelark_version());
  }

  // A -g text read by the library's rule: {gain} for a text the program
  // accepts, {message} with the program's message for one it refuses.
  readGain(text) {
    const m = this.m;
    const bytes = new TextEncoder().encode(String(text));
    const textPtr = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, textPtr);
    m.HEAPU8[textPtr + bytes.length] = 0;
    try {
      if (m._wavelark_read_gain(textPtr, this.intPtr) === 0) {
        return { gain: new Float32Array(m.HEAPU8.buffer, this.intPtr, 1)[0] };
      }
      const length = m._wavelark_gain_message(textPtr, 0, 0);
      const messagePtr = m._malloc(length + 1);
      try {
        m._wavelark_gain_message(textPtr, messagePtr, length + 1);
        return { message: decodeBytes(m.HEAPU8.slice(messagePtr, messagePtr + length)) };
      } finally {
        m._free(messagePtr);
      }
    } finally {
      m._free(textPtr);
    }
  }

  // The name of what a wave type of channels.txt plays ("silent" for a
  // negative one), and whether it sounds.
  waveName(type) {
    return this.m.UTF8ToString(this.m._wavelark_wave_name(type));
  }

  waveSounds(type) {
    return this.m._wavelark_wave_sounds(type) !== 0;
  }

  readError(ptr = this.errorPtr) {
    const m = this.m;
    const ints = new Int32Array(m.HEAPU8.buffer, ptr, 5);
    const text = (offset, size) => {
      const all = m.HEAPU8.subarray(ptr + offset, ptr + offset + size);
      const end = all.indexOf(0);
      return decodeBytes(all.slice(0, end < 0 ? size : end));
    };
    return {
      status: ints[0],
      stream: ints[1],
      channel: ints[2],
      line: ints[3],
      character: ints[4],
      message: text(MESSAGE_OFFSET, 1024),
      warnings: text(WARNINGS_OFFSET, 512),
    };
  }

  // {tune} on success, with the loader's warnings, or {error}.
  open({ channels, texts }) {
    const m = this.m;
    const blocks = [];
    const copy = (bytes) => {
      const ptr = m._malloc(Math.max(1, bytes.length));
      m.HEAPU8.set(bytes, ptr);
      blocks.push(ptr);
      return ptr;
    };
    try {
      let channelsPtr = 0;
      if (channels) {
        channelsPtr = m._malloc(channels.length + 1);
        blocks.push(channelsPtr);
        m.HEAPU8.set(channels, channelsPtr);
        m.HEAPU8[channelsPtr + channels.length] = 0;
      }
      const count = texts.length;
      const textsPtr = m._malloc(4 * Math.max(1, count));
      const lengthsPtr = m._malloc(4 * Math.max(1, count));
      blocks.push(textsPtr, lengthsPtr);
      for (let i = 0; i < count; i++) {
        const text = texts[i];
        m.HEAPU32[(textsPtr >> 2) + i] = text ? copy(text) : 0;
        m.HEAPU32[(lengthsPtr >> 2) + i] = text ? text.length : 0;
      }
      const handle = m._wavelark_open_memory(channelsPtr, textsPtr, lengthsPtr, count, 0,
                                             this.errorPtr);
      const error = this.readError();
      if (!handle) return { error };
      return { tune: new Tune(this, handle), warnings: error.warnings };
    } finally {
      for (const ptr of blocks) m._free(ptr);
    }
  }

  // A score's bytes (the text of a .wlks file): {tune} on success, with the
  // score's warnings as the program prints them, or {error}. Its errors and
  // positions are lines and characters of the score; messages name it
  // "score.wlks".
  openScore(bytes) {
    const m = this.m;
    const textPtr = m._malloc(Math.max(1, bytes.length));
    try {
      m.HEAPU8.set(bytes, textPtr);
      const handle = m._wavelark_open_score_memory(textPtr, bytes.length, 0, this.errorPtr);
      const error = this.readError();
      if (!handle) return { error };
      const tune = new Tune(this, handle);
      return { tune, warnings: tune.scoreWarnings().map((w) => w.message).join('\n') };
    } finally {
      m._free(textPtr);
    }
  }
}

export class Tune {
  constructor(engine, handle) {
    this.engine = engine;
    this.m = engine.m;
    this.handle = handle;
    this.channels = this.m._wavelark_channels(handle);
    this.capacity = 0;
    this.width = 0;
  }

  close() {
    if (this.handle) this.m._wavelark_close(this.handle);
    if (this.capacity) {
      this.m._free(this.outPtr);
      this.m._free(this.stemsPtr);
      for (const ptr of this.stemPtrs) this.m._free(ptr);
    }
    this.handle = 0;
    this.capacity = 0;
  }

  reserve(frames, width) {
    if (frames <= this.capacity && width === this.width) return;
    if (this.capacity) {
      this.m._free(this.outPtr);
      this.m._free(this.stemsPtr);
      for (const ptr of this.stemPtrs) this.m._free(ptr);
    }
    const bytes = 2 * frames * (width / 8);
    this.outPtr = this.m._malloc(bytes);
    this.stemsPtr = this.m._malloc(4 * MAX_CHANNELS);
    this.stemPtrs = [];
    for (let c = 0; c < this.channels; c++) {
      const ptr = this.m._malloc(bytes);
      this.stemPtrs.push(ptr);
      this.m.HEAPU32[(this.stemsPtr >> 2) + c] = ptr;
    }
    this.capacity = frames;
    this.width = width;
  }

  view(ptr, frames, width) {
    const buffer = this.m.HEAPU8.buffer;
    return width === 16 ? new Int16Array(buffer, ptr, 2 * frames)
                        : new Uint8Array(buffer, ptr, 2 * frames);
  }

  // Renders `frames` stereo frames: {count, mix, stems} where count is how
  // many belong to the tune and mix (and each stem when asked for) are views
  // into the module's memory, valid until the next call. Throws the
  // library's error.
  render(frames, width, gain, withStems = false) {
    this.reserve(frames, width);
    const m = this.m;
    const stems = withStems ? this.stemsPtr : 0;
    const count = width === 16
      ? m._wavelark_render16_stems(this.handle, this.outPtr, stems, frames, gain,
                                   this.engine.errorPtr)
      : m._wavelark_render8_stems(this.handle, this.outPtr, stems, frames, gain,
                                  this.engine.errorPtr);
    if (count < 0) throw Object.assign(new Error('render failed'), this.engine.readError());
    return {
      count,
      mix: this.view(this.outPtr, frames, width),
      stems: withStems ? this.stemPtrs.map((ptr) => this.view(ptr, frames, width)) : null,
    };
  }

  ended() {
    return this.m._wavelark_ended(this.handle) !== 0;
  }

  mute(channel, muted) {
    return this.m._wavelark_mute(this.handle, channel, muted ? 1 : 0);
  }

  wrapped() {
    return Number(this.m._wavelark_wrapped(this.handle));
  }

  // [line, character] where the channel's reading stands.
  position(channel) {
    const p = this.engine.intPtr;
    this.m._wavelark_position(this.handle, channel, p, p + 4);
    return [this.m.HEAP32[p >> 2], this.m.HEAP32[(p >> 2) + 1]];
  }

  // {frames, info: [{inputEnd, ringsOn, length}]} or {error}.
  frames() {
    const m = this.m;
    const infoPtr = m._malloc(INFO_SIZE * Math.max(1, this.channels));
    try {
      const frames = m._wavelark_frames(this.handle, infoPtr, this.engine.errorPtr);
      if (frames < 0n) return { error: this.engine.readError() };
      const info = [];
      for (let c = 0; c < this.channels; c++) {
        const at = infoPtr + INFO_SIZE * c;
        info.push({
          inputEnd: Number(new BigInt64Array(m.HEAPU8.buffer, at, 1)[0]),
          ringsOn: m.HEAP32[(at + 8) >> 2] !== 0,
          length: Number(new BigInt64Array(m.HEAPU8.buffer, at + 16, 1)[0]),
        });
      }
      return { frames: Number(frames), info };
    } finally {
      m._free(infoPtr);
    }
  }

  // A score's warnings: [{message, channel, line, character}], lines and
  // characters of the score counted from 0; [] for a tune that is no score.
  scoreWarnings() {
    const m = this.m;
    const count = m._wavelark_score_warnings(this.handle, 0, 0);
    if (count <= 0) return [];
    const warningsPtr = m._malloc(ERROR_SIZE * count);
    try {
      m._wavelark_score_warnings(this.handle, warningsPtr, count);
      const warnings = [];
      for (let i = 0; i < count; i++) {
        const { message, channel, line, character } =
          this.engine.readError(warningsPtr + ERROR_SIZE * i);
        warnings.push({ message, channel, line, character });
      }
      return warnings;
    } finally {
      m._free(warningsPtr);
    }
  }

  // Each channel's first error, or null where it has none.
  check() {
    const m = this.m;
    const errorsPtr = m._malloc(ERROR_SIZE * Math.max(1, this.channels));
    try {
      m._wavelark_check(this.handle, errorsPtr);
      const errors = [];
      for (let c = 0; c < this.channels; c++) {
        const error = this.engine.readError(errorsPtr + ERROR_SIZE * c);
        errors.push(error.status === 0 ? null : error);
      }
      return errors;
    } finally {
      m._free(errorsPtr);
    }
  }
}

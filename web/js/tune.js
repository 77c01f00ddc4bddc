// A tune as the page holds it: the text of channels.txt and of each channel
// file, kept exactly (every byte), and the page's settings. Also the
// settings in channels.txt, read as the program reads them, and shared
// links.

import { MAX_CHANNELS } from './library.js';

const utf8 = new TextDecoder('utf-8', { fatal: true });
const latin1Decoder = new TextDecoder('latin1');

// A file's bytes as text: UTF-8 where the bytes are UTF-8, otherwise one
// character per byte (latin1), so that saving gives the same bytes back.
export function decodeFile(bytes) {
  try {
    return { text: utf8.decode(bytes), latin1: false };
  } catch {
    return { text: latin1Decoder.decode(bytes), latin1: true };
  }
}

export function encodeText(text, latin1) {
  if (!latin1) return new TextEncoder().encode(text);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
  return bytes;
}

export function emptyTune() {
  return {
    name: 'untitled',
    channels: '1 0\n',
    channelsLatin1: false,
    texts: ['', null, null, null],
    latin1: [false, false, false, false],
    width: 16,
    gain: '1',
    mutes: [false, false, false, false],
    solos: [false, false, false, false],
  };
}

// The bytes the library reads: channels.txt and every channel file that
// exists, whatever the count says (the library reads as many as it needs).
export function tuneBytes(tune) {
  return {
    channels: tune.channels === null ? null : encodeText(tune.channels, tune.channelsLatin1),
    texts: tune.texts.map((text, c) => (text === null ? null : encodeText(text, tune.latin1[c]))),
  };
}

// The channels the library leaves out of the mix: with any solo, every
// channel without one; otherwise the muted ones.
export function effectiveMutes(tune) {
  const anySolo = tune.solos.some(Boolean);
  return tune.mutes.map((muted, c) => (anySolo ? !tune.solos[c] : muted));
}

// Whole numbers as C++ streams read them: blanks, a sign, digits.
function readInt(text, from) {
  let i = from;
  while (i < text.length && ' \t\n\v\f\r'.includes(text[i])) i++;
  const start = i;
  if (text[i] === '+' || text[i] === '-') i++;
  const digitsFrom = i;
  while (i < text.length && text[i] >= '0' && text[i] <= '9') i++;
  if (i === digitsFrom) return null;
  const value = Number(text.slice(start, i));
  if (value > 2147483647 || value < -2147483648) return null;
  return { value, start, end: i };
}

// {count, types: [{value, start, end}], countSpan, ok}: the channel count
// (at most 4 are used) and each channel's wave type with where it stands;
// ok is false where the program would stop on channels.txt.
export function readIndex(text) {
  if (text === null) return { ok: false, count: 0, types: [] };
  const count = readInt(text, 0);
  if (!count || count.value < 0) return { ok: false, count: 0, types: [] };
  const used = Math.min(count.value, MAX_CHANNELS);
  const types = [];
  let at = count.end;
  for (let c = 0; c < used; c++) {
    const type = readInt(text, at);
    if (!type) return { ok: false, count: used, types, countSpan: count };
    types.push(type);
    at = type.end;
  }
  return { ok: true, count: used, types, countSpan: count };
}

// channels.txt with channel c's wave type changed in place.
export function withWaveType(text, c, value) {
  const { types } = readIndex(text);
  const type = types[c];
  if (!type) return text;
  return text.slice(0, type.start) + String(value) + text.slice(type.end);
}

// channels.txt for n channels. The count changes in place; where fewer
// wave types follow it than n (numbers left after an earlier count are
// taken as they stand), the count and the wave types are written anew, new
// channels square, and the rest of the text is kept.
export function withCount(text, n) {
  const count = text === null ? null : readInt(text, 0);
  // Unreadable from its start: new settings, with the old text after them,
  // where the program never reads.
  if (!count || count.value < 0) return `${[n, ...new Array(n).fill(0)].join(' ')}\n${text ?? ''}`;
  const types = [];
  let at = count.end;
  while (types.length < n) {
    const type = readInt(text, at);
    if (!type) break;
    types.push(type);
    at = type.end;
  }
  if (types.length === n) return text.slice(0, count.start) + String(n) + text.slice(count.end);
  const values = types.map((type) => type.value);
  while (values.length < n) values.push(0);
  return `${n} ${values.join(' ')}` + text.slice(at);
}

// Shared links: "#v1=" and the tune as JSON, deflated (raw) and in
// base64url. Later versions get a new tag; every tag stays readable.
export const SHARE_TAG = 'v1';
// Longer addresses are cut by some chat programs and mail clients, and
// every browser keeps at least this many characters.
export const SHARE_SAFE_LENGTH = 2000;
export const SHARE_MAX_LENGTH = 8000;

function toBase64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function pipe(bytes, stream) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

// What the page takes in, whichever way a tune comes: its text all told
// (channels.txt and the channel files, or a link's inflated tune), and a
// link's own length. A tune held whole in the page's editors and sent to the
// renderer at every key must stay small; 1 MiB is some 200 times the
// bundled canon. A link within the first limit needs at most about 1.4 Mi
// characters (text that deflate cannot shrink, in base64), and browsers
// keep no more than 2 Mi in an address.
export const MAX_TUNE_BYTES = 1 << 20;
export const MAX_LINK_LENGTH = 1536 << 10;

// Why a link or a file was not opened: `reason` is 'damaged', 'version' or
// 'too large', and the message says it in words.
export class RefusedTune extends Error {
  constructor(reason, message) {
    super(message);
    this.reason = reason;
  }
}

export function mebibytes(bytes) {
  return `${bytes / (1 << 20)} MiB (${bytes} bytes)`;
}

// The inflation of a link's deflated bytes, stopped as soon as it passes
// `limit`: a small link can inflate to gigabytes.
async function inflateAtMost(bytes, limit) {
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const pieces = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        throw new RefusedTune('too large', `its tune inflates to more than ${mebibytes(limit)}, ` +
                              'the most the page opens');
      }
      pieces.push(value);
    }
  } catch (error) {
    if (error instanceof RefusedTune) throw error;
    throw new RefusedTune('damaged', 'it is damaged (its compressed tune does not inflate)');
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

export async function shareFragment(tune) {
  const payload = {
    name: tune.name,
    channels: tune.channels,
    channelsLatin1: tune.channelsLatin1,
    texts: tune.texts,
    latin1: tune.latin1,
    width: tune.width,
    gain: tune.gain,
    mutes: tune.mutes,
    solos: tune.solos,
  };
  const json = new TextEncoder().encode(JSON.stringify(payload));
  const packed = await pipe(json, new CompressionStream('deflate-raw'));
  return `#${SHARE_TAG}=${toBase64url(packed)}`;
}

// The tune in a fragment, or null when the fragment holds none; throws a
// RefusedTune for a link that is damaged, of a version this page does not
// know, or larger than the limits above.
export async function readFragment(fragment) {
  const match = /^#?v(\d+)=([A-Za-z0-9_-]*)$/.exec(fragment);
  if (!match) return null;
  if (fragment.length > MAX_LINK_LENGTH) {
    throw new RefusedTune('too large', `it is ${fragment.length} characters long, more than the ` +
                          `${MAX_LINK_LENGTH} the page opens`);
  }
  const version = match[1];
  if (version !== SHARE_TAG.slice(1)) {
    const newer = !version.startsWith('0') && Number(version) > Number(SHARE_TAG.slice(1));
    throw new RefusedTune('version', newer
      ? `it was made by a newer page (version ${version}): open it there`
      : `its version (${version}) is none that any page made`);
  }
  let packed;
  try {
    packed = fromBase64url(match[2]);
  } catch {
    throw new RefusedTune('damaged', 'it is damaged (it is cut or altered)');
  }
  const json = await inflateAtMost(packed, MAX_TUNE_BYTES);
  let payload;
  try {
    payload = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(json));
  } catch {
    throw new RefusedTune('damaged', 'it is damaged (its tune is no text the page wrote)');
  }
  if (payload === null || typeof payload !== 'object') {
    throw new RefusedTune('damaged', 'it is damaged (its tune is no text the page wrote)');
  }
  const tune = emptyTune();
  const list = (value, fill) =>
    Array.from({ length: MAX_CHANNELS }, (_, c) => (Array.isArray(value) && c < value.length ? value[c] : fill));
  tune.name = typeof payload.name === 'string' ? payload.name : 'shared';
  tune.channels = typeof payload.channels === 'string' ? payload.channels : null;
  tune.channelsLatin1 = payload.channelsLatin1 === true;
  tune.texts = list(payload.texts, null).map((text) => (typeof text === 'string' ? text : null));
  tune.latin1 = list(payload.latin1, false).map((flag) => flag === true);
  tune.width = payload.width === 8 ? 8 : 16;
  tune.gain = typeof payload.gain === 'string' ? payload.gain : '1';
  tune.mutes = list(payload.mutes, false).map((flag) => flag === true);
  tune.solos = list(payload.solos, false).map((flag) => flag === true);
  return tune;
}

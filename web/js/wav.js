// WAV files as the program writes them: a 44-byte header, then the tune
// rendered block by block (11025 frames unless told otherwise) until it has
// ended, the last block padded with zeros by the library.

import { SAMPLE_RATE } from './library.js';

export const BLOCK_FRAMES = 11025;
// The largest data chunk a WAV header can describe.
const MAX_DATA_BYTES = 0xffffffff - 36;

export function wavHeader(dataBytes, width) {
  const header = new DataView(new ArrayBuffer(44));
  const bytesPerFrame = 2 * (width / 8);
  const ascii = (at, text) => {
    for (let i = 0; i < 4; i++) header.setUint8(at + i, text.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  header.setUint32(4, dataBytes + 36, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  header.setUint32(16, 16, true);
  header.setUint16(20, 1, true);
  header.setUint16(22, 2, true);
  header.setUint32(24, SAMPLE_RATE, true);
  header.setUint32(28, SAMPLE_RATE * bytesPerFrame, true);
  header.setUint16(32, bytesPerFrame, true);
  header.setUint16(34, width, true);
  ascii(36, 'data');
  header.setUint32(40, dataBytes, true);
  return new Uint8Array(header.buffer);
}

// The whole file for an open tune, as one Uint8Array. progress(frames) is
// called after each block; a true return from it stops the render (null is
// returned then). Throws the library's error. maxBytes caps the data held
// in memory: a longer tune throws {tooLong: bytes}.
export function renderWav(tune, width, gain, { blockFrames = BLOCK_FRAMES, progress,
                                               maxBytes = MAX_DATA_BYTES } = {}) {
  const blockBytes = blockFrames * 2 * (width / 8);
  const blocks = [];
  let dataBytes = 0;
  let frames = 0;
  while (!tune.ended()) {
    if (dataBytes + blockBytes > Math.min(maxBytes, MAX_DATA_BYTES)) {
      throw Object.assign(new Error('too long'), { tooLong: dataBytes + blockBytes });
    }
    const { mix } = tune.render(blockFrames, width, gain);
    blocks.push(new Uint8Array(mix.buffer, mix.byteOffset, blockBytes).slice());
    dataBytes += blockBytes;
    frames += blockFrames;
    if (progress && progress(frames)) return null;
  }
  const file = new Uint8Array(44 + dataBytes);
  file.set(wavHeader(dataBytes, width), 0);
  let at = 44;
  for (const block of blocks) {
    file.set(block, at);
    at += block.length;
  }
  return file;
}

// Renders generated tunes with the WebAssembly build under Node and with the
// native program, 8-bit and 16-bit, and compares the files byte by byte, and
// the message where the program stops with an error. Also two 60-second
// tunes: sine sweeps, and ring modulation of triangle, sine and ptri pairs;
// and the gain rule of tests/gain_cases.tsv.
//
//   node tests/web/native-vs-wasm.mjs [count] [first-seed]
//   (WEB=build/web WAVELARK=build/default/wavelark by default)
//
// Scores are compared too: the examples and a few that stop with an error.
//
// Prints one line per difference and ends with "N passed, N failed".
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gainCases } from './gaincases.mjs';
import { loadEngine, readTuneFolder } from './node-env.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const count = Number(process.argv[2] ?? 300);
const first = Number(process.argv[3] ?? 1);
const webdir = path.resolve(root, process.env.WEB ?? 'build/web');
const program = path.resolve(root, process.env.WAVELARK ?? 'build/default/wavelark');

const { engine, wav } = await loadEngine(webdir);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'native-vs-wasm-'));
const gains = ['1', '1', '1', '0.5', '1.5', '0.9999999', '3', '70000', '-2'];

function sweepTune(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'channels.txt'), '2 3 3\n');
  // One second per note: slow and fast glides both ways, and staircases.
  const notes = [];
  const sweeps = ['s1/220', 's-1/441', 's12/4410', 's1/20', 's-3/1000', 's5/333'];
  for (let i = 0; i < 60; i++) notes.push(`${sweeps[i % 6]} o${2 + (i % 4)} ${'cdefgab'[i % 7]}1`);
  fs.writeFileSync(path.join(dir, 'channel0.wlk'), `l44100 v200 p.3\n${notes.join('\n')}\n`);
  const low = [];
  for (let i = 0; i < 30; i++) low.push(`s${(i % 5) - 2}/${97 + 31 * i} o${1 + (i % 3)} a2`);
  fs.writeFileSync(path.join(dir, 'channel1.wlk'), `l44100 v180 p.7\n${low.join('\n')}\n`);
}

function ringTune(dir) {
  fs.mkdirSync(dir, { recursive: true });
  // Triangle against sine, sine against ptri, with vibrato and sweeps.
  fs.writeFileSync(path.join(dir, 'channels.txt'), '4 1 3 3 4\n');
  const carrier = (partner) => {
    const lines = [];
    for (let i = 0; i < 60; i++) {
      lines.push(`*${partner} s${i % 3}~${2000 + 37 * i} o${3 + (i % 3)} ${'aebfcgd'[i % 7]}1`);
    }
    return `l44100 v230 p.${partner === 1 ? 3 : 6}\n${lines.join('\n')}\n`;
  };
  const partner = (shift) => {
    const lines = [];
    for (let i = 0; i < 120; i++) lines.push(`o${2 + ((i + shift) % 4)} ${'cdefgab'[(i * 3 + shift) % 7]}1`);
    return `l22050 v240 n-1/${800 + shift}\n${lines.join(' ')}\n`;
  };
  fs.writeFileSync(path.join(dir, 'channel0.wlk'), carrier(1));
  fs.writeFileSync(path.join(dir, 'channel1.wlk'), partner(1));
  fs.writeFileSync(path.join(dir, 'channel2.wlk'), carrier(3));
  fs.writeFileSync(path.join(dir, 'channel3.wlk'), partner(2));
}

// 'same', or what differs. A path that ends in .wlks is a score: the page
// opens it from memory, where its messages name it "score.wlks", so the
// program reads a copy of that name.
function compare(dir, width, gainText) {
  const out = path.join(scratch, 'native.wav');
  fs.rmSync(out, { force: true });
  const score = dir.endsWith('.wlks');
  if (score) fs.copyFileSync(dir, path.join(scratch, 'score.wlks'));
  const args = ['-d', score ? 'score.wlks' : dir, '-o', out, '-g', gainText];
  if (width === 16) args.push('-16');
  const native = spawnSync(program, args, { encoding: 'latin1', cwd: scratch });
  const printed = (native.stdout + native.stderr).trim();

  const opened = score ? engine.openScore(fs.readFileSync(dir)) : engine.open(readTuneFolder(dir));
  if (opened.error) {
    return native.status !== 0 && printed.endsWith(opened.error.message)
      ? 'same' : `open: wasm "${opened.error.message}", native (${native.status}) "${printed}"`;
  }
  let file;
  try {
    file = wav.renderWav(opened.tune, width, engine.readGain(gainText).gain);
  } catch (error) {
    return native.status !== 0 && printed.endsWith(error.message)
      ? 'same' : `render: wasm "${error.message}", native (${native.status}) "${printed}"`;
  } finally {
    opened.tune.close();
  }
  if (native.status !== 0) return `native failed (${native.status}): ${printed}`;
  const expected = fs.readFileSync(out);
  if (expected.length !== file.length) return `lengths ${expected.length} and ${file.length}`;
  const at = expected.findIndex((byte, i) => byte !== file[i]);
  return at < 0 ? 'same' : `first difference at byte ${at} of ${file.length}`;
}

let passed = 0;
let failed = 0;
const started = Date.now();
function record(name, width, gain, result) {
  if (result === 'same') {
    passed++;
  } else {
    failed++;
    console.log(`${name}, ${width}-bit, -g ${gain}: ${result}`);
  }
}

// The library's gain rule as the WebAssembly build reads it.
for (const c of gainCases()) {
  const read = engine.readGain(c.text);
  const same = c.accepted ? Object.is(read.gain, c.value) && read.message === undefined
                          : read.message === c.message && read.gain === undefined;
  record(`-g ${JSON.stringify(c.text)}`, 0, c.text, same ? 'same' : `read as ${JSON.stringify(read)}`);
}

for (let seed = first; seed < first + count; seed++) {
  const dir = path.join(scratch, `tune${seed}`);
  const made = spawnSync('python3', [path.join(root, 'bench/difftest/gentune.py'), String(seed), dir]);
  if (made.status !== 0) throw new Error(`gentune.py ${seed} failed: ${made.stderr}`);
  const gain = gains[seed % gains.length];
  for (const width of [8, 16]) record(`seed ${seed}`, width, gain, compare(dir, width, gain));
  fs.rmSync(dir, { recursive: true, force: true });
}
const long = [['sine sweeps', sweepTune], ['ring modulation', ringTune]];
for (const [name, make] of long) {
  const dir = path.join(scratch, name.replace(' ', '-'));
  make(dir);
  for (const width of [8, 16]) {
    for (const gain of ['1', '4']) record(name, width, gain, compare(dir, width, gain));
  }
}
for (const name of ['sixty', 'sixtysine']) {
  for (const width of [8, 16]) {
    record(`bench/tunes/${name}`, width, '1', compare(path.join(root, 'bench/tunes', name), width, '1'));
  }
}
// Scores: the examples, and scores that stop with an error of their
// settings, inside a phrase and at a bar, told at the score's positions.
const scores = [
  ['settings', '#tempo 0\n#channel 0 square\nl/4 c4\n'],
  ['phrase', '#phrase riff\nc4 x2\n#channel 0 square\nl/4 r4 $riff\n'],
  ['bar', '#meter 3/4\n#channel 0 tri\nl/4 g1 | c1 e1 g1 c1 | r3\n'],
];
for (const [name, text] of scores) {
  const file = path.join(scratch, `${name}.wlks`);
  fs.writeFileSync(file, text);
  record(`score with an error of its ${name}`, 16, '1', compare(file, 16, '1'));
}
for (const name of ['canon.wlks', 'shuffle.wlks']) {
  for (const width of [8, 16]) {
    for (const gain of ['1', '2.5']) record(`examples/${name}`, width, gain, compare(path.join(root, 'examples', name), width, gain));
  }
}
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${count} generated tunes from seed ${first}, 2 sixty-second tunes, 2 bench tunes and 5 scores ` +
            `in ${((Date.now() - started) / 1000).toFixed(0)} s`);
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;

// The playground in Debian's headless chromium: downloads against the
// program's files byte for byte, errors as you type at their place, mutes,
// shared links, files, the note sounding now, a page that keeps answering
// while a long tune renders, and playing offline.
//
//   node --test tests/web/browser-test.mjs
//   (WEB=build/web WAVELARK=build/default/wavelark by default)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { gainCases } from './gaincases.mjs';
import { launch, serve } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const webdir = path.resolve(root, process.env.WEB ?? 'build/web');
const program = path.resolve(root, process.env.WAVELARK ?? 'build/default/wavelark');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'wavelark-web-test-'));

let site;
let chromium;

before(async () => {
  assert.ok(fs.existsSync(path.join(webdir, 'wavelark.wasm')), `no playground in ${webdir}: make web`);
  assert.ok(fs.existsSync(program), `no wavelark program at ${program}`);
  site = await serve(webdir);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  site?.server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A fresh page with the playground loaded (and, given, a link fragment).
async function openPage(fragment = '') {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(site.url + fragment);
  await page.waitForFunction(() => window.playground?.checks > 0, { timeout: 30000 });
  return page;
}

// Waits for the check of the text as it is now.
async function checked(page) {
  const count = await page.evaluate(() => window.playground.checks);
  await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
  return page.evaluate(() => window.playground.checked);
}

async function chooseExample(page, name) {
  const count = await page.evaluate(() => window.playground.checks);
  await page.select('#examples', name);
  await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
}

async function setSettings(page, width, gain) {
  await page.select('#width', String(width));
  await page.$eval('#gain', (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input'));
  }, gain);
}

// Replaces a channel's text as if typed, and waits for its check. A
// carriage return is typed as the page shows it.
async function setText(page, channel, text) {
  const count = await page.evaluate(() => window.playground.checks);
  await page.$eval(`#channel${channel}`, (area, value) => {
    area.value = value.replaceAll('\r', '\u240d');
    area.dispatchEvent(new Event('input'));
  }, text);
  await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
}

// Replaces channels.txt as if typed, and waits for its check.
async function setChannels(page, text) {
  const count = await page.evaluate(() => window.playground.checks);
  await page.$eval('#channels-text', (area, value) => {
    area.value = value;
    area.dispatchEvent(new Event('input'));
  }, text);
  await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
}

function writeTune(dir, channels, texts) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'channels.txt'), channels);
  texts.forEach((text, c) => text !== null && fs.writeFileSync(path.join(dir, `channel${c}.wlk`), text));
}

// The program's file (or its message) for a tune folder.
function native(dir, width, gain) {
  const out = path.join(scratch, 'native.wav');
  fs.rmSync(out, { force: true });
  // Run from the folder's parent, so that messages name the folder as the
  // page names a tune in memory ("tune/channel1.wlk").
  const args = ['-d', path.basename(dir), '-o', out, '-g', gain, ...(width === 16 ? ['-16'] : [])];
  const run = spawnSync(program, args, { encoding: 'utf8', cwd: path.dirname(dir) });
  return { status: run.status, printed: (run.stdout + run.stderr).trim(),
           bytes: run.status === 0 ? fs.readFileSync(out) : null };
}

async function downloadWav(page, heard = false) {
  const name = await page.evaluate((isHeard) => {
    const { tune } = window.playground;
    return `${tune.name}${isHeard ? '-heard' : ''}${tune.width === 16 ? '-16' : ''}.wav`;
  }, heard);
  await page.click(heard ? '#download-heard' : '#download');
  return chromium.download(name);
}

function sameBytes(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  const at = expected.findIndex((byte, i) => byte !== actual[i]);
  assert.equal(at, -1, `${what}: first difference at byte ${at}`);
}

const examples = fs.readdirSync(path.join(root, 'examples'))
  .filter((name) => fs.existsSync(path.join(root, 'examples', name, 'channels.txt'))).sort();

describe('downloads', () => {
  const settings = [[8, '1'], [16, '1'], [16, '6'], [8, '0.75'], [16, ' +2.5E-1']];
  test('every example in every setting is the program\'s file byte for byte', async () => {
    const page = await openPage();
    const listed = await page.$$eval('#examples option', (options) => options.map((o) => o.value).filter(Boolean));
    assert.deepEqual(listed, examples);
    for (const name of examples) {
      await chooseExample(page, name);
      for (const [width, gain] of settings) {
        await setSettings(page, width, gain);
        const expected = native(path.join(root, 'examples', name), width, gain);
        assert.equal(expected.status, 0, expected.printed);
        sameBytes(await downloadWav(page), expected.bytes, `${name}, ${width}-bit, -g ${gain}`);
      }
    }
    await page.close();
  });

  test('a tune that fails part way gives the program\'s message and no file', async () => {
    const page = await openPage();
    await setText(page, 0, 'l100 c1 d1\ne1 h1\n');
    const dir = path.join(scratch, 'tune');
    writeTune(dir, '1 0\n', ['l100 c1 d1\ne1 h1\n']);
    const expected = native(dir, 16, '1');
    assert.equal(expected.status, 1);
    await page.click('#download');
    await page.waitForFunction((text) => document.querySelector('#status').textContent === text,
                               { timeout: 10000 }, expected.printed);
    await page.close();
  });
});

describe('gain', () => {
  test('the gain field takes every case of tests/gain_cases.tsv as the program does', async () => {
    const page = await openPage();
    const cases = gainCases();
    assert.ok(cases.length > 0);
    for (const c of cases) {
      await setSettings(page, 16, c.text);
      const shown = await page.evaluate(() => ({
        message: document.querySelector('#gain-error').textContent,
        invalid: document.querySelector('#gain').getAttribute('aria-invalid'),
        gain: window.playground.gain,
        // -0 crosses from the page as 0.
        negativeZero: Object.is(window.playground.gain, -0),
      }));
      const label = JSON.stringify(c.text);
      assert.equal(shown.message, c.message, label);
      assert.equal(shown.invalid, String(!c.accepted), label);
      if (c.accepted) {
        assert.ok(shown.gain === c.value && shown.negativeZero === Object.is(c.value, -0),
                  `${label}: ${shown.negativeZero ? '-0' : shown.gain} for ${c.value}`);
      }
      if (!c.accepted) assert.equal(shown.gain, null, label);
    }
    // A refused gain neither plays nor downloads: the file would be no
    // program's.
    await setSettings(page, 16, '0x10');
    await page.click('#download');
    await page.click('#play');
    assert.equal(await page.evaluate(() => window.playground.played), null);
    await page.close();
  });
});

describe('errors as you type', () => {
  test('the message shows at its channel, line and character, soon after the last key', async () => {
    const page = await openPage();
    await chooseExample(page, 'canon');
    // A typo on line 12 of channel 2, typed key by key.
    const textarea = await page.$('#channel2');
    await textarea.click();
    await page.evaluate(() => {
      const area = document.querySelector('#channel2');
      const lines = area.value.split('\n');
      const at = lines.slice(0, 11).join('\n').length + 1 + 2;
      area.setSelectionRange(at, at);
    });
    const before = await page.evaluate(() => window.playground.checks);
    await page.keyboard.type(' hx');
    const typed = Date.now();
    await page.waitForFunction(() => document.querySelector('#channel2-error').textContent !== '',
                               { timeout: 5000 });
    const shown = Date.now() - typed;
    console.log(`# the error showed ${shown} ms after the last key`);
    assert.ok(shown < 2000, `error shown after ${shown} ms`);
    assert.ok(await page.evaluate(() => window.playground.checks) > before);

    const texts = await page.evaluate(() => window.playground.tune.texts);
    const dir = path.join(scratch, 'tune');
    writeTune(dir, fs.readFileSync(path.join(root, 'examples/canon/channels.txt')), texts);
    const expected = native(dir, 16, '1').printed;
    assert.match(expected, /^ERROR: invalid syntax at character 3 of line 11 of channel 2$/);
    // Shown counted from 1, as the editor numbers its lines, beside the
    // program's message.
    assert.equal(await page.$eval('#channel2-error', (p) => p.textContent), `Line 12, column 4: ${expected}`);
    // The marked character in the editor is the one the message names.
    const marked = await page.evaluate(() => {
      const paint = document.querySelector('.channel[data-channel="2"] .paint');
      const mark = paint.querySelector('.error');
      const range = document.createRange();
      range.setStart(paint, 0);
      range.setEndBefore(mark);
      const before = range.toString().split('\n');
      return { line: before.length - 1, character: before[before.length - 1].length, text: mark.textContent };
    });
    assert.deepEqual(marked, { line: 11, character: 3, text: 'h' });
    for (const c of [0, 1, 3]) assert.equal(await page.$eval(`#channel${c}-error`, (p) => p.textContent), '');

    // Fixing it clears the message.
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.querySelector('#channel2-error').textContent === '',
                               { timeout: 5000 });
    await page.close();
  });

  test('errors in channels.txt, a missing file and a command cut short at the line end', async () => {
    const page = await openPage();
    const cases = [
      { channels: 'two square', texts: ['c1'], at: '#channels-error' },
      { channels: '2 0', texts: ['c1', 'c1'], at: '#channels-error' },
      { channels: '2 0 1', texts: ['c1', null], at: '#channel1-error' },
      { channels: '1 0', texts: ['l100 c1 n5\nc1\n'], at: '#channel0-error', mark: { line: 0, end: true },
        place: 'Line 1, column 11: ' },
    ];
    for (const item of cases) {
      await page.evaluate((tune) => {
        const area = document.querySelector('#channels-text');
        area.value = tune.channels;
        const { playground } = window;
        tune.texts.forEach((text, c) => {
          playground.tune.texts[c] = text;
          document.querySelector(`#channel${c}`).value = text ?? '';
        });
        area.dispatchEvent(new Event('input'));
      }, item);
      await checked(page);
      const dir = path.join(scratch, 'tune');
      writeTune(dir, item.channels, item.texts);
      const expected = native(dir, 8, '1').printed.split('\n').pop();
      assert.equal(await page.$eval(item.at, (p) => p.textContent), (item.place ?? '') + expected, item.channels);
      if (item.mark) {
        const end = await page.$eval('.channel[data-channel="0"] .paint .error', (span) => span.classList.contains('end'));
        assert.ok(end, 'the line end is marked');
      }
    }
    await page.close();
  });
});

describe('highlighting', () => {
  test('the page paints every case of tests/editors/tokens.cases as the editors do', async () => {
    const page = await openPage();
    const tokens = JSON.parse(fs.readFileSync(path.join(root, 'editors/tokens.json'), 'utf8'));
    const lines = fs.readFileSync(path.join(root, 'tests/editors/tokens.cases'), 'utf8').split('\n');
    const cases = [];
    for (let i = 0; i < lines.length; i++) {
      if (!lines[i].startsWith('line  ')) continue;
      const shown = Array.from(lines[i].slice(6));
      const given = Array.from(lines[i + 1].slice(6));
      let text = '';
      let paint = '';
      for (let j = 0; j < shown.length; j++) {
        if (shown[j] === '\\' && (shown[j + 1] === 't' || shown[j + 1] === 'r')) {
          text += shown[j + 1] === 't' ? '\t' : '\r';
          paint += given[j++];
        } else {
          text += shown[j];
          paint += given[j];
        }
      }
      cases.push({ text, paint });
    }
    assert.ok(cases.length > 30);
    const result = await page.evaluate(async (all) => {
      const { paintLine, CLASS_OF_PAINT } = await import('./js/highlight.js');
      return { painted: all.map((item) => paintLine(item.text)), classes: CLASS_OF_PAINT };
    }, cases);
    cases.forEach((item, i) => assert.equal(result.painted[i], item.paint, JSON.stringify(item.text)));
    assert.deepEqual(result.classes, Object.fromEntries(tokens.classes.map((c) => [c.paint, c.name])));

    // The editor shows them: each class of a line in its own colour.
    await setText(page, 0, 'l100 o4 c#2 w(30)1 r1 n-1/50 p.5 *0 x ; end');
    const spans = await page.$$eval('.channel[data-channel="0"] .paint span',
                                    (all) => all.map((s) => [s.className, s.textContent]));
    assert.deepEqual(spans, [
      ['tok-setting', 'l'], ['tok-value', '100'], ['tok-setting', 'o'], ['tok-value', '4'],
      ['tok-note', 'c#'], ['tok-length', '2'], ['tok-raw-period-note', 'w(30)'], ['tok-length', '1'],
      ['tok-rest', 'r'], ['tok-length', '1'], ['tok-setting', 'n'], ['tok-separator', '-'],
      ['tok-value', '1'], ['tok-separator', '/'], ['tok-value', '50'], ['tok-setting', 'p'],
      ['tok-value', '.5'], ['tok-setting', '*'], ['tok-value', '0'], ['tok-invalid error', 'x'],
      ['tok-comment', '; end'],
    ]);
    await page.close();
  });
});

describe('channel settings', () => {
  test('the count and wave types edit channels.txt as the program reads it', async () => {
    const page = await openPage();
    const cases = [
      // [channels.txt, what is done, the text after]
      ['4\n1 0 4 2\n\nnotes 5 here', ['type', 2, 3], '4\n1 0 3 2\n\nnotes 5 here'],
      ['4\n1 0 4 2\n\nnotes 5 here', ['count', 2], '2\n1 0 4 2\n\nnotes 5 here'],
      ['2\n1 0 4 2\n\nnotes 5 here', ['count', 3], '3\n1 0 4 2\n\nnotes 5 here'],
      ['1 4\n\nOne channel', ['count', 2], '2 4 0\n\nOne channel'],
      ['2 0', ['count', 3], '3 0 0 0'],
      ['two square', ['count', 1], '1 0\ntwo square'],
      ['7 0 1 2 3 4', ['type', 3, 1], '7 0 1 2 1 4'],
    ];
    const results = await page.evaluate(async (all) => {
      const { withCount, withWaveType } = await import('./js/tune.js');
      return all.map(([text, [what, a, b]]) => (what === 'type' ? withWaveType(text, a, b) : withCount(text, a)));
    }, cases);
    cases.forEach(([text, action, want], i) => assert.equal(results[i], want, `${JSON.stringify(text)} ${action}`));

    // Through the page: hello has one stepped-triangle channel.
    await chooseExample(page, 'hello');
    await page.click('#add-channel');
    await checked(page);
    assert.equal(await page.$eval('.channel[data-channel="1"]', (node) => node.hidden), false);
    await page.select('#wave1', '2');
    const after = await checked(page);
    assert.equal(after.channels, 2);
    const text = await page.$eval('#channels-text', (area) => area.value);
    assert.match(text, /^2 4 2\n\nOne channel/);
    await page.click('#remove-channel');
    await checked(page);
    assert.equal(await page.$eval('.channel[data-channel="1"]', (node) => node.hidden), true);
    assert.match(await page.$eval('#channels-text', (area) => area.value), /^1 4 2\n/);

    // Every wave type by the library's name: a negative one is silent, one
    // above the generators plays a square.
    const labels = async () => page.$$eval('#wave0 option', (options) => options.map((o) => o.textContent));
    const named = ['0 square', '1 triangle', '2 noise', '3 sine', '4 stepped triangle'];
    await setChannels(page, '1 -1\n');
    assert.deepEqual(await labels(), [...named, '-1 (silent)']);
    assert.equal(await page.$eval('#wave0', (select) => select.value), '-1');
    await setChannels(page, '1 9\n');
    assert.deepEqual(await labels(), [...named, '9 (square)']);
    await setChannels(page, '1 3\n');
    assert.deepEqual(await labels(), named);
    await page.close();
  });
});

describe('mute and solo', () => {
  test('the heard mix leaves out exactly the muted channel; the plain download does not change', async () => {
    const page = await openPage();
    await chooseExample(page, 'canon');
    await setSettings(page, 16, '1');
    const plain = await downloadWav(page);
    sameBytes(plain, native(path.join(root, 'examples/canon'), 16, '1').bytes, 'plain');
    await page.click('.channel[data-channel="1"] .mute');
    const heard = await downloadWav(page, true);
    sameBytes(await downloadWav(page), plain, 'plain download with a channel muted');
    await page.click('.channel[data-channel="1"] .mute');
    await page.click('.channel[data-channel="1"] .solo');
    const alone = await downloadWav(page, true);
    assert.equal(heard.length, plain.length);
    // With unity gain the stems add up to the mix, wrap and all: the plain
    // mix less the heard one is channel 1 alone, value for value.
    const p = new Int16Array(plain.buffer, plain.byteOffset + 44, (plain.length - 44) / 2);
    const h = new Int16Array(heard.buffer, heard.byteOffset + 44, (heard.length - 44) / 2);
    const a = new Int16Array(alone.buffer, alone.byteOffset + 44, (alone.length - 44) / 2);
    let differing = 0;
    for (let i = 0; i < p.length; i++) {
      assert.equal((p[i] - h[i]) << 16 >> 16, a[i], `value ${i}`);
      if (p[i] !== h[i]) differing++;
    }
    assert.ok(differing > p.length / 4, `only ${differing} values differ`);
    await page.close();
  });
});

describe('shared links', () => {
  test('a copied link restores the tune exactly', async () => {
    const page = await openPage();
    await chooseExample(page, 'tour');
    await setText(page, 2, 'l4410 o4 c1 ; café, tabs\tand a carriage return\r\ne1 ; end\r\n');
    await setSettings(page, 8, '0.75');
    await page.click('.channel[data-channel="3"] .mute');
    await page.click('#share');
    await page.waitForFunction(() => window.playground.shared, { timeout: 10000 });
    const { link } = await page.evaluate(() => window.playground.shared);
    const tune = await page.evaluate(() => window.playground.tune);
    const wav = await downloadWav(page);
    assert.match(link, /#v1=[A-Za-z0-9_-]+$/);

    const other = await openPage(link.slice(link.indexOf('#')));
    await other.waitForFunction(() => window.playground.tune.name === 'tour');
    assert.deepEqual(await other.evaluate(() => window.playground.tune), tune);
    assert.equal(await other.$eval('#gain', (input) => input.value), '0.75');
    assert.equal(await other.$eval('#width', (select) => select.value), '8');
    assert.equal(await other.$eval('#channel2', (area) => area.value.includes('\u240d')), true);
    sameBytes(await downloadWav(other), wav, 'download from the shared link');
    await other.close();
    await page.close();
  });

  test('links of version 1 open in this page', async () => {
    const fixture = fs.readFileSync(path.join(here, 'fixtures/hello-v1.link'), 'utf8').trim();
    const page = await openPage(fixture);
    await page.waitForFunction(() => window.playground.tune.name === 'hello-shared');
    const tune = await page.evaluate(() => window.playground.tune);
    assert.equal(tune.channels, fs.readFileSync(path.join(root, 'examples/hello/channels.txt'), 'utf8'));
    assert.equal(tune.texts[0], fs.readFileSync(path.join(root, 'examples/hello/channel0.wlk'), 'utf8'));
    assert.equal(tune.width, 8);
    assert.equal(tune.gain, '2');
    await page.close();
  });

  test('a tune too long for a link is said to be', async () => {
    const page = await openPage();
    let noise = '';
    let seed = 7;
    for (let i = 0; i < 30000; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      noise += 'abcdefgr'[seed % 8] + String(seed % 10);
      if (i % 40 === 39) noise += '\n';
    }
    await setText(page, 0, `l100 ${noise}\n`);
    await page.click('#share');
    await page.waitForFunction(() => window.playground.shared, { timeout: 10000 });
    const status = await page.$eval('#status', (p) => p.textContent);
    assert.match(status, /too long/);
    await page.close();
  });
});

// A link as the page makes one, of any payload: `#v1=` and the deflated
// JSON in base64url.
function linkOf(payload, tag = 'v1') {
  const packed = zlib.deflateRawSync(Buffer.from(typeof payload === 'string' ? payload : JSON.stringify(payload)));
  return `#${tag}=${packed.toString('base64url')}`;
}

// What the page holds and shows: the tune, and every editor's text.
async function pageState(page) {
  return page.evaluate(() => ({
    tune: window.playground.tune,
    shown: [...document.querySelectorAll('.channel')].map((node) => [node.hidden, node.querySelector('.text').value]),
    channels: document.querySelector('#channels-text').value,
  }));
}

// The notice of a refused link or file, once it shows; it must still show
// after the check that follows (which rewrites the status line) and later.
async function lastingNotice(page) {
  await page.waitForFunction(() => !document.querySelector('#notice').hidden, { timeout: 20000 });
  await new Promise((resolve) => setTimeout(resolve, 600));
  assert.equal(await page.$eval('#notice', (node) => node.hidden), false, 'the notice went away');
  return page.$eval('#notice-text', (node) => node.textContent);
}

describe('links and files that cannot be opened', () => {
  test('each refused link says why, stays said, and leaves the page as it was', async () => {
    const bomb = linkOf({ name: 'bomb', channels: '1 0\n', texts: [`l100 ${'c1 '.repeat(20 << 20)}`] });
    const cases = [
      { what: 'a tune that inflates to 60 MB', link: bomb, timed: true, says: /inflates to more than 1 MiB \(1048576 bytes\)/ },
      { what: 'a tune just over 1 MiB', link: linkOf({ texts: ['x'.repeat(1 << 20)] }), timed: true, says: /more than 1 MiB/ },
      { what: 'bytes that do not inflate', link: '#v1=AAAAAAAA', says: /damaged/ },
      { what: 'a cut link', link: linkOf({ texts: ['c1'] }).slice(0, -6) + 'A', says: /damaged/ },
      { what: 'JSON that is no tune', link: linkOf('[1, 2'), says: /damaged/ },
      { what: 'a newer version', link: linkOf({ texts: ['c1'] }, 'v2'), says: /newer page \(version 2\)/ },
      { what: 'version 0', link: linkOf({ texts: ['c1'] }, 'v0'), says: /version \(0\) is none/ },
      { what: 'a link longer than the page takes', link: `#v1=${'A'.repeat(1600000)}`, says: /characters long, more than the 1572864/ },
    ];
    assert.ok(bomb.length < 100000, `the bomb is ${bomb.length} characters`);
    const page = await openPage();
    await chooseExample(page, 'canon');
    const before = await pageState(page);
    for (const c of cases) {
      await page.evaluate(() => {
        window.gaps = [];
        let last = performance.now();
        window.ticker = setInterval(() => {
          const now = performance.now();
          window.gaps.push(now - last);
          last = now;
        }, 20);
      });
      await page.evaluate((link) => { location.hash = link; }, c.link);
      const text = await lastingNotice(page);
      assert.match(text, c.says, c.what);
      if (!c.says.source.includes('newer')) assert.doesNotMatch(text, /newer/, c.what);
      assert.deepEqual(await pageState(page), before, `${c.what}: the page changed`);
      const longest = await page.evaluate(() => {
        clearInterval(window.ticker);
        return Math.max(...window.gaps);
      });
      // Inflating a link is the page's own work; an address of megabytes
      // takes the browser itself a while to take in, whatever the page does.
      // A page that inflated the bomb whole stopped for over a minute; on a
      // loaded machine the refusal has taken up to 1.2 s here.
      if (c.timed) {
        console.log(`# ${c.what}: the longest gap ${longest.toFixed(0)} ms`);
        assert.ok(longest < 5000, `${c.what}: the page stopped answering for ${longest} ms`);
      }
      await page.click('#notice-close');
      assert.equal(await page.$eval('#notice', (node) => node.hidden), true);
    }
    // A key typed after the refusals is checked as quickly as ever.
    const started = Date.now();
    await setText(page, 0, 'c1 x1');
    assert.ok(Date.now() - started < 3000, `a check took ${Date.now() - started} ms`);
    await page.close();
  });

  test('a refused link at the start leaves its message over the example shown instead', async () => {
    const page = await openPage('#v9=abc');
    assert.match(await lastingNotice(page), /newer page \(version 9\)/);
    assert.equal(await page.evaluate(() => window.playground.tune.name), 'hello');
    await page.close();
  });

  test('a file over the page\'s limit is refused unread, the page unchanged', async () => {
    const dir = path.join(scratch, 'huge');
    writeTune(dir, '2 0 0\n', ['c1\n', null]);
    fs.writeFileSync(path.join(dir, 'channel1.wlk'), Buffer.alloc(70 << 20, 'c1 '));
    const page = await openPage();
    await chooseExample(page, 'canon');
    const before = await pageState(page);
    const input = await page.$('#open-files');
    await input.uploadFile(...['channels.txt', 'channel0.wlk', 'channel1.wlk'].map((name) => path.join(dir, name)));
    const text = await lastingNotice(page);
    assert.match(text, /channel1\.wlk 73400320\b/);
    assert.match(text, /more than the 1 MiB \(1048576 bytes\)/);
    assert.deepEqual(await pageState(page), before);
    // Whatever the page shows is what plays and downloads: the canon still.
    const expected = native(path.join(root, 'examples', 'canon'), before.tune.width, before.tune.gain);
    sameBytes(await downloadWav(page), expected.bytes, 'the download after the refused file');
    // Files that fit open, and the notice goes.
    const count = await page.evaluate(() => window.playground.checks);
    fs.writeFileSync(path.join(dir, 'channel1.wlk'), 'e1\n');
    await input.uploadFile(...['channels.txt', 'channel0.wlk', 'channel1.wlk'].map((name) => path.join(dir, name)));
    await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
    assert.equal(await page.$eval('#notice', (node) => node.hidden), true);
    assert.equal(await page.evaluate(() => window.playground.tune.texts[1]), 'e1\n');
    await page.close();
  });
});

describe('files', () => {
  test('after Open files the examples menu no longer names the example shown before', async () => {
    const page = await openPage();
    await chooseExample(page, 'canon');
    assert.equal(await page.$eval('#examples', (select) => select.value), 'canon');
    const folder = path.join(root, 'examples/hello');
    const names = fs.readdirSync(folder).filter((name) => /^(channels\.txt|channel\d\.wlk)$/.test(name));
    const count = await page.evaluate(() => window.playground.checks);
    await (await page.$('#open-files')).uploadFile(...names.map((name) => path.join(folder, name)));
    await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
    assert.equal(await page.$eval('#channel0', (area) => area.value),
                 fs.readFileSync(path.join(folder, 'channel0.wlk'), 'utf8'));
    assert.equal(await page.$eval('#examples', (select) => select.value), '');
    await page.close();
  });

  test('opening a folder\'s files and saving them gives the same bytes', async () => {
    const page = await openPage();
    const folder = path.join(root, 'examples/canon');
    const names = ['channels.txt', 'channel0.wlk', 'channel1.wlk', 'channel2.wlk', 'channel3.wlk'];
    const input = await page.$('#open-files');
    const count = await page.evaluate(() => window.playground.checks);
    await input.uploadFile(...names.map((name) => path.join(folder, name)));
    await page.waitForFunction((n) => window.playground.checks > n, { timeout: 10000 }, count);
    assert.equal(await page.$eval('#channel3', (area) => area.value),
                 fs.readFileSync(path.join(folder, 'channel3.wlk'), 'utf8'));
    await page.click('#save');
    for (const name of names) sameBytes(await chromium.download(name), fs.readFileSync(path.join(folder, name)), name);
    await page.close();
  });
});

describe('playing', () => {
  test('the cursor moves and each channel shows its note as its event starts', async () => {
    const page = await openPage();
    await chooseExample(page, 'hello');
    await page.click('#play');
    await page.waitForFunction(() => window.playground.played, { timeout: 30000 });
    const events = await page.evaluate(() => window.playground.played.events[0]);
    // hello: l11025, e2 e2 f2 g2 ...: an event every 22050 frames, each
    // recorded in the slice of 256 frames where it starts.
    const starts = [0, 22050, 44100, 66150, 88200];
    starts.forEach((frame, i) => {
      assert.ok(events.frames[i] <= frame && frame < events.frames[i] + 256, `event ${i} at ${events.frames[i]}`);
    });
    assert.deepEqual([events.lines[1], events.chars[1]], [2, 5]);
    await page.waitForSelector('.channel[data-channel="0"] .paint .now', { timeout: 5000 });
    const now = await page.$eval('.channel[data-channel="0"] .paint .now', (span) => span.textContent);
    assert.match(now, /^[a-g][#-]*\d*$/);
    await page.waitForFunction(() => parseFloat(document.querySelector('#time').textContent) > 0.1,
                               { timeout: 5000 });
    await page.click('#stop');
    await page.close();
  });

  test('the status line says Playing only while the tune plays', async () => {
    const page = await openPage();
    const statusIs = (text) => page.waitForFunction(
      (want) => document.querySelector('#status').textContent === want, { timeout: 10000 }, text);
    // A quarter of a second: it ends by itself.
    const ready = () => page.waitForFunction(
      () => document.querySelector('#status').textContent.startsWith('Ready'), { timeout: 10000 });
    await setText(page, 0, 'l11025 o4 c1 r1\n');
    await ready();
    await page.click('#play');
    await statusIs('Playing.');
    await statusIs('Played to the end.');
    assert.equal(await page.$eval('#stop', (b) => b.disabled), true);
    // Stopped before its end.
    await chooseExample(page, 'hello');
    await ready();
    await page.click('#play');
    await statusIs('Playing.');
    await page.click('#stop');
    await statusIs('Stopped.');
    await page.close();
  });

  test('Mute and Solo stand side by side in every panel, inside the window, at every width', async () => {
    const page = await openPage();
    await chooseExample(page, 'canon');
    const misplaced = [];
    for (const width of [260, 320, 375, 480, 640, 800, 1024, 1280, 1920]) {
      await page.setViewport({ width, height: 900 });
      const boxes = await page.$$eval('.channel:not([hidden]) .channel-head', (heads) => heads.map((head) => {
        const [mute, solo, panel] = [head.querySelector('.mute'), head.querySelector('.solo'), head.closest('.channel')]
          .map((node) => node.getBoundingClientRect());
        return { mute: [mute.top, mute.right], solo: [solo.top, solo.left, solo.right], panel: panel.right };
      }));
      assert.equal(boxes.length, 4, `${width}: four panels`);
      boxes.forEach((b, c) => {
        if (Math.abs(b.mute[0] - b.solo[0]) > 1 || b.solo[1] < b.mute[1] || b.solo[2] > b.panel ||
            b.panel > width) {
          misplaced.push(`${width} px, channel ${c}: ${JSON.stringify(b)}`);
        }
      });
    }
    assert.deepEqual(misplaced, []);
    await page.close();
  });

  test('the picture and its wrap count are redrawn when the width or the gain changes', async () => {
    const page = await openPage();
    await page.evaluate(() => document.querySelector('#add-channel').click());
    await setText(page, 0, 'l22050 v200 p.0 o4 c2 r1\n');
    await setText(page, 1, 'l22050 v200 p.0 o4 r1 e2\n');
    await setSettings(page, 8, '1');
    await page.click('#play');
    await page.waitForFunction(() => window.playground.played?.picture.wrapped > 0, { timeout: 30000 });
    await page.click('#stop');
    const label = () => page.$eval('#picture-label', (p) => p.textContent);
    assert.match(await label(), /the mix wraps at/);
    // Without Play: 16 bits never wrap here, and 8 bits at a gain of 0.25 neither.
    for (const [width, gain] of [[16, '1'], [8, '1'], [8, '0.25']]) {
      await page.evaluate(() => { window.playground.played = { ...window.playground.played, stale: true }; });
      await setSettings(page, width, gain);
      await page.waitForFunction(() => !window.playground.played.stale, { timeout: 30000 });
      const wrapped = await page.evaluate(() => window.playground.played.picture.wrapped);
      assert.equal(wrapped > 0, width === 8 && gain === '1', `${width}-bit, gain ${gain}`);
      assert.match(await label(), wrapped > 0 ? /the mix wraps at/ : /the mix never wraps/);
    }
    await page.close();
  });

  test('the picture marks where the mix wraps, and only there', async () => {
    const page = await openPage();
    // Two loud square channels on the same side: 8-bit sums pass 255 while
    // both sound, from the second half second on.
    await page.evaluate(() => document.querySelector('#add-channel').click());
    await setText(page, 0, 'l22050 v200 p.0 o4 c2 r1\n');
    await setText(page, 1, 'l22050 v200 p.0 o4 r1 e2\n');
    for (const [width, wraps] of [[8, true], [16, false]]) {
      await setSettings(page, width, '1');
      // Ctrl+Enter plays, from anywhere on the page.
      await page.evaluate(() => { window.playground.played = null; });
      await page.focus('#channel0');
      await page.keyboard.down('Control');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Control');
      await page.waitForFunction(() => window.playground.played, { timeout: 30000 });
      const picture = await page.evaluate(() => {
        const { wraps, wrapped, stretch } = window.playground.played.picture;
        const marked = [];
        wraps.forEach((count, s) => count > 0 && marked.push(s));
        return { marked, wrapped, stretch, label: document.querySelector('#picture-label').textContent };
      });
      if (wraps) {
        assert.ok(picture.wrapped > 0);
        // Only where both channels sound: frames 22050 to 44100.
        assert.ok(picture.marked.length > 0);
        assert.ok(picture.marked.every((s) => s * picture.stretch >= 22050 - picture.stretch &&
                                             s * picture.stretch < 44100), JSON.stringify(picture.marked));
        assert.match(picture.label, new RegExp(`wraps at ${picture.wrapped} values in ${picture.marked.length} places`));
      } else {
        assert.equal(picture.wrapped, 0);
        assert.match(picture.label, /never wraps/);
      }
      await page.keyboard.press('Escape');
    }
    await page.close();
  });

  test('the page keeps answering while a long tune renders', async () => {
    const page = await openPage();
    // Four channels of five minutes of sixteenths.
    const bar = 'c1 e1 g1 e1 d1 f1 a1 f1 ';
    for (let c = 0; c < 4; c++) {
      await page.evaluate((channel) => {
        if (channel > 0) document.querySelector('#add-channel').click();
      }, c);
      await setText(page, c, `l2756 v40 o${c + 2} s1~${1000 + c}\n${bar.repeat(600)}\n`);
    }
    await page.evaluate(() => {
      window.gaps = [];
      let last = performance.now();
      window.ticker = setInterval(() => {
        const now = performance.now();
        window.gaps.push([now, now - last]);
        last = now;
      }, 20);
    });
    await page.click('#play');
    await page.waitForSelector('#progress:not([hidden])', { timeout: 5000 });
    await page.waitForFunction(() => /Rendering… \d+ %/.test(document.querySelector('#status').textContent),
                               { timeout: 20000 });
    assert.ok(await page.evaluate(() => window.playground.played === null), 'the render was still going');
    await page.waitForFunction(() => window.playground.played, { timeout: 240000 });
    // The ticks from shortly after the click (the audio output starts then)
    // to the moment the rendered tune came back.
    const { gaps, started, done, frames } = await page.evaluate(() => {
      clearInterval(window.ticker);
      const { started: from, done: to } = window.playground.rendering;
      return { gaps: window.gaps, started: from, done: to, frames: window.playground.played.frames };
    });
    const during = gaps.filter(([at]) => at > started + 500 && at <= done).map(([, gap]) => gap);
    const longest = Math.max(...during);
    console.log(`# rendering ${frames / 44100} s of tune took ${(done - started).toFixed(0)} ms; ` +
                `${during.length} ticks meanwhile, the longest gap ${longest.toFixed(0)} ms`);
    assert.ok(during.length >= 10, 'the render was too short to tell');
    // A render on the page's own thread would hold it for the whole render.
    // Measured against the render's own length, so that a loaded machine,
    // slower at both, does not fail it.
    assert.ok(longest < (done - started) / 4, `the page stopped answering for ${longest} ms`);
    await page.click('#stop');
    await page.close();
  });

  test('Stop ends a render that is still running', async () => {
    const page = await openPage();
    await setText(page, 0, `l2756 v40 ${'c1 d1 e1 f1 '.repeat(4000)}\n`);
    await page.click('#play');
    await page.waitForSelector('#progress:not([hidden])', { timeout: 5000 });
    await page.click('#stop');
    await page.waitForFunction(() => document.querySelector('#status').textContent === 'Stopped rendering.');
    assert.equal(await page.$eval('#progress', (p) => p.hidden), true);
    assert.equal(await page.evaluate(() => window.playground.played), null);
    await page.close();
  });

  test('once loaded, the page plays and downloads offline', async () => {
    const page = await openPage();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForFunction(() => window.playground?.checks > 0, { timeout: 30000 });
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction(() => window.playground?.checks > 0, { timeout: 30000 });
    await chooseExample(page, 'hello');
    await setSettings(page, 16, '1');
    await page.click('#play');
    await page.waitForFunction(() => window.playground.played, { timeout: 30000 });
    sameBytes(await downloadWav(page), native(path.join(root, 'examples/hello'), 16, '1').bytes, 'offline');
    await page.setOfflineMode(false);
    await page.close();
  });
});

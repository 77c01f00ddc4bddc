'use strict';
// Checks the VS Code extension's manifest: that the language, its grammar
// and comment settings are wired together, and that the problem matchers
// read wavelark's gnu diagnostics the way VS Code applies them: each
// matcher's regexp through JavaScript's RegExp, one output line at a time;
// a match with neither a line nor kind "file" gives no problem.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { root } = require('./cases.js');

const extension = path.join(root, 'editors', 'vscode');
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
const contributes = manifest.contributes;

function problemsOf(line) {
  const problems = [];
  for (const matcher of contributes.problemMatchers) {
    const p = matcher.pattern;
    const m = new RegExp(p.regexp).exec(line);
    if (!m) continue;
    if (p.kind !== 'file' && !m[p.line]) continue;
    problems.push({
      matcher: matcher.name,
      file: m[p.file],
      line: p.kind === 'file' ? undefined : Number(m[p.line]),
      column: p.column ? Number(m[p.column]) : undefined,
      severity: m[p.severity],
      message: m[p.message],
    });
  }
  return problems;
}

test('the manifest wires the language to its files, comments and grammar', () => {
  const language = contributes.languages.find((l) => l.id === 'wavelark');
  assert.ok(language, 'language wavelark');
  assert.ok(language.extensions.includes('.wlk'));
  const configuration = JSON.parse(fs.readFileSync(path.join(extension, language.configuration), 'utf8'));
  assert.strictEqual(configuration.comments.lineComment, ';');
  const grammar = contributes.grammars.find((g) => g.language === 'wavelark');
  const rules = JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8'));
  assert.strictEqual(rules.scopeName, grammar.scopeName);
  // wavelark reads a tab and a carriage return as errors.
  const defaults = contributes.configurationDefaults['[wavelark]'];
  assert.strictEqual(defaults['editor.insertSpaces'], true);
  assert.strictEqual(defaults['files.eol'], '\n');
});

test('the problem matchers read each gnu diagnostic once, with its place and severity', () => {
  const lines = fs
    .readFileSync(path.join(__dirname, 'fixtures', 'check-gnu.txt'), 'utf8')
    .trimEnd()
    .split('\n')
    .map((l) => l.replaceAll('@DIR@', 'my tune'));
  lines.push("C:\\tunes\\a:b\\channel3.wlk:12:40: error: invalid syntax: ':'");
  const want = [
    [{ matcher: 'wavelark', file: 'my tune/channel0.wlk', line: 3, column: 5, severity: 'error', message: "invalid syntax: 'x'" }],
    [{ matcher: 'wavelark', file: 'my tune/channel1.wlk', line: 7, column: 1, severity: 'warning',
       message: 'the last note goes on sounding to the end of the tune: end the channel with a rest such as "r1"' }],
    [{ matcher: 'wavelark-file', file: 'my tune/channel2.wlk', line: undefined, column: undefined, severity: 'error',
       message: 'missing file: channels.txt asks for 3 channels' }],
    [{ matcher: 'wavelark', file: 'C:\\tunes\\a:b\\channel3.wlk', line: 12, column: 40, severity: 'error', message: "invalid syntax: ':'" }],
  ];
  assert.deepStrictEqual(lines.map(problemsOf), want);
  for (const other of [
    'ERROR: invalid syntax at character 4 of line 2 of channel 0',
    'Usage: wavelark [ -h ] | [ -d tunedir | -o outfile | -16 | -g gain | -s samples ]',
    '{"file": "tune/channel0.wlk", "line": 3, "column": 5, "severity": "error", "message": "invalid syntax"}',
  ]) {
    assert.deepStrictEqual(problemsOf(other), [], other);
  }
});

test('the example task checks the folder of the current file with both matchers', () => {
  const task = JSON.parse(fs.readFileSync(path.join(extension, 'tasks.json'), 'utf8')).tasks[0];
  assert.deepStrictEqual([task.command, ...task.args], ['wavelark', '--check', '--diagnostics=gnu', '-d', '${fileDirname}']);
  const names = contributes.problemMatchers.map((m) => `$${m.name}`);
  assert.deepStrictEqual(task.problemMatcher, names);
});

test('the manifest wires scores to their language, grammar and comments, and the client starts for them', () => {
  const language = contributes.languages.find((l) => l.id === 'wavelark-score');
  assert.ok(language, 'language wavelark-score');
  assert.deepStrictEqual(language.extensions, ['.wlks']);
  assert.ok(manifest.activationEvents.includes('onLanguage:wavelark-score'));
  const configuration = JSON.parse(fs.readFileSync(path.join(extension, language.configuration), 'utf8'));
  assert.strictEqual(configuration.comments.lineComment, ';');
  assert.ok(configuration.brackets.some(([open, close]) => open === '[' && close === ']'), 'repeats are brackets');
  const grammar = contributes.grammars.find((g) => g.language === 'wavelark-score');
  const rules = JSON.parse(fs.readFileSync(path.join(extension, grammar.path), 'utf8'));
  assert.strictEqual(rules.scopeName, grammar.scopeName);
  // The score grammar borrows the notation's rules from the channel grammar.
  assert.ok(JSON.stringify(rules).includes('source.wavelark#note'));
  for (const file of [language.configuration, grammar.path]) {
    assert.ok(manifest.files.includes(path.normalize(file)), `${file} is packed`);
  }
  const defaults = contributes.configurationDefaults['[wavelark-score]'];
  assert.strictEqual(defaults['editor.insertSpaces'], true);
  assert.strictEqual(defaults['files.eol'], '\n');
});

test("the problem matchers read a score's diagnostics at the score's lines and columns", () => {
  // What wavelark --check --diagnostics=gnu prints for fixtures/score/song.wlks,
  // and for a phrase that no part plays.
  const lines = [
    "my scores/song.wlks:4:4: error: invalid syntax (in phrase riff, played from line 6, column 5): 'x'",
    "my scores/song.wlks:8:22: error: the bar that ends here lasts 4 beats; a bar of 3/4 lasts 3: '|'",
    'my scores/song.wlks:1:9: warning: phrase riff is never played',
  ];
  const want = [
    [{ matcher: 'wavelark', file: 'my scores/song.wlks', line: 4, column: 4, severity: 'error',
       message: "invalid syntax (in phrase riff, played from line 6, column 5): 'x'" }],
    [{ matcher: 'wavelark', file: 'my scores/song.wlks', line: 8, column: 22, severity: 'error',
       message: "the bar that ends here lasts 4 beats; a bar of 3/4 lasts 3: '|'" }],
    [{ matcher: 'wavelark', file: 'my scores/song.wlks', line: 1, column: 9, severity: 'warning',
       message: 'phrase riff is never played' }],
  ];
  assert.deepStrictEqual(lines.map(problemsOf), want);
  const task = JSON.parse(fs.readFileSync(path.join(extension, 'tasks.json'), 'utf8')).tasks
    .find((t) => t.args.includes('${file}'));
  assert.ok(task, 'an example task checks the score being edited');
  assert.deepStrictEqual([task.command, ...task.args], ['wavelark', '--check', '--diagnostics=gnu', '-d', '${file}']);
});

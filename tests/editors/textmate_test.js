'use strict';
// Tokenizes channel notation with the VS Code grammar through vscode-textmate
// and vscode-oniguruma, the engine VS Code itself runs, and checks the token
// class of every character of the lines in tokens.cases.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');
const { root, readClasses, readCases } = require('./cases.js');

const grammarPath = path.join(root, 'editors', 'vscode', 'syntaxes', 'wavelark.tmLanguage.json');
const samplePath = path.join(root, 'editors', 'sample', 'channel0.wlk');
const classes = readClasses();
const cases = readCases();

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  const onigLib = oniguruma.loadWASM(wasm).then(() => ({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (s) => new oniguruma.OnigString(s),
  }));
  const registry = new vsctm.Registry({
    onigLib,
    loadGrammar: async (scopeName) => {
      if (scopeName !== 'source.wavelark') return null;
      return vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath);
    },
  });
  return registry.loadGrammar('source.wavelark');
}

// The paint letter of each character: the class whose scope the token
// covering it carries, "." for a token with no class scope.
function paintOf(tokens, text) {
  let paint = '';
  for (let i = 0; i < text.length; i++) {
    const token = tokens.find((t) => t.startIndex <= i && i < t.endIndex);
    const found = token ? classes.filter((c) => token.scopes.includes(c.textmate)) : [];
    paint += found.length === 1 ? found[0].paint : found.length === 0 ? '.' : '?';
  }
  return paint;
}

// Tokenizes lines in order, carrying the state from line to line as VS Code does.
function paintLines(grammar, lines) {
  let state = vsctm.INITIAL;
  return lines.map((text) => {
    const result = grammar.tokenizeLine(text, state);
    state = result.ruleStack;
    return paintOf(result.tokens, text);
  });
}

function mismatches(list) {
  return list
    .filter((m) => m.got !== m.paint)
    .map((m) => `${m.where} ${JSON.stringify(m.text)}\n  expected ${m.paint}\n  got      ${m.got}`);
}

test('the grammar gives every character of the case lines its class', async () => {
  const grammar = await loadGrammar();
  const standalone = cases.filter((c) => c.sample === 0);
  assert.ok(standalone.length > 0);
  const got = standalone.map((c) => ({ ...c, where: 'line', got: paintLines(grammar, [c.text])[0] }));
  assert.deepStrictEqual(mismatches(got), []);
});

test('the grammar gives the chosen sample lines their classes within the whole file', async () => {
  const grammar = await loadGrammar();
  // VS Code splits lines at CR LF, CR and LF alike.
  const lines = fs.readFileSync(samplePath, 'utf8').split(/\r\n|\r|\n/);
  const painted = paintLines(grammar, lines);
  const chosen = cases.filter((c) => c.sample > 0);
  assert.ok(chosen.length > 0);
  for (const c of chosen) {
    assert.strictEqual(lines[c.sample - 1], c.text, `sample line ${c.sample}`);
  }
  const got = chosen.map((c) => ({ ...c, where: `sample line ${c.sample}`, got: painted[c.sample - 1] }));
  assert.deepStrictEqual(mismatches(got), []);
  const shown = new Set(painted.join(''));
  const missing = classes.filter((c) => !shown.has(c.paint)).map((c) => c.name);
  assert.deepStrictEqual(missing, [], 'classes the sample does not show');
});

'use strict';
// Tokenizes channel notation and scores with the VS Code grammars through
// vscode-textmate and vscode-oniguruma, the engine VS Code itself runs, and
// checks the token class of every character of the lines in tokens.cases and
// score.cases.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');
const { root, readClasses, readCases } = require('./cases.js');

const syntaxes = path.join(root, 'editors', 'vscode', 'syntaxes');
const grammarPaths = {
  'source.wavelark': path.join(syntaxes, 'wavelark.tmLanguage.json'),
  'source.wavelark-score': path.join(syntaxes, 'wavelark-score.tmLanguage.json'),
};
const kinds = {
  channel: {
    scope: 'source.wavelark',
    sample: path.join(root, 'editors', 'sample', 'channel0.wlk'),
    classes: readClasses(),
    cases: readCases(),
  },
  score: {
    scope: 'source.wavelark-score',
    sample: path.join(root, 'editors', 'sample', 'score.wlks'),
    classes: readClasses(true),
    cases: readCases('score.cases'),
  },
};

async function loadGrammar(scope) {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  const onigLib = oniguruma.loadWASM(wasm).then(() => ({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (s) => new oniguruma.OnigString(s),
  }));
  const registry = new vsctm.Registry({
    onigLib,
    loadGrammar: async (scopeName) => {
      const file = grammarPaths[scopeName];
      return file ? vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file) : null;
    },
  });
  return registry.loadGrammar(scope);
}

// The paint letter of each character: the class whose scope the token
// covering it carries, "." for a token with no class scope.
function paintOf(classes, tokens, text) {
  let paint = '';
  for (let i = 0; i < text.length; i++) {
    const token = tokens.find((t) => t.startIndex <= i && i < t.endIndex);
    const found = token ? classes.filter((c) => token.scopes.includes(c.textmate)) : [];
    paint += found.length === 1 ? found[0].paint : found.length === 0 ? '.' : '?';
  }
  return paint;
}

// Tokenizes lines in order, carrying the state from line to line as VS Code does.
function paintLines(grammar, classes, lines) {
  let state = vsctm.INITIAL;
  return lines.map((text) => {
    const result = grammar.tokenizeLine(text, state);
    state = result.ruleStack;
    return paintOf(classes, result.tokens, text);
  });
}

function mismatches(list) {
  return list
    .filter((m) => m.got !== m.paint)
    .map((m) => `${m.where} ${JSON.stringify(m.text)}\n  expected ${m.paint}\n  got      ${m.got}`);
}

for (const [kind, { scope, sample, classes, cases }] of Object.entries(kinds)) {
  test(`the ${kind} grammar gives every character of the case lines its class`, async () => {
    const grammar = await loadGrammar(scope);
    const standalone = cases.filter((c) => c.sample === 0);
    assert.ok(standalone.length > 0);
    const got = standalone.map((c) => ({ ...c, where: 'line', got: paintLines(grammar, classes, [c.text])[0] }));
    assert.deepStrictEqual(mismatches(got), []);
  });

  test(`the ${kind} grammar gives the chosen sample lines their classes within the whole file`, async () => {
    const grammar = await loadGrammar(scope);
    // VS Code splits lines at CR LF, CR and LF alike.
    const lines = fs.readFileSync(sample, 'utf8').split(/\r\n|\r|\n/);
    const painted = paintLines(grammar, classes, lines);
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
}

test('the score grammar reads the examples with no invalid character', async () => {
  const grammar = await loadGrammar('source.wavelark-score');
  const classes = readClasses(true);
  for (const name of ['canon.wlks', 'shuffle.wlks']) {
    const lines = fs.readFileSync(path.join(root, 'examples', name), 'utf8').split(/\r\n|\r|\n/);
    const painted = paintLines(grammar, classes, lines);
    const bad = painted.flatMap((p, i) => (/[X?]/.test(p) ? [`${name}:${i + 1} ${lines[i]}\n  ${p}`] : []));
    assert.deepStrictEqual(bad, []);
  }
});

'use strict';
// The VS Code extension's language client: extension.js wires
// vscode-languageclient to `wavelark --lsp` (checked against stand-ins for
// VS Code and the client library, which exist only inside VS Code), and the
// JSON-RPC library that client is built on, vscode-jsonrpc from the
// extension's own node_modules, speaks to the real server: it opens a
// channel file with an error, gets the diagnostic and a hover, and ends the
// session. Needs WAVELARK_PROGRAM and the extension's npm packages
// (tests/npm-deps.sh editors/vscode).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Module = require('node:module');
const { spawn } = require('node:child_process');
const { root } = require('./cases.js');

const extension = path.join(root, 'editors', 'vscode');
const program = process.env.WAVELARK_PROGRAM || 'wavelark';

// extension.js with stand-ins for 'vscode' and 'vscode-languageclient/node'.
function loadExtension(setting) {
  const made = [];
  const standins = {
    vscode: {
      workspace: {
        getConfiguration: (section) => ({ get: (key) => (section === 'wavelark' && key === 'program' ? setting : undefined) }),
        createFileSystemWatcher: (glob) => ({ glob }),
      },
    },
    'vscode-languageclient/node': {
      LanguageClient: class {
        constructor(id, name, server, client) {
          Object.assign(this, { id, name, server, client, started: false, stopped: false });
          made.push(this);
        }
        start() { this.started = true; return Promise.resolve(); }
        stop() { this.stopped = true; return Promise.resolve(); }
        dispose() {}
      },
    },
  };
  const load = Module._load;
  Module._load = function (request, ...rest) {
    return Object.prototype.hasOwnProperty.call(standins, request) ? standins[request] : load.call(this, request, ...rest);
  };
  try {
    const file = require.resolve(path.join(extension, 'extension.js'));
    delete require.cache[file];
    return { module: require(file), made };
  } finally {
    Module._load = load;
  }
}

test('the manifest starts the extension for channel files and needs the language client', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
  assert.strictEqual(manifest.main, './extension.js');
  assert.ok(manifest.activationEvents.includes('onLanguage:wavelark'));
  assert.ok(manifest.activationEvents.includes('onLanguage:wavelark-score'));
  assert.ok(manifest.dependencies['vscode-languageclient']);
  assert.ok(manifest.files.includes('extension.js'));
  assert.strictEqual(manifest.contributes.configuration.properties['wavelark.program'].default, 'wavelark');
  // The grammar stays.
  assert.strictEqual(manifest.contributes.grammars[0].language, 'wavelark');
});

test('activate starts wavelark --lsp for channel files, channels.txt and scores; deactivate stops it', async () => {
  for (const [setting, command] of [[undefined, 'wavelark'], ['', 'wavelark'], ['/opt/wl/bin/wavelark', '/opt/wl/bin/wavelark']]) {
    const { module, made } = loadExtension(setting);
    const context = { subscriptions: [] };
    await module.activate(context);
    assert.strictEqual(made.length, 1);
    const client = made[0];
    assert.deepStrictEqual(client.server, { command, args: ['--lsp'] });
    assert.deepStrictEqual(client.client.documentSelector, [
      { scheme: 'file', language: 'wavelark' },
      { scheme: 'file', pattern: '**/channels.txt' },
      { scheme: 'file', language: 'wavelark-score' },
    ]);
    assert.strictEqual(client.client.synchronize.fileEvents.glob, '**/{channel*.wlk,channels.txt,*.wlks}');
    assert.ok(client.started);
    assert.ok(context.subscriptions.includes(client));
    await module.deactivate();
    assert.ok(client.stopped);
  }
});

test("the client's JSON-RPC library gets the diagnostic and the hover from the real server", async () => {
  const rpc = require(path.join(extension, 'node_modules', 'vscode-jsonrpc', 'node'));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wavelark-vscode-'));
  try {
    fs.writeFileSync(path.join(dir, 'channels.txt'), '1 1\n');
    const text = 'l100 o4 a4 x r1\n';
    fs.writeFileSync(path.join(dir, 'channel0.wlk'), text);
    const uri = 'file://' + path.join(dir, 'channel0.wlk');

    const server = spawn(program, ['--lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const exited = new Promise((resolve) => server.on('exit', (code) => resolve(code)));
    const connection = rpc.createMessageConnection(
      new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
    const published = new Promise((resolve) => {
      connection.onNotification('textDocument/publishDiagnostics', (params) => {
        if (params.uri === uri) resolve(params.diagnostics);
      });
    });
    connection.listen();

    const init = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
    assert.strictEqual(init.serverInfo.name, 'wavelark');
    await connection.sendNotification('initialized', {});
    await connection.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'wavelark', version: 1, text },
    });
    assert.deepStrictEqual(await published, [{
      range: { start: { line: 0, character: 11 }, end: { line: 0, character: 12 } },
      severity: 1,
      source: 'wavelark',
      message: "invalid syntax: 'x'",
    }]);
    const hover = await connection.sendRequest('textDocument/hover', {
      textDocument: { uri }, position: { line: 0, character: 8 },
    });
    assert.match(hover.contents.value, /^\*\*note a\*\*, octave 4/);
    assert.strictEqual(await connection.sendRequest('shutdown'), null);
    await connection.sendNotification('exit');
    assert.strictEqual(await exited, 0);
    connection.dispose();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

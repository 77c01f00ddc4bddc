'use strict';
// Starts `wavelark --lsp` as the language server of channel files,
// channels.txt and scores (*.wlks): errors and warnings as you type, hovers on notes and
// settings, the start time of each line, completion of the command letters.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The server's command line: the program named in the setting
// wavelark.program (default: wavelark on the PATH), with --lsp.
function serverOptions() {
  const configured = vscode.workspace.getConfiguration('wavelark').get('program');
  const command = configured && configured.trim() !== '' ? configured : 'wavelark';
  return { command, args: ['--lsp'] };
}

function activate(context) {
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'wavelark' },
      { scheme: 'file', pattern: '**/channels.txt' },
      { scheme: 'file', language: 'wavelark-score' },
    ],
    synchronize: {
      // Channel files changed outside the editor are checked again.
      fileEvents: vscode.workspace.createFileSystemWatcher('**/{channel*.wlk,channels.txt,*.wlks}'),
    },
  };
  client = new LanguageClient('wavelark', 'wavelark', serverOptions(), clientOptions);
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serverOptions };

// Checking as you type: a short while after the last key the tune is
// checked in the worker, and each channel's first error shows at its place.
import { Job } from './jobs.js';
import { SAMPLE_RATE } from './library.js';
import { page, panels, playground, status, ui } from './page.js';
import { tuneBytes } from './tune.js';

// Errors show this long after the last key.
const CHECK_DELAY = 150;
const checkJob = new Job();

let checkTimer = 0;
export function check() {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(() => {
    checkJob.run({ kind: 'check', tune: tuneBytes(page.tune) }, {
      done: showCheck,
      failed: (error) => status(error.message),
    });
  }, CHECK_DELAY);
}

// Which panel a tune folder error belongs to: a missing channel file.
function missingChannel(message) {
  const match = /tune\/channel(\d)\.wlk$/.exec(message);
  return match ? Number(match[1]) : -1;
}

// Where an error stands, counted from 1 as the editor's line numbers are
// and in characters of the line, before the program's exact message.
function placeOf(editor, error) {
  if (error.line < 0 || error.character < 0) return '';
  const column = editor.fromBytes(editor.text.split('\n'), error.line, error.character);
  return `Line ${error.line + 1}, column ${column + 1}: `;
}

function showCheck(result) {
  playground.checked = result;
  playground.checks++;
  const errors = result.errors ?? [];
  const open = result.openError;
  const missing = open ? missingChannel(open.message) : -1;
  panels.forEach((panel, c) => {
    const error = errors[c] ?? null;
    panel.editor.setError(error);
    let text = error ? `${placeOf(panel.editor, error)}${error.message}` : '';
    if (c === missing) text = open.message;
    panel.message.textContent = text;
    panel.node.classList.toggle('has-error', Boolean(text));
  });
  const warnings = (result.warnings ?? open?.warnings ?? '').trim();
  ui.channelsError.textContent = open && missing < 0
    ? open.message + (warnings ? ` (${warnings})` : '')
    : warnings;
  ui.channelsError.classList.toggle('warning', !open && Boolean(warnings));
  const bad = errors.filter(Boolean).length + (open ? 1 : 0);
  if (bad) {
    status(bad === 1 ? 'One error: the tune stops there.' : `${bad} errors.`);
  } else if (result.frames !== null) {
    status(`Ready: ${(result.frames / SAMPLE_RATE).toFixed(2)} s, ${result.channels} channel${result.channels === 1 ? '' : 's'}.`);
  }
}

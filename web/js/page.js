// What every part of the playground page shares: the page's elements, the
// tune it shows (page.tune, replaced as a whole by adopt), the library on the
// page's own thread, the channel panels, the picture, the status line and
// the notices, and what tests can look at (window.playground).
import { TunePicture } from './picture.js';
import { emptyTune } from './tune.js';

export const $ = (id) => document.getElementById(id);
export const ui = {
  examples: $('examples'), openFiles: $('open-files'), save: $('save'), share: $('share'),
  play: $('play'), stop: $('stop'), time: $('time'), progress: $('progress'),
  width: $('width'), gain: $('gain'), gainError: $('gain-error'), volume: $('volume'),
  download: $('download'), downloadHeard: $('download-heard'),
  channelsText: $('channels-text'), channelsError: $('channels-error'),
  addChannel: $('add-channel'), removeChannel: $('remove-channel'),
  channels: $('channels'), status: $('status'),
  notice: $('notice'), noticeText: $('notice-text'), noticeClose: $('notice-close'),
};

export const page = {
  tune: emptyTune(),
  // The library on the page's own thread, for what needs an answer at once:
  // the gain rule and the wave types' names. Set by app.js before anything
  // is shown.
  engine: null,
  examples: [],
};
// One per channel: {node, editor, wave, mute, solo, message}.
export const panels = [];
export const picture = new TunePicture($('picture'), $('picture-label'));

// What tests and curious people can look at.
export const playground = {
  get tune() { return page.tune; },
  checked: null,
  played: null,
  checks: 0,
};
window.playground = playground;

export function status(text) {
  ui.status.textContent = text;
}

// Why a link or files were not opened. Shown until dismissed or until
// another tune opens: the status line is rewritten by every check, and this
// must not be.
export function notice(text) {
  ui.noticeText.textContent = text;
  ui.notice.hidden = false;
  playground.notice = text;
}

export function clearNotice() {
  ui.noticeText.textContent = '';
  ui.notice.hidden = true;
  playground.notice = null;
}

ui.noticeClose.addEventListener('click', clearNotice);

// The progress bar of a render: a share of it done, or running without one.
export function showProgress(data) {
  ui.progress.hidden = false;
  if (data && data.total) {
    ui.progress.value = data.done / data.total;
    status(`Rendering… ${Math.round((100 * data.done) / data.total)} %`);
  } else {
    ui.progress.removeAttribute('value');
  }
}

export function hideProgress() {
  ui.progress.hidden = true;
  ui.progress.value = 0;
}

// The page's controls: the channel panels (editor, wave type, mute and
// solo), channels.txt, the count of channels, the width and the gain, and
// putting a whole tune on the page.
import { check } from './checking.js';
import { ChannelEditor } from './editor.js';
import { MAX_CHANNELS, WAVE_TYPES } from './library.js';
import { $, page, panels, picture, playground, status, ui } from './page.js';
import { isPlaying, redrawPicture, setVolume } from './playing.js';
import { effectiveMutes, readIndex, withCount, withWaveType } from './tune.js';

// Puts `next` on the page. Should showing it fail, the tune shown before is
// put back, so that what plays and downloads is always what the page shows.
export function adopt(next) {
  const before = page.tune;
  try {
    page.tune = next;
    showTune();
  } catch (error) {
    page.tune = before;
    showTune();
    throw error;
  }
}

export function channelCount() {
  const index = readIndex(page.tune.channels);
  return index.ok ? index.count : Math.max(index.count, 0);
}

export function buildPanels() {
  const template = $('channel-template');
  for (let c = 0; c < MAX_CHANNELS; c++) {
    const node = template.content.firstElementChild.cloneNode(true);
    const textarea = node.querySelector('.text');
    textarea.id = `channel${c}`;
    textarea.setAttribute('aria-label', `channel${c}.wlk`);
    node.querySelector('.channel-name').textContent = `channel${c}.wlk`;
    node.dataset.channel = String(c);
    const message = node.querySelector('.channel-error');
    message.id = `channel${c}-error`;
    textarea.setAttribute('aria-describedby', message.id);
    const wave = node.querySelector('.wave');
    wave.id = `wave${c}`;
    const editor = new ChannelEditor(textarea, node.querySelector('.paint'),
                                     node.querySelector('.gutter'), (text) => edited(c, text));
    const mute = node.querySelector('.mute');
    const solo = node.querySelector('.solo');
    mute.addEventListener('click', () => toggle('mutes', c));
    solo.addEventListener('click', () => toggle('solos', c));
    mute.setAttribute('aria-label', `Mute channel ${c}`);
    solo.setAttribute('aria-label', `Solo channel ${c}`);
    wave.addEventListener('change', () => {
      page.tune.channels = withWaveType(page.tune.channels, c, Number(wave.value));
      ui.channelsText.value = page.tune.channels;
      changed();
    });
    ui.channels.append(node);
    panels.push({ node, editor, wave, mute, solo, message });
  }
}

export function showTune() {
  ui.channelsText.value = page.tune.channels ?? '';
  ui.width.value = String(page.tune.width);
  ui.gain.value = page.tune.gain;
  panels.forEach((panel, c) => {
    panel.editor.latin1 = page.tune.latin1[c];
    panel.editor.text = page.tune.texts[c] ?? '';
  });
  showSettings();
  picture.show(null);
  playground.played = null;
  check();
}

// The panels, wave types and mute buttons from the tune's settings.
function showSettings() {
  const index = readIndex(page.tune.channels);
  const count = channelCount();
  panels.forEach((panel, c) => {
    panel.node.hidden = c >= count;
    const type = index.types[c];
    const options = Array.from({ length: WAVE_TYPES },
                               (_, value) => `<option value="${value}">${value} ${page.engine.waveName(value)}</option>`);
    // A wave type without a generator of its own: what it plays in words.
    if (type && (type.value < 0 || type.value >= WAVE_TYPES)) {
      options.push(`<option value="${type.value}">${type.value} (${page.engine.waveName(type.value)})</option>`);
    }
    panel.wave.innerHTML = options.join('');
    panel.wave.disabled = !type;
    if (type) panel.wave.value = String(type.value);
    const mutes = effectiveMutes(page.tune);
    panel.mute.setAttribute('aria-pressed', String(page.tune.mutes[c]));
    panel.solo.setAttribute('aria-pressed', String(page.tune.solos[c]));
    panel.node.classList.toggle('silent', mutes[c]);
  });
  ui.addChannel.disabled = count >= MAX_CHANNELS;
  ui.removeChannel.disabled = count <= 0;
}

function toggle(list, c) {
  page.tune[list][c] = !page.tune[list][c];
  showSettings();
  // What plays was rendered with the mutes of its Play.
  if (isPlaying()) status('Mute and solo apply from the next Play.');
}

function edited(c, text) {
  page.tune.texts[c] = text;
  check();
}

function changed() {
  showSettings();
  check();
}

// Whether the gain reads as the program reads -g; if not, the program's
// message shows beside it.
export function gainOk() {
  if (!page.engine) return false;
  const read = page.engine.readGain(page.tune.gain);
  ui.gainError.textContent = read.message ?? '';
  ui.gain.setAttribute('aria-invalid', String(Boolean(read.message)));
  playground.gain = read.message ? null : read.gain;
  return !read.message;
}

ui.width.addEventListener('change', () => {
  page.tune.width = Number(ui.width.value);
  redrawPicture();
});
ui.gain.addEventListener('input', () => {
  page.tune.gain = ui.gain.value;
  if (gainOk()) redrawPicture();
});
ui.volume.addEventListener('input', () => {
  ui.volume.setAttribute('aria-valuetext', `${ui.volume.value} times`);
  setVolume(Number(ui.volume.value));
});
ui.channelsText.addEventListener('input', () => {
  page.tune.channels = ui.channelsText.value;
  changed();
});
ui.addChannel.addEventListener('click', () => {
  const count = channelCount();
  page.tune.channels = withCount(page.tune.channels, count + 1);
  if (page.tune.texts[count] === null) page.tune.texts[count] = '';
  ui.channelsText.value = page.tune.channels;
  changed();
  panels[count].editor.textarea.focus();
});
ui.removeChannel.addEventListener('click', () => {
  page.tune.channels = withCount(page.tune.channels, channelCount() - 1);
  ui.channelsText.value = page.tune.channels;
  changed();
});

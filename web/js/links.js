// The bundled examples and shared links: opening either puts its tune on
// the page; sharing puts the page's tune into the address.
import { adopt } from './controls.js';
import { MAX_CHANNELS } from './library.js';
import { clearNotice, notice, page, playground, status, ui } from './page.js';
import { stop } from './playing.js';
import {
  SHARE_MAX_LENGTH, SHARE_SAFE_LENGTH, decodeFile, emptyTune, readFragment, shareFragment,
} from './tune.js';

export function loadExample(name) {
  const example = page.examples.find((item) => item.name === name);
  if (!example) return;
  const next = emptyTune();
  next.name = example.name;
  next.width = page.tune.width;
  next.gain = page.tune.gain;
  const index = decodeFile(Uint8Array.from(example.channels, (ch) => ch.charCodeAt(0)));
  next.channels = index.text;
  next.channelsLatin1 = index.latin1;
  for (let c = 0; c < MAX_CHANNELS; c++) {
    const text = example.texts[c];
    if (text === undefined) {
      next.texts[c] = null;
    } else {
      const file = decodeFile(Uint8Array.from(text, (ch) => ch.charCodeAt(0)));
      next.texts[c] = file.text;
      next.latin1[c] = file.latin1;
    }
  }
  adopt(next);
}

ui.examples.addEventListener('change', () => {
  stop();
  loadExample(ui.examples.value);
  clearNotice();
});

ui.share.addEventListener('click', async () => {
  const fragment = await shareFragment(page.tune);
  history.replaceState(null, '', fragment);
  const link = location.href;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch {
    copied = false;
  }
  const size = `${link.length} characters`;
  if (link.length > SHARE_MAX_LENGTH) {
    status(`The link is ${size}, too long for many browsers and chat programs to keep whole ` +
           `(over ${SHARE_MAX_LENGTH}): use Save files instead.`);
  } else if (link.length > SHARE_SAFE_LENGTH) {
    status(`Link ${copied ? 'copied' : 'in the address bar'} (${size}); some chat programs cut ` +
           `links over ${SHARE_SAFE_LENGTH} characters.`);
  } else {
    status(`Link ${copied ? 'copied' : 'in the address bar'} (${size}).`);
  }
  playground.shared = { link, length: link.length };
});

// Opens the tune of the link in the address. A link that cannot be opened
// leaves the page as it was and says why, until dismissed.
export async function openFragment() {
  let shared;
  try {
    shared = await readFragment(location.hash);
  } catch (error) {
    notice(`This link was not opened: ${error.message}.`);
    return false;
  }
  if (!shared) return false;
  stop();
  try {
    adopt(shared);
    clearNotice();
  } catch (error) {
    notice(`This link was not opened: the page could not show its tune (${error.message}).`);
    return false;
  }
  ui.examples.value = '';
  status('Opened the tune in the link.');
  return true;
}

window.addEventListener('hashchange', openFragment);

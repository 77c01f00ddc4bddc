// The playground page: loads the library on the page's own thread, builds
// the channel panels and opens the first tune (a shared link, or the hello
// example). The parts of the page are modules of their own:
//   page.js      what they share: the elements, the tune, the status line
//   controls.js  the channel panels, channels.txt, width and gain
//   checking.js  errors as you type
//   jobs.js      the renderer's worker
//   playing.js   playing and following the tune
//   files.js     the WAV download, opening and saving files
//   links.js     the examples and shared links
import loadWavelark from '../wavelark.js';
import { buildPanels, gainOk, showTune } from './controls.js';
import { Engine } from './engine.js';
import './files.js';
import { loadExample, openFragment } from './links.js';
import { page, ui } from './page.js';

async function start() {
  page.engine = new Engine(await loadWavelark());
  buildPanels();
  try {
    page.examples = await (await fetch(new URL('../examples.json', import.meta.url))).json();
  } catch {
    page.examples = [];
  }
  for (const example of page.examples) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.name;
    ui.examples.append(option);
  }
  if (!(await openFragment())) {
    if (page.examples.some((example) => example.name === 'hello')) {
      ui.examples.value = 'hello';
      loadExample('hello');
    } else {
      showTune();
    }
  }
  gainOk();
  document.body.classList.add('ready');
}

// Offline once loaded: the service worker keeps every file of the page.
if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register(new URL('../sw.js', import.meta.url)).catch(() => {});
}

start();

// Files: downloading the WAV file the program writes, opening a folder's
// files and saving the tune's files.
import { adopt, channelCount, gainOk } from './controls.js';
import { Job } from './jobs.js';
import { MAX_CHANNELS } from './library.js';
import { clearNotice, hideProgress, notice, page, showProgress, status, ui } from './page.js';
import {
  MAX_TUNE_BYTES, decodeFile, effectiveMutes, emptyTune, encodeText, mebibytes, tuneBytes,
} from './tune.js';

// Downloads at most this many bytes: the file is held whole in the page's
// memory.
const MAX_WAV_BYTES = 1 << 30;
const wavJob = new Job();

function saveBytes(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function download(heard) {
  if (!gainOk()) return;
  const button = heard ? ui.downloadHeard : ui.download;
  button.disabled = true;
  showProgress(null);
  const name = `${page.tune.name}${heard ? '-heard' : ''}${page.tune.width === 16 ? '-16' : ''}.wav`;
  wavJob.run({
    kind: 'wav', tune: tuneBytes(page.tune), width: page.tune.width, gain: page.tune.gain,
    mutes: heard ? effectiveMutes(page.tune) : null, maxBytes: MAX_WAV_BYTES,
  }, {
    progress: showProgress,
    done: (result) => {
      hideProgress();
      button.disabled = false;
      saveBytes(result.bytes, name, 'audio/wav');
      status(`Saved ${name} (${result.bytes.length} bytes).`);
    },
    failed: (error) => {
      hideProgress();
      button.disabled = false;
      status(error.tooLong ? 'The tune is too long to download from the page: render it with wavelark.'
                           : error.message);
    },
  });
}

ui.download.addEventListener('click', () => download(false));
ui.downloadHeard.addEventListener('click', () => download(true));

// The tune in the files chosen, or a message saying why it was not opened.
// Sizes are known before anything is read: a file too large for the page is
// refused without being read.
async function readFiles(files) {
  const byName = new Map(files.map((file) => [file.name, file]));
  const wanted = ['channels.txt', ...Array.from({ length: MAX_CHANNELS }, (_, c) => `channel${c}.wlk`)]
    .filter((name) => byName.has(name));
  const total = wanted.reduce((sum, name) => sum + byName.get(name).size, 0);
  if (total > MAX_TUNE_BYTES) {
    const largest = wanted.reduce((a, b) => (byName.get(b).size > byName.get(a).size ? b : a));
    return { refused: `Not opened: the files are ${total} bytes together (${largest} ` +
             `${byName.get(largest).size}), more than the ${mebibytes(MAX_TUNE_BYTES)} the page ` +
             'opens; render such a tune with wavelark.' };
  }
  const next = emptyTune();
  const folder = files[0].webkitRelativePath?.split('/')[0];
  next.name = folder || 'tune';
  next.width = page.tune.width;
  next.gain = page.tune.gain;
  const read = async (name) => decodeFile(new Uint8Array(await byName.get(name).arrayBuffer()));
  try {
    if (byName.has('channels.txt')) {
      const { text, latin1 } = await read('channels.txt');
      next.channels = text;
      next.channelsLatin1 = latin1;
    } else {
      next.channels = null;
    }
    for (let c = 0; c < MAX_CHANNELS; c++) {
      const name = `channel${c}.wlk`;
      if (byName.has(name)) {
        const { text, latin1 } = await read(name);
        next.texts[c] = text;
        next.latin1[c] = latin1;
      } else {
        next.texts[c] = null;
      }
    }
  } catch (error) {
    return { refused: `Not opened: the files could not be read (${error.message}).` };
  }
  return { tune: next, used: wanted.length };
}

ui.openFiles.addEventListener('change', async () => {
  const files = [...ui.openFiles.files];
  ui.openFiles.value = '';
  if (!files.length) return;
  const read = await readFiles(files);
  if (read.refused) {
    notice(read.refused);
    return;
  }
  try {
    adopt(read.tune);
    clearNotice();
  } catch (error) {
    notice(`Not opened: the page could not show these files (${error.message}).`);
    return;
  }
  // The tune shown is no example any more.
  ui.examples.value = '';
  const unused = files.filter((file) => file.name !== 'channels.txt' && !/^channel[0-3]\.wlk$/.test(file.name));
  status(`Opened ${read.used} files` +
         (unused.length ? `; left out ${unused.map((file) => file.name).join(', ')}` : '') + '.');
});

ui.save.addEventListener('click', () => {
  const names = [];
  if (page.tune.channels !== null) {
    saveBytes(encodeText(page.tune.channels, page.tune.channelsLatin1), 'channels.txt', 'text/plain');
    names.push('channels.txt');
  }
  page.tune.texts.forEach((text, c) => {
    if (text === null || (c >= channelCount() && text === '')) return;
    saveBytes(encodeText(text, page.tune.latin1[c]), `channel${c}.wlk`, 'text/plain');
    names.push(`channel${c}.wlk`);
  });
  status(`Saved ${names.join(', ')}: put them in one folder for wavelark -d.`);
});

// Loads the playground's WebAssembly build under Node. Debian's emscripten
// (3.1.6) writes an ES module whose Node branch still calls require and
// __dirname, and whose loader cannot fetch the .wasm from a path under
// Node 20: both are handed in here.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

export async function loadEngine(webdir) {
  const dir = path.resolve(webdir);
  globalThis.require ??= createRequire(import.meta.url);
  globalThis.__dirname ??= dir;
  const { default: loadWavelark } = await import(pathToFileURL(path.join(dir, 'wavelark.js')));
  const { Engine } = await import(pathToFileURL(path.join(dir, 'js', 'engine.js')));
  const wav = await import(pathToFileURL(path.join(dir, 'js', 'wav.js')));
  const module = await loadWavelark({ wasmBinary: fs.readFileSync(path.join(dir, 'wavelark.wasm')) });
  return { engine: new Engine(module), wav };
}

// A tune folder as the engine takes it: the bytes of each file, null where
// a file is missing; channel files are read as far as they go.
export function readTuneFolder(dir) {
  const read = (name) => {
    try {
      return fs.readFileSync(path.join(dir, name));
    } catch {
      return null;
    }
  };
  const texts = [];
  for (let c = 0; c < 4; c++) texts.push(read(`channel${c}.wlk`));
  return { channels: read('channels.txt'), texts };
}

// What the browser tests and the screenshot share: a static file server on
// a free local port, and Debian's chromium, headless, with a fresh profile
// and downloads going to a folder of our own.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves root on 127.0.0.1 at a port the system picks; {server, url}.
export async function serve(root) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let file = path.join(root, decodeURIComponent(url.pathname));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

export const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';

export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wavelark-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'wavelark-downloads-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: downloads, eventsEnabled: true,
  });
  // Downloads by their suggested name, as they complete.
  const pending = new Map();
  const finished = [];
  const waiters = [];
  session.on('Browser.downloadWillBegin', (event) => pending.set(event.guid, event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state !== 'completed') return;
    const name = pending.get(event.guid);
    const file = path.join(downloads, name);
    finished.push({ name, file });
    for (const waiter of waiters.splice(0)) waiter();
  });
  // The next download named `name` (its bytes), waiting up to `ms`.
  async function download(name, ms = 60000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const index = finished.findIndex((item) => item.name === name);
      if (index >= 0) {
        const [item] = finished.splice(index, 1);
        const bytes = fs.readFileSync(item.file);
        fs.rmSync(item.file);
        return bytes;
      }
      if (Date.now() > deadline) throw new Error(`no download named ${name} within ${ms} ms`);
      await new Promise((resolve) => {
        waiters.push(resolve);
        setTimeout(resolve, 200);
      });
    }
  }
  async function close() {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  }
  return { browser, download, close };
}

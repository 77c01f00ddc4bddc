// Takes docs/images/playground-canon.png: the playground playing the canon,
// in the headless chromium the browser tests use, reduced with pngquant
// where it is installed. Run after `make web` and tests/npm-deps.sh tests/web:
//   node docs/images/make-playground-screenshot.mjs
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../../tests/web/harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = await serve(path.join(root, 'build/web'));
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(site.url);
  await page.waitForFunction(() => window.playground?.checks > 0, { timeout: 30000 });
  const checks = await page.evaluate(() => window.playground.checks);
  await page.select('#examples', 'canon');
  await page.waitForFunction((n) => window.playground.checks > n, {}, checks);
  await page.$eval('#gain', (input) => {
    input.value = '6';
    input.dispatchEvent(new Event('input'));
  });
  await page.click('#play');
  await page.waitForFunction(() => window.playground.played, { timeout: 60000 });
  // Eleven seconds in: all four voices sound.
  await page.waitForFunction(() => parseFloat(document.querySelector('#time').textContent) > 11,
                             { timeout: 30000 });
  const file = path.join(root, 'docs/images/playground-canon.png');
  await page.screenshot({ path: file });
  // A third of the size in 256 colours, where pngquant is installed.
  spawnSync('pngquant', ['--quality=70-90', '--speed=1', '--force', '--output', file, file]);
} finally {
  await chromium.close();
  site.server.close();
}

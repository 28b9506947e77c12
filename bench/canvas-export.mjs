// Export of large maps, in headless Chromium and in the desktop program. For generated maps (breadth
// first, five children per node, one line of text per node) restored as the last project and shown at
// the pan and zoom they open with, medians over several exports of:
//   png, svg   Ctrl+E -> the file written (the toast "Exported" shown once `write_file` has answered),
//              and the longest gap between two frames meanwhile; the size of the file
//   write      (desktop) `writeFile` of the exported PNG, in base64, alone, and the longest frame gap
// An export that has not finished after TIMEOUT ms (default 60,000) is reported as such and ends the
// runs of that map (the page is left to itself and closed).
//
// Run: npx vite build && node bench/canvas-export.mjs                     (Chromium only)
//      make build && xvfb-run -a -s "-screen 0 1400x900x24" node bench/canvas-export.mjs   (both)
// SIZES=1000,10000,50000 RUNS=5 TARGETS=chromium,desktop KINDS=png,svg TIMEOUT=60000 choose what runs.
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { runnerImport } from 'vite';
import { drawnCheck, generatedProject } from './generated-map.mjs';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
process.chdir(root);
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;

const sizes = (process.env.SIZES ?? '1000,10000,50000').split(',').map(Number);
const runs = Number(process.env.RUNS ?? 5);
const timeout = Number(process.env.TIMEOUT ?? 60_000);
const kinds = (process.env.KINDS ?? 'png,svg').split(',');
const targets = (process.env.TARGETS ?? (process.env.DISPLAY ? 'chromium,desktop' : 'chromium')).split(',');
const viewport = { width: 1280, height: 800 };

// Installed in the page once the map is drawn. A frame is a requestAnimationFrame callback; the longest
// gap runs from the input (or the frame before it) to the end.
const pageHelpers = String.raw`
window.__twExport = (() => {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const later = (ms) => new Promise((r) => setTimeout(r, ms));
  function watchFrames() {
    let last = performance.now();
    let longest = 0;
    let on = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    return () => {
      on = false;
      return Math.max(longest, performance.now() - last);
    };
  }
  return {
    // Ctrl+E, once no toast is shown; \`result\` answers the figures once the toast says how it ended.
    async start() {
      while (document.querySelector('.toast')) await later(50);
      await frame();
      await frame();
      this.last = null;
      const toasts = [];
      const stop = watchFrames();
      const e = new KeyboardEvent('keydown', { key: 'e', ctrlKey: true, bubbles: true, cancelable: true });
      const observer = new MutationObserver(() => {
        const text = document.querySelector('.toast')?.textContent ?? null;
        if (text && toasts[toasts.length - 1] !== text) toasts.push(text);
        if (text === 'Exported' || text === 'Export failed') {
          const ms = performance.now() - e.timeStamp;
          observer.disconnect();
          this.last = { ms, longestGap: stop(), toasts };
        }
      });
      // The toast is drawn beside the toolbar.
      observer.observe(document.querySelector('.toolbar').parentElement, { childList: true, subtree: true, characterData: true });
      window.dispatchEvent(e);
      return true;
    },
    last: null,
    // The bridge's writeFile alone.
    async write(path, data) {
      await frame();
      const stop = watchFrames();
      const t0 = performance.now();
      await window.electronAPI.writeFile(path, data, 'base64');
      const ms = performance.now() - t0;
      return { ms, longestGap: stop() };
    },
  };
})();
true;
`;

const newSample = () => ({ png: [], svg: [], write: [], timedOut: null });

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

/** Starts an export through `call` (a page expression's value) and polls for its figures; null after the timeout. */
async function exportFigures(call) {
  const deadline = Date.now() + timeout;
  await call('window.__twExport.start()');
  while (Date.now() < deadline) {
    // A page that does not answer (frozen) is asked again until the deadline.
    const asked = call('window.__twExport.last').catch(() => null);
    const r = await Promise.race([asked, sleep(Math.max(0, deadline - Date.now())).then(() => null)]);
    if (r) return r;
    await sleep(100);
  }
  return null;
}

/** Runs the exports of one load: `exportTo(path)` answers the run's figures and the file's size in bytes. */
async function measure(sample, exportTo, dir) {
  for (let i = 0; i < runs; i++) {
    for (const kind of kinds) {
      const path = join(dir, `export-${i}.${kind}`);
      const r = await exportTo(path);
      if (!r) {
        sample.timedOut = kind;
        return;
      }
      if (r.toasts.at(-1) !== 'Exported') throw new Error(`the ${kind} export ended with ${r.toasts.join(', ')}`);
      sample[kind].push(r);
    }
  }
}

function report(target, n, s) {
  const f = (x) => x.toFixed(0);
  console.log(`${target}, ${n} nodes:`);
  for (const kind of ['png', 'svg', 'write']) {
    const list = s[kind];
    if (list.length === 0) continue;
    const label = kind === 'write' ? 'writeFile of the PNG' : `${kind} Ctrl+E -> written`;
    const size = list[0].bytes !== undefined ? `; file ${(median(list.map((r) => r.bytes)) / 1024).toFixed(0)} KiB` : '';
    const toasts = list[0].toasts ? `; toasts ${list[0].toasts.join(' -> ')}` : '';
    console.log(`  ${label}: median ${f(median(list.map((r) => r.ms)))} ms (max ${f(Math.max(...list.map((r) => r.ms)))}), ` +
      `longest frame gap median ${f(median(list.map((r) => r.longestGap)))} ms (max ${f(Math.max(...list.map((r) => r.longestGap)))})` +
      `${size}${toasts}; ${list.length} runs`);
  }
  if (s.timedOut) console.log(`  ${s.timedOut} export did not finish within ${timeout} ms; runs of this map stopped`);
}

async function chromiumRun(n) {
  const { launchChromium, serveFolder } = await load('tests/e2e/harness.ts');
  const { desktopInit } = await load('tests/e2e/frame-shell-double.ts');
  const { server, url } = await serveFolder(process.env.DIST_DIR ?? join(root, 'dist'));
  const browser = await launchChromium();
  const sample = newSample();
  try {
    const context = await browser.newContext({ viewport });
    await context.addInitScript(desktopInit({ last: { type: 'local', path: '/bench.twkm' } }));
    await context.addInitScript(`window.__tw.files['/bench.twkm'] = ${JSON.stringify(generatedProject(n))};`);
    const page = await context.newPage();
    await page.goto(url + 'index.html');
    await page.waitForFunction(drawnCheck, undefined, { timeout: 600_000 });
    await page.evaluate(pageHelpers);
    await measure(sample, async (path) => {
      await page.evaluate((p) => { window.__tw.saveAnswer = p; }, path);
      const r = await exportFigures((expr) => page.evaluate(expr));
      if (!r) return null;
      const written = await page.evaluate((p) => window.__tw.files[p], path);
      const bytes = written.encoding === 'base64' ? Math.floor((written.data.length * 3) / 4) : Buffer.byteLength(written.data);
      return { ...r, bytes };
    }, '/bench');
  } finally {
    await browser.close();
    server.close();
  }
  report('chromium', n, sample);
}

async function desktopRun(n) {
  const { startDesktop, waitFor } = await load('tests/desktop/driver.ts');
  const sample = newSample();
  const dir = mkdtempSync(join(tmpdir(), 'tw-bench-export-'));
  const file = join(dir, 'bench.twkm');
  const answers = join(dir, 'dialog-answers.txt');
  writeFileSync(file, JSON.stringify(generatedProject(n)));
  writeFileSync(answers, '');
  const last = JSON.stringify({ type: 'local', path: file });
  const app = await startDesktop({
    files: { '.config/com.tarnwick.mindmapapp/.last_project': last },
    env: { TW_TEST_DIALOG_ANSWERS: answers },
  });
  try {
    await waitFor(() => app.run(`return ${drawnCheck};`), 600_000);
    await app.run(pageHelpers);
    await measure(sample, async (path) => {
      writeFileSync(answers, `${path}\n`, { flag: 'a' });
      const r = await exportFigures((expr) => app.runAsync(`return await (${expr});`));
      if (!r) return null;
      return { ...r, bytes: statSync(path).size };
    }, dir);
    if (!sample.timedOut && sample.png.length > 0) {
      const data = readFileSync(join(dir, 'export-0.png')).toString('base64');
      for (let i = 0; i < runs; i++) {
        sample.write.push(await app.runAsync('return await window.__twExport.write(arguments[0], arguments[1]);',
          join(dir, `write-${i}.png`), data));
      }
    }
  } finally {
    await app.stop();
    rmSync(dir, { recursive: true, force: true });
  }
  report('desktop', n, sample);
}

for (const n of sizes) {
  if (targets.includes('chromium')) await chromiumRun(n);
  if (targets.includes('desktop')) await desktopRun(n);
}

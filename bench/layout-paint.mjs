// Median time from opening a generated map to the painted drawing in Chromium (store load, layout,
// React render and the first frame after it), for 1,000 and 10,000 nodes.
// Run: node bench/layout-paint.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
process.chdir(root);
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { buildFixturePage, openFixturePage } = await load('tests/e2e/canvasFixturePage.ts');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const site = await buildFixturePage();
try {
  for (const [n, runs] of [[1000, 7], [10000, 5]]) {
    const times = [];
    let drawn = 0;
    for (let i = 0; i < runs; i++) {
      const s = await openFixturePage(site, `?fixture=generated&n=${n}`);
      const r = await s.page.evaluate(() => window.__canvasFixture);
      times.push(r.paintMs);
      drawn = r.nodes;
      await s.close();
    }
    console.log(`first drawing ${n} nodes (${drawn} drawn): median ${median(times).toFixed(1)} ms over ${runs} loads`);
  }
} finally {
  await site.close();
}

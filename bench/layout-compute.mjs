// Median time of a full layout (computeLayout) of generated maps of 1,000 and 10,000 nodes.
// Run: node bench/layout-compute.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { computeLayout } = await load('web/canvas/layout.ts');
const { generatedMap } = await load('web/canvas/fixture/fixtures.ts');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const n of [1000, 10000]) {
  const { root: tree, manualPositions } = generatedMap(n);
  for (let i = 0; i < 5; i++) computeLayout(tree, manualPositions, {}); // warm-up
  const runs = n > 5000 ? 31 : 101;
  const times = [];
  let boxes = 0;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    boxes = Object.keys(computeLayout(tree, manualPositions, {})).length;
    times.push(performance.now() - t);
  }
  console.log(`layout ${n} nodes (${boxes} boxes): median ${median(times).toFixed(2)} ms over ${runs} runs`);
}

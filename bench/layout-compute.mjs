// Median time of a full layout (computeLayout, every box placed) of generated maps of 1,000 and 10,000
// nodes, and of the layout after one edit given the layout before it, with the box of the changed node
// placed: a child added to the root, a deep node renamed.
// Run: node bench/layout-compute.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { computeLayout, everyBox } = await load('web/canvas/layout.ts');
const { generatedMap } = await load('tests/e2e/pages/canvas/fixtures.ts');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const n of [1000, 10000]) {
  const { root: tree, manualPositions } = generatedMap(n);
  for (let i = 0; i < 5; i++) computeLayout(tree, manualPositions, {}); // warm-up
  const runs = n > 5000 ? 31 : 101;
  const times = [];
  let boxes = 0;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    boxes = everyBox(computeLayout(tree, manualPositions, {})).size;
    times.push(performance.now() - t);
  }
  console.log(`layout ${n} nodes (${boxes} boxes): median ${median(times).toFixed(2)} ms over ${runs} runs`);

  const last = lastLeaf(tree);
  const edits = [
    ['a child added to the root', (i) => ({ ...tree, children: [...tree.children, { ...tree.children[0], id: `added${i}`, children: [] }] }), (i) => `added${i}`],
    ['a deep node renamed', (i) => renamed(tree, last.id, `Renamed ${i} to a longer text`), () => last.id],
  ];
  for (const [what, edited, changed] of edits) {
    const trees = Array.from({ length: runs + 5 }, (_, i) => edited(i));
    let previous = computeLayout(tree, manualPositions, {});
    const editTimes = [];
    trees.forEach((t, k) => {
      const t0 = performance.now();
      previous = computeLayout(t, manualPositions, {}, previous);
      previous.get(changed(k));
      if (k >= 5) editTimes.push(performance.now() - t0); // the first few warm up
    });
    console.log(`  after ${what}, given the layout before: median ${median(editTimes).toFixed(2)} ms`);
  }
}

function lastLeaf(node) {
  return node.children.length ? lastLeaf(node.children[node.children.length - 1]) : node;
}

/** The tree with one node's text changed, the path to it copied as an edit copies it. */
function renamed(node, id, text) {
  if (node.id === id) return { ...node, text };
  return { ...node, children: node.children.map((c) => (holds(c, id) ? renamed(c, id, text) : c)) };
}

function holds(node, id) {
  return node.id === id || node.children.some((c) => holds(c, id));
}

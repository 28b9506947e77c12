// One step of a node drag as the canvas runs it on every pointer move: the gesture rule stores the
// manual position in the document store, then the whole tree is laid out again. Medians on maps of
// 1,000 and 10,000 nodes. Run: node bench/interaction-drag.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { computeLayout } = await load('web/canvas/layout.ts');
const { generatedMap } = await load('tests/e2e/pages/canvas/fixtures.ts');
const { createDocumentStore } = await load('web/app/documentStore.ts');
const { createViewStore } = await load('web/canvas/viewStore.ts');
const { CanvasGestures } = await load('web/canvas/interaction.ts');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const n of [1000, 10000]) {
  const { root: tree } = generatedMap(n);
  const doc = createDocumentStore();
  doc.setState({ root: tree, manualPositions: {} });
  const layout = () => {
    const s = doc.getState();
    s.setNodePositions(computeLayout(s.root, s.manualPositions, s.formulaResults));
  };
  layout();
  const view = createViewStore();
  view.getState().setPan(600, 400);
  const g = new CanvasGestures(doc, view, () => ({ left: 0, top: 0 }));
  const dragged = tree.children[0].id;
  const box = doc.getState().nodePositions.get(dragged);
  const press = { button: 0, clientX: 600 + box.x, clientY: 400 + box.y, target: null, preventDefault() {}, stopPropagation() {} };
  g.nodeDown(dragged, press);
  const runs = n > 5000 ? 31 : 101;
  const moveTimes = [];
  const stepTimes = [];
  for (let i = 0; i < runs + 5; i++) {
    const t0 = performance.now();
    g.move({ clientX: press.clientX - i, clientY: press.clientY + i });
    const t1 = performance.now();
    layout();
    const t2 = performance.now();
    if (i >= 5) { moveTimes.push(t1 - t0); stepTimes.push(t2 - t0); }
  }
  g.end();
  console.log(`drag step ${n} nodes: gesture + store ${median(moveTimes).toFixed(3)} ms, with layout ${median(stepTimes).toFixed(2)} ms (median of ${runs})`);
}

// Edit speed of the document store on large maps: median time of adding a child deep in the
// tree, changing a style and undoing, and of writing the project out as JSON text. For
// comparison it also times the whole-tree copy that an edit would cost without path copying.
// Run: node bench/document-edit.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';
import { timeMedian } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { createDocumentStore } = await load('web/app/documentStore.ts');
const { createNode, cloneNode, findNode } = await load('web/document/tree.ts');

// A map of `count` nodes: every node has up to `fanout` children, breadth first, with the text,
// markers, style, notes and an occasional formula of a real map.
function buildMap(count, fanout = 6) {
  const top = createNode('Central Topic', { id: 'root' });
  const queue = [top];
  let made = 1;
  while (made < count) {
    const parent = queue.shift();
    for (let i = 0; i < fanout && made < count; i++, made++) {
      const child = createNode(`Topic ${made} with **some** text`, {
        markers: made % 7 === 0 ? ['star', 'priority-2'] : [],
        notes: made % 5 === 0 ? 'A note about this topic.' : '',
        formulas: made % 50 === 0 ? { progress: '=AVG(CHILDREN().progress)' } : {},
        vars: made % 40 === 0 ? { count: made } : {},
        style: { backgroundColor: made % 3 ? null : '#223344', textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
      });
      parent.children.push(child);
      queue.push(child);
    }
  }
  // The last leaf in pre-order: finding it walks the whole tree, the worst case of every look-up.
  let deepest = top;
  let depth = 0;
  while (deepest.children.length > 0) {
    deepest = deepest.children[deepest.children.length - 1];
    depth++;
  }
  return { top, deepestId: deepest.id, depth };
}

const ms = (v) => `${v.toFixed(4)} ms`;

// The first round only warms the engine up; its figures are not printed.
for (const [count, report] of [[1000, false], [1000, true], [10000, true]]) {
  const { top, deepestId, depth } = buildMap(count);
  const store = createDocumentStore();
  store.getState().loadFromData({ projectName: `Bench ${count}`, root: top }, null);
  // No autosave timer: pretend to be the desktop build without a file.
  globalThis.window = { electronAPI: {} };
  const s = () => store.getState();

  const addChild = timeMedian(300, () => s().addChild(deepestId));
  // The next figures start again from the map as built.
  store.getState().loadFromData({ projectName: `Bench ${count}`, root: top }, null);
  const style = timeMedian(300, () => s().updateNodeStyle(deepestId, { borderColor: '#ff0000', fontSize: 16 }));
  // Every undo is a real one: an edit before each.
  const undo = timeMedian(300, () => s().undo(), () => s().updateNodeNotes(deepestId, 'changed'));
  const serialise = timeMedian(50, () => JSON.stringify(s().getSerializableState()));
  const fullCopy = timeMedian(50, () => {
    // What one edit costs when the snapshot and the working copy are each a whole-tree copy.
    cloneNode(s().root);
    const copy = cloneNode(s().root);
    findNode(copy, deepestId);
  });
  delete globalThis.window;

  if (report) console.log(
    `${count} nodes (edited node: last in pre-order, depth ${depth}): addChild deep ${ms(addChild)}, updateNodeStyle ${ms(style)}, ` +
      `undo ${ms(undo)}, getSerializableState + JSON ${ms(serialise)}; whole-tree copy per edit ${ms(fullCopy)}`,
  );
}

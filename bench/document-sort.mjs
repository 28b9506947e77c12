// Reordering speed of the document store on a 10,000-node map: median time of sorting every level
// alphabetically, balancing the top's branches, and the relationship clean-up with 500
// relationships. Each timed call starts from the map as built, so every call really reorders.
// Run: node bench/document-sort.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';
import { timeMedian } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { createDocumentStore } = await load('web/app/documentStore.ts');
const { createNode } = await load('web/document/tree.ts');

// A reproducible random source, so every run measures the same map.
let seed = 20261216;
const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;

// `count` nodes: twelve branches of very different sizes under the top, each node with up to six
// children, texts in no order, markers and progress values as in a real map.
function buildMap(count) {
  const top = createNode('Central Topic', { id: 'root' });
  const all = [];
  const queue = [];
  const branches = 12;
  for (let i = 0; i < branches; i++) {
    const branch = createNode(`Branch ${Math.floor(random() * 1000)}`);
    top.children.push(branch);
    all.push(branch);
    queue.push(branch);
  }
  let made = 1 + branches;
  while (made < count) {
    // Deep branches grow more often than shallow ones, so the branch sizes differ widely.
    const parent = queue[Math.floor(random() * random() * queue.length)];
    if (parent.children.length >= 6) continue;
    const child = createNode(`Topic ${Math.floor(random() * 100000)}`, {
      markers: random() < 0.3 ? [['star', 'flag', 'priority-2', 'check'][Math.floor(random() * 4)]] : [],
      progress: random() < 0.5 ? Math.floor(random() * 101) : undefined,
    });
    parent.children.push(child);
    all.push(child);
    queue.push(child);
    made++;
  }
  return { top, all };
}

const ms = (v) => `${v.toFixed(2)} ms`;
const goal = (v, limit) => `${ms(v)} (goal ${limit} ms: ${v <= limit ? 'met' : 'missed'})`;

// No autosave timer: pretend to be the desktop build without a file.
globalThis.window = { electronAPI: {} };
const { top, all } = buildMap(10000);
const relationships = Array.from({ length: 500 }, (_, i) => ({
  id: `rel-${i}`,
  fromId: all[Math.floor(random() * all.length)].id,
  toId: all[Math.floor(random() * all.length)].id,
  label: '',
  style: { color: '#555555', dashed: true },
}));
const store = createDocumentStore();
store.getState().loadFromData({ projectName: 'Bench sort', root: top, relationships }, null);
const s = () => store.getState();
const fresh = () => store.setState({ root: top, relationships, history: [], historyIndex: -1 });

const sortAll = timeMedian(50, () => s().sortAllDescendants('root', 'alphabetical'), fresh);
const sortBySize = timeMedian(50, () => s().sortAllDescendants('root', 'subtree-size', 'desc'), fresh);
const balance = timeMedian(50, () => s().balanceTree(), fresh);
const cleanRelationships = timeMedian(30, () => s().cleanRelationshipLayout(), fresh);
delete globalThis.window;

console.log(
  `10000 nodes: sortAllDescendants alphabetical ${goal(sortAll, 16)}, sortAllDescendants subtree-size ${goal(sortBySize, 16)}, ` +
    `balanceTree ${goal(balance, 16)}; cleanRelationshipLayout with 500 relationships ${ms(cleanRelationships)}`,
);

// Thought capture on a large map: median time to classify one sentence and to place it (classify,
// pick the branch, one history step with the new tree, the session entry), with nothing selected
// and with a thought of the last branch selected. Goal: one sentence within 16 ms (one frame).
// Run: node bench/mindful-place.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { createDocumentStore } = await load('web/app/documentStore.ts');
const { createNode } = await load('web/document/tree.ts');
const { createMindfulSessionStore } = await load('web/mindful/sessionStore.ts');
const { classifyLocal } = await load('web/mindful/lexicon.ts');
const { placeThought } = await load('web/mindful/placement.ts');
const { builtinTopics } = await load('web/mindful/builtinLexicon.ts');

const sentences = [
  'I had a long meeting with my boss about the deadline and the quarterly report.',
  'We finally paid off the credit card debt and started a savings budget.',
  'My daughter had a tantrum at daycare and the pediatrician called.',
  'I went to the gym for a cardio workout and some stretching after work.',
];

// A map of `count` nodes: the ten topic branches, each with thoughts that hold a few notes below them.
function buildMap(count) {
  const top = createNode('Central Topic', { id: 'root' });
  const branches = builtinTopics.map((t) => createNode(t.topic, { style: { backgroundColor: t.colour, textColor: '#ffffff', borderColor: null, shape: 'rounded-rect', fontSize: null } }));
  top.children = branches;
  let made = 1 + branches.length;
  for (let i = 0; made < count; i++) {
    const thought = createNode(`${sentences[i % sentences.length]} (${i})`, { markers: i % 3 ? [] : ['calm'] });
    made++;
    for (let k = 0; k < 4 && made < count; k++, made++) thought.children.push(createNode(`Note ${k} on thought ${i}`));
    branches[i % branches.length].children.push(thought);
  }
  return top;
}

async function time(runs, fn) {
  for (let i = 0; i < 20; i++) await fn(i);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    await fn(i);
    times.push(performance.now() - t0);
  }
  return { median: median(times), worst: Math.max(...times) };
}

const ms = (v) => `${v.toFixed(3)} ms`;
// No autosave timer: the desktop build without a file.
globalThis.window = { electronAPI: {} };

for (const count of [1000, 10000]) {
  const document = createDocumentStore();
  document.getState().loadFromData({ projectName: `Bench ${count}`, root: buildMap(count) }, null);
  const session = createMindfulSessionStore();
  session.getState().createSession();
  const stores = { document, session };

  const classify = await time(500, (i) => classifyLocal(sentences[i % sentences.length]));
  const unselected = await time(300, (i) => {
    document.getState().selectNode(null);
    return placeThought(sentences[i % sentences.length], stores);
  });
  // A thought deep in the last branch selected: the sentence follows it into that branch.
  const last = document.getState().root.children.at(-1);
  const selected = await time(300, (i) => {
    document.getState().selectNode(last.children.at(-1).id);
    return placeThought(sentences[i % sentences.length], stores);
  });
  console.log(
    `${count} nodes: classifyLocal ${ms(classify.median)}; classify + place, nothing selected ${ms(unselected.median)} ` +
      `(worst ${ms(unselected.worst)}); into the selected branch ${ms(selected.median)} (worst ${ms(selected.worst)}); goal 16 ms`,
  );
}
delete globalThis.window;
